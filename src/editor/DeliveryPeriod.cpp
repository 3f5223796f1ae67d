/*
 * Keeps the delivery-period pop-up's state as plain values: a method list, a term list reloaded
 * from the server for the chosen method, and a start and an end date that the method and term
 * switch on or off. loadFromMainGrid fills them from the focused row, the choose and set methods
 * follow the user and emit changed(), and textPrepare checks them into the text for the
 * delivery_period cell. Button1Click marks a save, after which closeUp writes the six fields and
 * the text to the row; each refusal names its control in faultControl.
 */
#include "editor/DeliveryPeriod.h"

#include "platform/ClientDataSet.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBox.h"
#include "remote/data_Unit.h"

#include <QScopedValueRollback>

namespace tramelo {

const QString TdeliveryPeriod::kNoTermMessage = QStringLiteral("Не заполнено поле \"Срок поставки\"!");
const QString TdeliveryPeriod::kNoStartMessage =
    QStringLiteral("Не заполнено или неправильно заполнено поле \"Дата начала поставки\"!");
const QString TdeliveryPeriod::kNoEndMessage =
    QStringLiteral("Не заполнено или неправильно заполнено поле \"Дата окончания поставки\"!");
const QString TdeliveryPeriod::kStartBeforeSessionMessage =
    QStringLiteral("Дата начала поставки не должна быть меньше даты начала сессии!");
const QString TdeliveryPeriod::kEndBeforeSessionMessage =
    QStringLiteral("Дата окончания поставки не должна быть меньше даты начала сессии!");
const QString TdeliveryPeriod::kEndBeforeStartMessage =
    QStringLiteral("Дата окончания поставки не должна быть меньше даты начала поставки!");

namespace {

// Method 3 asks for the start date, term 20 for both dates (the server's
// reference data gives them their meaning).
constexpr int kMethodWithStart = 3;
constexpr int kTermWithBothDates = 20;

// True only for a non-null value that converts to an integer equal to wanted; text that is not a
// number fails through ok.
bool isId(const QVariant &id, int wanted)
{
    bool ok = false;
    return !id.isNull() && id.toInt(&ok) == wanted && ok;
}

// Text to compare with list items and date edits: dates and date-times go through TermsDateText
// with the time dropped, anything else through variantToText, and null gives empty.
QString rowText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return TermsDateText(v.toDate());
    if (v.typeId() == QMetaType::QDateTime)
        return TermsDateText(v.toDateTime().date());
    return variantToText(v);
}

} // namespace

TdeliveryPeriod::TdeliveryPeriod(Tdata_Mod &dm, const TEditorHost *host, FocusedRowAccess *row, QObject *parent)
    : QObject(parent), m_dm(dm), m_host(host), m_row(row)
{
    m_start.enabled = false;
    m_end.enabled = false;
}

void TdeliveryPeriod::refuse(const QString &text, const char *control)
{
    // faultControl is set even when quiet, so a quiet check still tells which control failed.
    faultControl = QString::fromLatin1(control);
    if (!m_quiet)
        showMessageBox({text, QString(), MsgIcon::None, MsgButtons::Ok});
}

QVariant TdeliveryPeriod::methodId() const
{
    return m_method.selectedId();
}

void TdeliveryPeriod::SetDateState(bool a, bool b)
{
    // A date switched off is cleared first, so no hidden value reaches textPrepare or
    // saveToMainGrid.
    if (!a)
        m_start.clear();
    if (!b)
        m_end.clear();
    m_start.enabled = a;
    m_end.enabled = b;
}

void TdeliveryPeriod::LoadTerms()
{
    // With no method chosen the list stays as it was loaded.
    const QVariant id = methodId();
    if (id.isNull())
        return;
    // The list is keyed by the term's text: a term the new list also has
    // stays chosen.
    const QString chosen = m_term.text();
    m_dm.GetTermData(id.toInt());
    m_term.fill(m_dm.term_CDS, u"id_term", u"term");
    m_term.selected = m_term.indexOfText(chosen);
}

void TdeliveryPeriod::loadFromMainGrid()
{
    // Selections and dates are reset before the reload, so a row without delivery fields shows an
    // empty frame.
    m_method.selected = -1;
    m_term.selected = -1;
    m_start.clear();
    m_end.clear();

    m_dm.GetDelivMethodData();
    m_method.fill(m_dm.GetDelivMethod_CDS, u"id_deliv_method", u"name_deliv_method");
    m_term.items.clear();
    // The first method's terms are loaded beforehand. If the row's method is not in the list,
    // methodId stays null, LoadTerms leaves these terms, and the row's term is sought among them.
    if (!m_method.items.isEmpty()) {
        m_dm.GetTermData(m_method.items.first().id.toInt());
        m_term.fill(m_dm.term_CDS, u"id_term", u"term");
    }

    const auto field = [this](const char *name) {
        return m_row && m_row->hasFocusedRow() ? m_row->fieldValue(QString::fromLatin1(name)) : QVariant();
    };
    m_method.selected = m_method.indexOfText(rowText(field("delivery_method")));
    LoadTerms();
    m_term.selected = m_term.indexOfText(rowText(field("stat_term")));

    const QString begin = rowText(field("DELIVERY_DATE_BEGIN"));
    if (!begin.isEmpty())
        m_start.setText(begin);
    const QString end = rowText(field("DELIVERY_DATE_END"));
    if (!end.isEmpty())
        m_end.setText(end);

    const QString m = m_method.text();
    m_start.enabled = false;
    m_end.enabled = false;
    // A method containing "поставки" enables the start date, and enables the end date only when
    // the term contains "окончания".
    if (TermsContains(m, QStringLiteral("поставки")))
        SetDateState(true, TermsContains(m_term.text(), QStringLiteral("окончания")));
    else if (!m.isEmpty())
        m_method.enabled = true;
    // A method containing "-" has only an end date: its terms are reloaded, the first is chosen,
    // and any start date read from the row is cleared.
    if (TermsContains(m, QStringLiteral("-"))) {
        m_term.enabled = true;
        LoadTerms();
        m_term.selected = m_term.items.isEmpty() ? -1 : 0;
        SetDateState(false, true);
    }
    emit changed();
}

void TdeliveryPeriod::chooseMethod(int index)
{
    if (index < 0 || index >= m_method.items.size())
        return;
    m_method.selected = index;
    // The other method's terms go: none of them can be chosen for this one.
    // This method's terms come at once, so that the term can be chosen from
    // the keyboard without opening the list first.
    m_term.items.clear();
    m_term.selected = -1;
    LoadTerms();
    m_term.selected = -1;
    // Only method id 3 enables the start date. The end date starts off and comes on through term
    // id 20 or a "-" method.
    SetDateState(isId(methodId(), kMethodWithStart), false);
    if (TermsContains(m_method.text(), QStringLiteral("-"))) {
        SetDateState(false, true);
        m_term.selected = m_term.items.isEmpty() ? -1 : 0;
    }
    emit changed();
}

void TdeliveryPeriod::termListOpening()
{
    LoadTerms();
    emit changed();
}

void TdeliveryPeriod::chooseTerm(int index)
{
    if (index < 0 || index >= m_term.items.size())
        return;
    m_term.selected = index;
    if (!m_term.text().isEmpty()) {
        SetDateState(isId(methodId(), kMethodWithStart), false);
        // Term id 20 opens both dates over the method's rule; any other term closes the end date
        // again.
        if (isId(m_term.selectedId(), kTermWithBothDates))
            SetDateState(true, true);
    }
    emit changed();
}

void TdeliveryPeriod::setStartDateText(const QString &text)
{
    m_start.setText(text);
    emit changed();
}

void TdeliveryPeriod::setEndDateText(const QString &text)
{
    m_end.setText(text);
    emit changed();
}

void TdeliveryPeriod::setStartDate(const QDate &d)
{
    m_start.setDate(d);
    emit changed();
}

void TdeliveryPeriod::setEndDate(const QDate &d)
{
    m_end.setDate(d);
    emit changed();
}

QString TdeliveryPeriod::textPrepare(bool quiet)
{
    // The rollback restores m_quiet on every return, so a quiet call does not silence later ones.
    const QScopedValueRollback<bool> quietly(m_quiet, quiet);
    faultControl.clear();
    const QString m = m_method.text();
    const QString t = m_term.text();
    const QDate session = m_host ? TermsSessionDate(m_host->sessionStartText()) : QDate();
    // Without a host, or with a session start that does not give a valid date, no date is refused
    // for being early.
    const auto beforeSession = [&session](const TermsDate &d) { return session.isValid() && d.date < session; };

    if (t.isEmpty()) {
        refuse(kNoTermMessage, "delivery_period_Combo");
        return {};
    }
    // Methods are told apart by words in their text, tried in this order; here term T and method M
    // give "T M", with no date checks.
    if (TermsContains(m, QStringLiteral("регистрации")))
        return trimBlanks(t + QLatin1Char(' ') + m);
    if (TermsContains(m, QStringLiteral("поставки"))) {
        if (!m_start.isSetAndValid()) {
            refuse(kNoStartMessage, "start_date_Edit");
            return {};
        }
        if (beforeSession(m_start)) {
            refuse(kStartBeforeSessionMessage, "start_date_Edit");
            return {};
        }
        // The end date is checked against the session whenever it is set, even when the term does
        // not require it.
        if (m_end.isSet() && beforeSession(m_end)) {
            refuse(kEndBeforeSessionMessage, "end_date_Edit");
            return {};
        }
        if (TermsContains(t, QStringLiteral("поставки"))) {
            if (!m_end.isSetAndValid()) {
                refuse(kNoEndMessage, "end_date_Edit");
                return {};
            }
            if (m_start.date > m_end.date) {
                refuse(kEndBeforeStartMessage, "end_date_Edit");
                return {};
            }
            // The term text is left out here: the result is the two dates joined with "с" and
            // "по".
            return trimBlanks(QStringLiteral(" с ") + m_start.text() + QStringLiteral(" по ") + m_end.text());
        }
        return trimBlanks(t + QStringLiteral(" с ") + m_start.text());
    }
    if (TermsContains(m, QStringLiteral("-"))) {
        if (!m_end.isSetAndValid()) {
            refuse(kNoEndMessage, "end_date_Edit");
            return {};
        }
        if (beforeSession(m_end)) {
            refuse(kEndBeforeSessionMessage, "end_date_Edit");
            return {};
        }
        // Only the end date goes into the text for a "-" method; the term is required above but
        // not written.
        return trimBlanks(QStringLiteral("по ") + m_end.text());
    }
    if (TermsContains(m, QStringLiteral("поступления ")))
        return trimBlanks(t + QLatin1Char(' ') + m);
    // A method matching none of the words yields empty text without a message, and faultControl
    // stays empty.
    return {};
}

void TdeliveryPeriod::saveToMainGrid()
{
    FormatSettings::global().shortDateFormat = QStringLiteral("dd.mm.yyyy");
    if (!m_row)
        return;
    const auto dateValue = [](const TermsDate &d) { return d.isSet() ? QVariant(d.date) : QVariant(); };
    m_row->setFieldValue(QStringLiteral("stat_term"), m_term.text());
    m_row->setFieldValue(QStringLiteral("stat_code_49"), m_term.selectedId());
    m_row->setFieldValue(QStringLiteral("delivery_method"), m_method.text());
    m_row->setFieldValue(QStringLiteral("stat_code_50"), methodId());
    m_row->setFieldValue(QStringLiteral("DELIVERY_DATE_BEGIN"), dateValue(m_start));
    m_row->setFieldValue(QStringLiteral("DELIVERY_DATE_END"), dateValue(m_end));
}

QString TdeliveryPeriod::closeUp()
{
    if (iNoFormText != 1)
        return {};
    const QString text = textPrepare(true);
    if (text.isEmpty())
        return {};
    saveToMainGrid();
    if (m_row)
        m_row->setFieldValue(QStringLiteral("delivery_period"), text);
    return text;
}

QString TdeliveryPeriod::Button1Click()
{
    // Set before the check, so even a refused save makes closeUp try again quietly when the pop-up
    // closes.
    iNoFormText = 1;
    const QString text = textPrepare();
    if (!text.isEmpty())
        emit hideRequested();
    return text;
}

void TdeliveryPeriod::Button2Click()
{
    emit hideRequested();
}

} // namespace tramelo
