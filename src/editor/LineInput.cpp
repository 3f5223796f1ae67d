/*
 * Feeds text values into the bid editor through the same check code that typing uses, and returns
 * an empty string when a value is taken or the editor's refusal text when it is not. TypeFieldText
 * focuses the row and column, then picks a path by the column's kind. ApplyPaymentTermsFrame and
 * ApplyDeliveryFrame drive a pop-up frame. They sort the given controls into the frame's order,
 * set each one, press its save button and read the result back. While a frame runs, a
 * FrameMessages object collects the frame's message boxes so that their texts can serve as the
 * refusal.
 */
#include "editor/LineInput.h"

#include "editor/BidRowModel.h"
#include "editor/DeliveryPeriod.h"
#include "editor/TypedInput.h"
#include "editor/UslOplUnitNew.h"
#include "platform/FormatSettings.h"

#include <QDate>
#include <QMap>
#include <QRegularExpression>

namespace tramelo {

namespace {

// Memo columns use this limit in place of the column's own txtEditLength.
constexpr int kMemoLength = 3900;

QString quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

// Falls back to the column name when the caption is blank after simplified(), so a caption of only
// spaces still names the field.
QString captionOf(const EditorColumn &col)
{
    return quoted((col.caption.simplified().isEmpty() ? col.name : col.caption).simplified());
}

QString notTaken(const QString &what, const QString &text, const QString &why)
{
    return QStringLiteral("в поле %1 значение %2 не принято. %3").arg(what, quoted(text), why);
}

// A date as the frame's and the grid's date editors take it: finished and
// a date that can be.
QString typedDate(const QString &what, const QString &text, QDate &date)
{
    // The typed form is checked first, so an unfinished text is refused with that check's own
    // reason. Only then is the text parsed as d.M.yyyy, which takes one- or two-digit days and
    // months.
    const TypedCheck check = CheckTypedDate(text);
    if (check.state != TypedState::Acceptable)
        return notTaken(what, text, check.why);
    date = QDate::fromString(text.trimmed(), QStringLiteral("d.M.yyyy"));
    // The form check can pass while no such day exists; that case is refused with a format hint.
    if (!date.isValid())
        return notTaken(what, text, QStringLiteral("Дата вводится как дд.мм.гггг"));
    return {};
}

QString listRefusal(const QString &what, const QString &text)
{
    return QStringLiteral("в списке поля %1 нет значения %2").arg(what, quoted(text));
}

// A pop-up's lists are short: the refusal names their entries.
QString listRefusal(const QString &what, const QString &text, const TermsList &list)
{
    // The refusal lists the entries the user could have picked, and says the list is empty when it
    // has none.
    QStringList items;
    for (const TermsListItem &it : list.items)
        items.append(it.text);
    return listRefusal(what, text)
        + QStringLiteral(" (в списке: %1)").arg(items.isEmpty() ? QStringLiteral("пусто") : items.join(QStringLiteral(" | ")));
}

// The frame's refusal in its own words.
QString frameRefusal(const QString &frameName, const FrameMessages &boxes)
{
    // When the frame showed no box, a generic refusal names the frame. Otherwise the texts of its
    // boxes are joined with spaces.
    if (boxes.texts.isEmpty())
        return QStringLiteral("%1 не приняты").arg(frameName);
    return boxes.texts.join(QLatin1Char(' '));
}

using Ordered = QMap<int, std::pair<QString, QString>>;

// The given controls in the frame's order; an unknown control is refused.
QString ordered(const QStringList &controls, const FrameInput &given, Ordered &out)
{
    // Each control's index in the frame's list becomes its QMap key, so iterating the map gives
    // the frame's order whatever order the input had. A control given twice keeps its last value,
    // because insert replaces. On an unknown control the function returns early and out may be
    // partly filled.
    for (const auto &[key, value] : given) {
        const qsizetype i = controls.indexOf(key);
        if (i < 0)
            return QStringLiteral("нет поля %1 (есть: %2)").arg(quoted(key), controls.join(QStringLiteral(", ")));
        out.insert(int(i), {key, value});
    }
    return {};
}

} // namespace

FrameMessages::FrameMessages()
{
    // Each box's text is recorded and the box is answered at once: Yes to a yes/no question, Ok to
    // anything else. The previous handler is kept for the destructor. The lambda captures this,
    // which is why the class cannot be copied.
    m_previous = setMessageBoxHandler([this](const MessageBoxRequest &r) {
        texts.append(r.text);
        return r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel ? MsgResult::Yes : MsgResult::Ok;
    });
}

FrameMessages::~FrameMessages()
{
    // Restoring the saved handler means that nested instances unwind in reverse order of creation.
    setMessageBoxHandler(m_previous);
}

QString TypeFieldText(TBidRowModel &model, const QModelIndex &row, int c, const QString &text)
{
    // The focus is set first because CheckBoxChanged and ListTextChanged take no row. The focused
    // row decides which row they change.
    const EditorColumn &col = model.tpl()[c];
    const QString what = captionOf(col);
    model.setFocusedRow(row);
    model.setFocusedColumn(c);
    switch (col.kind()) {
    case EditorKind::List: {
        // The column's list is loaded before ChooseText matches the text against it.
        model.LoadCombo(c);
        if (model.ChooseText(c, text))
            return {};
        // When the list also allows free text, an unmatched text is stored as it is and handled as
        // a typed list text. Otherwise it is refused.
        if (col.readonly != 0) { // free text besides the list
            model.setValue(row, c, text);
            model.ListTextChanged(c, text);
            model.Edited(c);
            return {};
        }
        return listRefusal(what, text);
    }
    case EditorKind::Money2:
    case EditorKind::Money4: {
        QVariant typed;
        // An empty text leaves typed null, so SetMoney clears the amount.
        if (!text.trimmed().isEmpty()) {
            // Only the parse decides whether the text is taken; the form check supplies just the
            // reason, and a generic one is used when its reason is empty.
            const TypedCheck check = CheckTypedAmount(text.trimmed());
            const auto v = ParseTypedAmount(text);
            if (!v)
                return notTaken(what, text, check.why.isEmpty() ? QStringLiteral("Это не число") : check.why);
            typed = *v;
        }
        model.SetMoney(row, c, typed);
        model.Edited(c);
        return {};
    }
    case EditorKind::Date: {
        QVariant v;
        // An empty text stores a null value, which clears the date.
        if (!text.trimmed().isEmpty()) {
            QDate d;
            const QString why = typedDate(what, text, d);
            if (!why.isEmpty())
                return why;
            v = d;
        }
        model.setValue(row, c, v);
        model.Edited(c);
        return {};
    }
    case EditorKind::CheckBox: {
        // The text is trimmed and compared in lower case, so "TRUE", " 1 " and "Да" all count as
        // on.
        const QString t = text.trimmed().toLower();
        bool on = false;
        if (t == QLatin1String("true") || t == QLatin1String("1") || t == QStringLiteral("да"))
            on = true;
        else if (t != QLatin1String("false") && t != QLatin1String("0") && t != QStringLiteral("нет"))
            return QStringLiteral("в поле %1 неверное значение: %2 (True или False)").arg(what, quoted(text));
        model.CheckBoxChanged(c, on);
        model.Edited(c);
        return {};
    }
    case EditorKind::MaskedText: {
        // The mask is anchored with \A and \z, so the whole text must match. An empty mask, an
        // invalid pattern or an empty text skips the check. A text that matches still goes on to
        // the length check below.
        const QRegularExpression mask(QStringLiteral("\\A(?:%1)\\z").arg(col.rec.SetMaskEdit()));
        if (!col.rec.SetMaskEdit().isEmpty() && mask.isValid() && !text.isEmpty() && !mask.match(text).hasMatch())
            return QStringLiteral("значение поля %1 не подходит по формату: %2").arg(what, quoted(text));
        break;
    }
    default:
        break;
    }
    // A limit of zero or less means no limit. With a limit of 10, for example, an 11-character
    // text is refused.
    const int maxLength = col.kind() == EditorKind::Memo ? kMemoLength : col.txtEditLength;
    if (maxLength > 0 && text.size() > maxLength)
        return QStringLiteral("в поле %1 больше %2 знаков").arg(what).arg(maxLength);
    // Plain and masked texts are stored untrimmed.
    model.setValue(row, c, text);
    model.Edited(c);
    return {};
}

const QStringList &PaymentTermsControls()
{
    // ApplyPaymentTermsFrame's switch depends on this order. Indexes 0, 2 and 5 are lists, 1, 3
    // and 6 are typed texts, and 4 and 7 are dates.
    static const QStringList order = {"cxLookupComboBox1", "cxMaskEditPrep", "cxLookupComboBox2", "cxMaskEditPrepDay",
                                      "cxDateEditPrep", "cxLookupComboBox3", "cxMaskEditDelayDay", "cxDateEditDelay"};
    return order;
}

const QStringList &DeliveryControls()
{
    // ApplyDeliveryFrame's switch depends on this order: 0 is the method list, 1 the term list, 2
    // the start date and 3 the end date.
    static const QStringList order = {"begin_period_Combo", "delivery_period_Combo", "start_date_Edit", "end_date_Edit"};
    return order;
}

QString ApplyPaymentTermsFrame(TBidRowModel &model, TUslOplIntrnlNew &frame, const FrameInput &given)
{
    Ordered values;
    if (QString why = ordered(PaymentTermsControls(), given, values); !why.isEmpty())
        return QStringLiteral("в условиях оплаты ") + why;
    // A focused row and a USL_OPL column are both needed. The frame's text is written into that
    // column of the focused row.
    const QModelIndex row = model.focusedRow();
    const int c = model.columnOf(u"USL_OPL");
    if (!row.isValid() || c < 0)
        return QStringLiteral("в шаблоне нет поля «Условия оплаты»");
    // The terms record belongs to the top-level lot, so a focused sub-row still opens its lot's
    // record. An id_good that is not an integer locates -1.
    const QModelIndex lot = model.topLevelOf(row);
    bool ok = false;
    const int idGood = variantToText(model.value(lot, u"id_good")).toInt(&ok);

    // Declared before the frame calls, so that it catches every box they raise until the function
    // returns.
    FrameMessages boxes;
    // These calls open the pop-up as the grid does. The edited flag is cleared so that only
    // changes made by this call are written back to the row.
    frame.openVolumes();
    frame.setTypeApp(1);
    frame.locateContent(ok ? idGood : -1);
    frame.setContent();
    frame.clearMemo();
    frame.bIsEdited = false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto &[key, text] = it.value();
        bool fits = true;
        QDate d;
        QString why;
        switch (it.key()) {
        case 0:
        case 2:
        case 5: {
            // The index picks the list for this control. The text must match an entry exactly, or
            // the refusal names the list's entries.
            const TermsList &list = it.key() == 0 ? frame.volumeList()
                : it.key() == 2                   ? frame.prepMoments()
                                                  : frame.delayMoments();
            const int i = list.indexOfText(text);
            if (i < 0)
                return listRefusal(quoted(key), text, list);
            if (it.key() == 0)
                frame.chooseVolume(i);
            else if (it.key() == 2)
                frame.choosePrepMoment(i);
            else
                frame.chooseDelayMoment(i);
            break;
        }
        // prepShareExit runs after the text is set, as leaving the control would.
        case 1: fits = frame.setPrepShareText(text); frame.prepShareExit(); break;
        case 3: fits = frame.setPrepDaysText(text); break;
        case 6: fits = frame.setDelayDaysText(text); break;
        case 4:
        case 7:
            why = typedDate(quoted(key), text, d);
            if (!why.isEmpty())
                return why;
            if (it.key() == 4)
                frame.setPrepDate(d);
            else
                frame.setDelayDate(d);
            break;
        }
        // A setter that rejects the text ends the whole apply; controls later in the order are not
        // set.
        if (!fits)
            return QStringLiteral("поле %1 условий оплаты не принимает %2").arg(quoted(key), quoted(text));
    }
    // An empty result from the save button means the frame refused. The boxes it raised become the
    // refusal.
    if (frame.Button1Click().isEmpty())
        return frameRefusal(QStringLiteral("Условия оплаты"), boxes);
    // Closing the pop-up: the edited text goes into the row.
    if (frame.bIsEdited) {
        frame.bIsEdited = false;
        model.setValue(row, c, frame.memoText().trimmed());
        model.Edited(c);
    }
    return {};
}

QString ApplyDeliveryFrame(TBidRowModel &model, TdeliveryPeriod &frame, const FrameInput &given)
{
    Ordered values;
    if (QString why = ordered(DeliveryControls(), given, values); !why.isEmpty())
        return QStringLiteral("в сроке поставки ") + why;
    const QModelIndex row = model.focusedRow();
    if (!row.isValid() || model.columnOf(u"delivery_period") < 0)
        return QStringLiteral("в шаблоне нет поля «Срок поставки»");

    FrameMessages boxes;
    // The frame starts from the focused row's current values, with its form-text flag reset.
    frame.loadFromMainGrid();
    frame.iNoFormText = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto &[key, text] = it.value();
        QDate d;
        switch (it.key()) {
        case 0: {
            const int i = frame.methods().indexOfText(text);
            if (i < 0)
                return listRefusal(QStringLiteral("«Начало поставки»"), text, frame.methods());
            frame.chooseMethod(i);
            break;
        }
        case 1: {
            // Called before looking up the terms, as opening the drop-down would be.
            frame.termListOpening();
            const int i = frame.terms().indexOfText(text);
            if (i < 0)
                return listRefusal(QStringLiteral("«Срок поставки»"), text, frame.terms());
            // The list's own choice (the frame makes one for some methods)
            // is left as it is, as a list left alone is.
            if (frame.terms().selected != i)
                frame.chooseTerm(i);
            break;
        }
        case 2:
        case 3: {
            const QString what = it.key() == 2 ? QStringLiteral("«Дата начала поставки»")
                                               : QStringLiteral("«Дата окончания поставки»");
            // The frame takes a date only where its method and term ask for one.
            if (!(it.key() == 2 ? frame.startDate() : frame.endDate()).enabled)
                return QStringLiteral("поле %1 для этого срока поставки не заполняется").arg(what);
            if (const QString why = typedDate(what, text, d); !why.isEmpty())
                return why;
            if (it.key() == 2)
                frame.setStartDate(d);
            else
                frame.setEndDate(d);
            break;
        }
        }
    }
    // Short-circuit: closeUp runs only when the save was accepted. Either one returning empty
    // counts as a refusal.
    if (frame.Button1Click().isEmpty() || frame.closeUp().isEmpty())
        return frameRefusal(QStringLiteral("Срок поставки"), boxes);
    // The frame writes the row's values itself; here the edit is only announced on the
    // delivery_period column.
    model.Edited(model.columnOf(u"delivery_period"));
    return {};
}

} // namespace tramelo
