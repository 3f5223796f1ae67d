// tramelo-cli lot: builds one lot through the bid editor's row model, field by
// field as the grid would, with the lists the server answers for the row as
// filled so far, and prints the rows it ends with.
#include "CliCommon.h"

#include "editor/BidRowModel.h"
#include "editor/DeliveryPeriod.h"
#include "editor/EditorHost.h"
#include "editor/LotFile.h"
#include "editor/SendBid.h"
#include "store/SendJournal.h"
#include "editor/UslOplUnitNew.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBox.h"
#include "remote/data_Unit.h"

#include <QDate>
#include <QRegularExpression>

namespace tramelo::cli {

namespace {

// The session context the main window would give, read from the server.
struct CliHost : TEditorHost {
    // Trader, firm and session come from options, and loadContext fills the other fields from the
    // server.
    int trader = 0;
    int firm = 0;
    QString fio;
    QString firmName;
    QString regNumber;
    QString session;
    int market = 0;
    QVariant stepPercent;
    QString group;
    // Stays -1 unless a goods group's code equals the bid type.
    int groupCode = -1;

    int idTrader() const override { return trader; }
    int idFirm() const override { return firm; }
    QString traderFio() const override { return fio; }
    QString firmShortName() const override { return firmName; }
    QString brokerRegNumber() const override { return regNumber; }
    // The host always acts for its own firm, with no client, branch or session start.
    bool actingForClient() const override { return false; }
    QString clientRegNumber() const override { return {}; }
    QString clientName() const override { return {}; }
    QVariant firmBranch() const override { return {}; }
    QString sessionNumberText() const override { return session; }
    QString sessionStartText() const override { return {}; }
    int marketType() const override { return market; }
    QVariant priceStepPercent() const override { return stepPercent; }
    QString goodsGroupText() const override { return group; }
    int goodsGroupCode() const override { return groupCode; }
    // The bid count is ignored.
    void setBidCount(int) override {}
};

// Reads a required integer option, trimmed, so " 12 " gives 12. A missing or non-numeric value is
// a usage error naming the option.
int intOption(CliArgs &args, const char *name)
{
    QString v;
    if (!args.take(QString::fromLatin1(name), &v))
        throw UsageError(QStringLiteral("%1 is required").arg(QString::fromLatin1(name)));
    bool ok = false;
    const int i = v.trimmed().toInt(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("%1 needs a number, got '%2'").arg(QString::fromLatin1(name), v));
    return i;
}

// Fills the host from the server. Names come from firm_name_CDS, the market type and price step
// from the session list, and the goods group from the loader list. It throws when the trader and
// firm are unknown or the session is not listed.
void loadContext(Tdata_Mod &dm, CliHost &host, int bidType)
{
    ClientDataSet &firm = dm.firm_name_CDS;
    // The dataset is closed before its parameters change, so opening it runs the query again with
    // the new ids.
    firm.close();
    firm.params().paramByName(u"id_firm").setValue(host.firm);
    firm.params().paramByName(u"id_trader").setValue(host.trader);
    firm.open();
    if (firm.isEmpty())
        throw Error(QStringLiteral("trader %1 of firm %2 is unknown").arg(host.trader).arg(host.firm));
    host.fio = firm.fieldByName(u"fio").asString();
    host.firmName = firm.fieldByName(u"name_sh").asString();
    host.regNumber = firm.fieldByName(u"reg_number").asString();

    // Sessions are fetched for "OIL" only, so a session not in that list is reported as not open.
    dm.GetSessionsData(QStringLiteral("OIL"));
    ClientDataSet &sessions = dm.sessions_CDS;
    if (!sessions.locate(u"ID_SESSION", host.session.toInt()))
        throw Error(QStringLiteral("session %1 is not open for bids").arg(host.session));
    host.market = sessions.fieldByName(u"id_type_market").asInteger();
    host.stepPercent = sessions.fieldByName(u"price_step").value();
    // The session's type also goes into the shared CurrentSessionType(), not only into the host.
    CurrentSessionType() = sessions.fieldByName(u"id_session_type").value();

    // The goods group as the editing page's selector would show it.
    int rezult = 0;
    // The answer is read as pairs: an even item is a group's text and the next item is its code.
    const QStringList groups =
        dm.GetIvosk_Loader().GetNsiData1(0, host.market, host.session.toInt(), QStringLiteral("70"), rezult);
    // The bound i + 1 < size skips an odd last item. When several pairs match, the last one wins.
    for (qsizetype i = 0; i + 1 < groups.size(); i += 2) {
        if (groups[i + 1].trimmed().toInt() == bidType) {
            host.group = groups[i];
            host.groupCode = bidType;
        }
    }
    // With no match, the bid type's number stands as the group text and groupCode stays -1.
    if (host.group.isEmpty())
        host.group = QString::number(bidType);
}

// Makes one value one output line: carriage returns go, line feeds become spaces.
QString oneLine(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// One --set: the field of the focused row takes the text as the grid's
// editor of its kind would.
void setField(TBidRowModel &model, const QString &assignment)
{
    // eq <= 0 refuses both a missing '=' and an empty field name such as "=5".
    const qsizetype eq = assignment.indexOf(QLatin1Char('='));
    if (eq <= 0)
        throw UsageError(QStringLiteral("--set needs FIELD=TEXT, got '%1'").arg(assignment));
    // The name is trimmed but the text is not; only pop-up fields trim their text below.
    const QString name = assignment.left(eq).trimmed();
    const QString text = assignment.mid(eq + 1);
    const int c = model.columnOf(name);
    if (c < 0)
        throw Error(QStringLiteral("the template has no field %1").arg(name));
    const EditorColumn &col = model.tpl()[c];
    const QModelIndex row = model.focusedRow();
    // The column is focused before any check, as clicking into the cell would focus it.
    model.setFocusedColumn(c);
    // A delivery or payment pop-up field may be set even when its column reads as read-only, but
    // it still needs CanEdit.
    const bool popup = col.kind() == EditorKind::DeliveryPopup || col.kind() == EditorKind::PaymentPopup;
    if (!model.CanEdit(row, c) || (!popup && model.isReadOnlyColumn(c)))
        throw Error(QStringLiteral("field %1 cannot be edited in this row now").arg(col.name));
    // Memo fields allow at most 3900 characters and other kinds their column's txtEditLength. A
    // limit of zero or less means no limit, and checkboxes are never length-checked.
    const int maxLength = col.kind() == EditorKind::Memo ? 3900 : col.txtEditLength;
    if (maxLength > 0 && text.size() > maxLength && col.kind() != EditorKind::CheckBox)
        throw Error(QStringLiteral("field %1 takes at most %2 characters").arg(col.name).arg(maxLength));

    switch (col.kind()) {
    case EditorKind::List: {
        // The list is loaded before ChooseText, so a refusal can quote the choices.
        const QStringList items = model.LoadCombo(c);
        if (model.ChooseText(c, text))
            return;
        throw Error(QStringLiteral("%1 has no entry '%2'; the choices: %3")
                        .arg(col.name, text, items.isEmpty() ? QStringLiteral("(none)") : items.join(QStringLiteral(" | "))));
    }
    case EditorKind::Money2:
    case EditorKind::Money4: {
        QVariant typed;
        // Blank text sets a null QVariant and clears the amount; any other text must parse as a
        // float.
        if (!text.trimmed().isEmpty()) {
            bool ok = false;
            const double v = strToFloat(text, &ok);
            if (!ok)
                throw Error(QStringLiteral("%1 needs an amount, got '%2'").arg(col.name, text));
            typed = v;
        }
        // Amounts go through SetMoney rather than setValue, then Edited(c) runs as after a grid
        // edit.
        model.SetMoney(row, c, typed);
        model.Edited(c);
        return;
    }
    case EditorKind::Date: {
        QVariant v;
        if (!text.trimmed().isEmpty()) {
            // Only dd.MM.yyyy is accepted, and blank text clears the date.
            const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
            if (!d.isValid())
                throw Error(QStringLiteral("Неправильная дата: %1").arg(text));
            v = d;
        }
        model.setValue(row, c, v);
        model.Edited(c);
        return;
    }
    case EditorKind::CheckBox: {
        const QString t = text.trimmed().toLower();
        if (t != QLatin1String("true") && t != QLatin1String("false") && t != QLatin1String("1") && t != QLatin1String("0"))
            throw Error(QStringLiteral("%1 needs True or False, got '%2'").arg(col.name, text));
        model.CheckBoxChanged(c, t == QLatin1String("true") || t == QLatin1String("1"));
        model.Edited(c);
        return;
    }
    case EditorKind::MaskedText: {
        // The mask is anchored with \A and \z, so the whole text must match. An invalid mask or
        // empty text skips the check, and the break leads to the generic setValue below.
        const QRegularExpression mask(QStringLiteral("\\A(?:%1)\\z").arg(col.rec.SetMaskEdit()));
        if (mask.isValid() && !text.isEmpty() && !mask.match(text).hasMatch())
            throw Error(QStringLiteral("%1 does not fit the mask %2: '%3'").arg(col.name, col.rec.SetMaskEdit(), text));
        break;
    }
    default:
        break;
    }
    // Pop-up fields take trimmed text. Every other kind reaching here, masked text included, takes
    // the text untouched.
    model.setValue(row, c, popup ? QVariant(text.trimmed()) : QVariant(text));
    model.Edited(c);
}

// The focused row of the model, as the pop-up frames read and write it. The
// frames are made before the model that uses them, so it is set afterwards.
struct ModelRowAccess : FocusedRowAccess {
    // Until runLot sets the model, hasFocusedRow is false, so reads give an empty QVariant and
    // writes are dropped.
    TBidRowModel *model = nullptr;
    bool hasFocusedRow() const override { return model && model->focusedRow().isValid(); }
    QVariant fieldValue(const QString &name) const override
    {
        return hasFocusedRow() ? model->value(model->focusedRow(), name) : QVariant();
    }
    void setFieldValue(const QString &name, const QVariant &value) override
    {
        // Writes to a field the template lacks are ignored.
        if (hasFocusedRow() && model->columnOf(name) >= 0)
            model->setValue(model->focusedRow(), name, value);
    }
};

// Collects the message boxes of a frame so that a refused input can be
// reported with the frame's own words.
class MessageCollector {
public:
    MessageCollector()
    {
        // Every box's text is kept. Yes/no questions are answered Yes and all others Ok, so a
        // frame runs without a user.
        m_previous = setMessageBoxHandler([this](const MessageBoxRequest &r) {
            texts.append(r.text);
            return r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel ? MsgResult::Yes : MsgResult::Ok;
        });
    }
    // The earlier handler comes back when the collector goes out of scope, so only boxes raised
    // within that scope are collected.
    ~MessageCollector() { setMessageBoxHandler(m_previous); }
    QStringList texts;

private:
    MessageBoxHandler m_previous;
};

using Assignments = QList<std::pair<QString, QString>>;

// Splits each KEY=VALUE at its first '=' and trims the key. A missing '=' or an empty key is a
// usage error naming the option.
Assignments parseAssignments(const QStringList &items, const char *option)
{
    Assignments out;
    for (const QString &a : items) {
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw UsageError(QStringLiteral("%1 needs KEY=VALUE, got '%2'").arg(QString::fromLatin1(option), a));
        out.append({a.left(eq).trimmed(), a.mid(eq + 1)});
    }
    return out;
}

QDate dateOption(const QString &key, const QString &text)
{
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        throw Error(QStringLiteral("%1 needs a date dd.mm.yyyy, got '%2'").arg(key, text));
    return d;
}

// Returns the index of the entry with exactly this text, or throws listing every choice.
int itemOf(const TermsList &list, const QString &key, const QString &text)
{
    const int i = list.indexOfText(text);
    if (i < 0) {
        QStringList items;
        for (const TermsListItem &it : list.items)
            items.append(it.text);
        throw Error(QStringLiteral("%1 has no entry '%2'; the choices: %3")
                        .arg(key, text, items.isEmpty() ? QStringLiteral("(none)") : items.join(QStringLiteral(" | "))));
    }
    return i;
}

// --payment-terms: the pop-up opened on the focused row's lot, its controls
// set in the frame's order whatever the order given, "Сохранить" pressed and
// the pop-up closed as the grid closes it.
void applyPaymentTerms(TBidRowModel &model, TUslOplIntrnlNew &frame, const Assignments &given)
{
    // The frame's controls in the order a user fills them.
    static const QStringList order = {"cxLookupComboBox1", "cxMaskEditPrep", "cxLookupComboBox2", "cxMaskEditPrepDay",
                                      "cxDateEditPrep", "cxLookupComboBox3", "cxMaskEditDelayDay", "cxDateEditDelay"};
    // Values are keyed by their position in order, so iterating the QMap sets controls in the
    // frame's order. A control given twice keeps its last value. Example: cxDateEditPrep given
    // before cxLookupComboBox1 still has the volume (0) chosen before the date (4).
    QMap<int, QString> values;
    for (const auto &[key, value] : given) {
        const qsizetype i = order.indexOf(key);
        if (i < 0)
            throw UsageError(QStringLiteral("--payment-terms has no control %1; the controls: %2")
                                 .arg(key, order.join(QStringLiteral(", "))));
        values.insert(int(i), value);
    }
    const QModelIndex row = model.focusedRow();
    const int c = model.columnOf(u"USL_OPL");
    if (!row.isValid() || c < 0)
        throw Error(QStringLiteral("the template has no field USL_OPL"));
    const QModelIndex lot = model.topLevelOf(row);
    bool ok = false;
    // id_good is read from the lot's top-level row, so a sub-row uses its lot's good. Text that is
    // not a number sends -1 to locateContent.
    const int idGood = variantToText(model.value(lot, u"id_good")).toInt(&ok);

    MessageCollector boxes;
    // The frame is prepared as opening the pop-up prepares it. bIsEdited is then cleared so that
    // only changes made from here on count.
    frame.openVolumes();
    frame.setTypeApp(1);
    frame.locateContent(ok ? idGood : -1);
    frame.setContent();
    frame.clearMemo();
    frame.bIsEdited = false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString &key = order[it.key()];
        const QString &text = it.value();
        bool fits = true;
        switch (it.key()) {
        case 0: frame.chooseVolume(itemOf(frame.volumeList(), key, text)); break;
        // The share is followed by its exit handler, as leaving the field would run it.
        case 1: fits = frame.setPrepShareText(text); frame.prepShareExit(); break;
        case 2: frame.choosePrepMoment(itemOf(frame.prepMoments(), key, text)); break;
        case 3: fits = frame.setPrepDaysText(text); break;
        case 4: frame.setPrepDate(dateOption(key, text)); break;
        case 5: frame.chooseDelayMoment(itemOf(frame.delayMoments(), key, text)); break;
        case 6: fits = frame.setDelayDaysText(text); break;
        case 7: frame.setDelayDate(dateOption(key, text)); break;
        }
        // A setter that refuses its text stops the whole step.
        if (!fits)
            throw Error(QStringLiteral("%1 does not take '%2'").arg(key, text));
    }
    // An empty answer means the frame refused; the reason comes from the collected boxes.
    const QString text = frame.Button1Click();
    if (text.isEmpty())
        throw Error(QStringLiteral("the payment terms were refused: %1").arg(boxes.texts.join(QStringLiteral(" "))));
    // Closing the pop-up: the edited text goes into the row.
    if (frame.bIsEdited) {
        // The flag is cleared before the trimmed memo text is written to USL_OPL.
        frame.bIsEdited = false;
        model.setValue(row, c, frame.memoText().trimmed());
        model.Edited(c);
    }
}

// --delivery: the pop-up opened on the focused row, its controls set in the
// frame's order, "Сохранить" pressed and the pop-up closed.
void applyDelivery(TBidRowModel &model, TdeliveryPeriod &frame, const Assignments &given)
{
    static const QStringList order = {"begin_period_Combo", "delivery_period_Combo", "start_date_Edit", "end_date_Edit"};
    QMap<int, QString> values;
    for (const auto &[key, value] : given) {
        const qsizetype i = order.indexOf(key);
        if (i < 0)
            throw UsageError(QStringLiteral("--delivery has no control %1; the controls: %2")
                                 .arg(key, order.join(QStringLiteral(", "))));
        values.insert(int(i), value);
    }
    const QModelIndex row = model.focusedRow();
    if (!row.isValid() || model.columnOf(u"delivery_period") < 0)
        throw Error(QStringLiteral("the template has no field delivery_period"));

    MessageCollector boxes;
    // The frame reads the focused row through rowAccess.
    frame.loadFromMainGrid();
    frame.iNoFormText = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString &key = order[it.key()];
        switch (it.key()) {
        case 0: frame.chooseMethod(itemOf(frame.methods(), key, it.value())); break;
        case 1:
            // The term list is opened first, as dropping the combo down would, and only then
            // searched for the given text.
            frame.termListOpening();
            frame.chooseTerm(itemOf(frame.terms(), key, it.value()));
            break;
        case 2: frame.setStartDate(dateOption(key, it.value())); break;
        case 3: frame.setEndDate(dateOption(key, it.value())); break;
        }
    }
    // Both saving and closing must give text. The || skips closeUp when saving already gave none.
    if (frame.Button1Click().isEmpty() || frame.closeUp().isEmpty())
        throw Error(QStringLiteral("the delivery period was refused: %1").arg(boxes.texts.join(QStringLiteral(" "))));
    // No value is set here; the model is only told the column was edited.
    model.Edited(model.columnOf(u"delivery_period"));
}

// Parses the options and steps and builds the context, the pop-up frames and the model. It adds
// one lot or loads lots from a file, then runs the steps in order. It then either sends each lot
// and returns the worst lot's code, or prints every row's fields.
int runLot(CliArgs &args)
{
    CliHost host;
    args.requireUrl();
    host.trader = intOption(args, "--trader");
    host.firm = intOption(args, "--firm");
    // The session is kept as the text of its number, so " 07" becomes "7".
    host.session = QString::number(intOption(args, "--session"));
    const int bidType = intOption(args, "--bid-type");
    const bool send = args.takeFlag(QStringLiteral("--send"));
    QString fromFile;
    args.take(QStringLiteral("--from-file"), &fromFile);
    QString sessionKey;
    const bool hasKey = args.take(QStringLiteral("--session-key"), &sessionKey);
    if (send && !hasKey)
        throw UsageError(QStringLiteral("--send needs --session-key KEY"));
    QString journalPath;
    if (args.take(QStringLiteral("--journal"), &journalPath) && !send)
        throw UsageError(QStringLiteral("--journal goes with --send"));
    // What is left are the steps, in the order given.
    enum class Step { Set, SubLot, Terms, Delivery };
    QList<std::pair<Step, QStringList>> steps;
    // Steps keep the order given. --payment-terms and --delivery take every following argument
    // that does not start with "--". For example, "--delivery a=1 b=2 --set X=3" gives a Delivery
    // step with two items, then a Set step.
    for (qsizetype i = 0; i < args.rest.size(); ++i) {
        const QString &a = args.rest[i];
        if (a == QLatin1String("--sub-lot")) {
            steps.append({Step::SubLot, {}});
        } else if (a == QLatin1String("--set")) {
            if (i + 1 >= args.rest.size())
                throw UsageError(QStringLiteral("--set needs a value"));
            steps.append({Step::Set, {args.rest[++i]}});
        } else if (a == QLatin1String("--payment-terms") || a == QLatin1String("--delivery")) {
            QStringList items;
            while (i + 1 < args.rest.size() && !args.rest[i + 1].startsWith(QLatin1String("--")))
                items.append(args.rest[++i]);
            if (items.isEmpty())
                throw UsageError(QStringLiteral("%1 needs KEY=VALUE...").arg(a));
            steps.append({a == QLatin1String("--delivery") ? Step::Delivery : Step::Terms, items});
        } else {
            throw UsageError(QStringLiteral("unexpected argument '%1'").arg(a));
        }
    }

    // The connection is set up only after all arguments have been checked.
    Tdata_Mod dm;
    configureDataModule(dm, args);
    loadContext(dm, host, bidType);
    ModelRowAccess rowAccess;
    // terms is built before the model, because the model takes a pointer to it.
    TUslOplIntrnlNew terms(dm, &host, &rowAccess);
    terms.iBidType = bidType;
    terms.setLoadDelayMs(0);
    TdeliveryPeriod delivery(dm, &host, &rowAccess);
    TBidRowModel model(host, &dm, &terms);
    rowAccess.model = &model;
    // Create builds the template for the bid type and market type; zero columns means there is
    // none.
    model.Create(bidType, host.market);
    model.bid_type = bidType;
    model.id_session = host.session.toInt();
    if (model.columnCount() == 0)
        throw Error(QStringLiteral("bid type %1 has no template for market type %2").arg(bidType).arg(host.market));
    if (fromFile.isEmpty()) {
        // Without a file, one new lot is added and the steps act on the focused row.
        if (!model.AddRow().isValid())
            throw Error(QStringLiteral("no lot could be added"));
    } else {
        QString report;
        const bool read = LoadLotsFromFile(model, fromFile, report);
        if (!report.isEmpty())
            err(report);
        // Nothing goes to the exchange from a file some lines of which
        // were refused.
        if (!read || !report.isEmpty())
            throw Error(QStringLiteral("the file %1 was not taken whole").arg(fromFile));
        if (model.lotCount() == 0)
            throw Error(QStringLiteral("the file %1 holds no lots").arg(fromFile));
    }
    for (const auto &[step, items] : std::as_const(steps)) {
        switch (step) {
        // The sub-lot goes under the lot of the focused row, so repeated --sub-lot steps keep
        // adding to that lot.
        case Step::SubLot: model.AddSubRow(model.topLevelOf(model.focusedRow())); break;
        case Step::Set: setField(model, items.first()); break;
        case Step::Terms: applyPaymentTerms(model, terms, parseAssignments(items, "--payment-terms")); break;
        case Step::Delivery: applyDelivery(model, delivery, parseAssignments(items, "--delivery")); break;
        }
    }

    if (send) {
        TBidSender sender(model, dm);
        sender.sessionKey = [&sessionKey] { return sessionKey; };
        // Without --journal the shared journal is used.
        sender.journal = journalPath.isEmpty() ? store::SendJournal::shared() : store::SendJournal::at(journalPath);
        // 0 all accepted, 1 one refused or not sent, 3 one with no known outcome.
        int rc = 0;
        // Every lot is sent in turn, even after a failure. With more than one lot, each block
        // starts with Lot=N counting from 1.
        for (int l = 0; l < model.lotCount(); ++l) {
            if (model.lotCount() > 1)
                out(QStringLiteral("Lot=%1").arg(l + 1));
            const SendResult r = sender.WriteLot(model.lot(l));
            // A journal warning goes to standard error after each lot.
            const QString warning = sender.takeJournalWarning();
            if (!warning.isEmpty())
                err(warning);
            switch (r.outcome) {
            case SendOutcome::Accepted: out(QStringLiteral("Result=accepted")); break;
            case SendOutcome::Refused: out(QStringLiteral("Result=refused: ") + oneLine(r.message)); break;
            case SendOutcome::NotAccepted:
            case SendOutcome::Failed:
                out(QStringLiteral("Result=failed: ") + r.message);
                if (!r.detail.isEmpty())
                    out(QStringLiteral("Detail=") + oneLine(r.detail));
                break;
            case SendOutcome::AlreadyFiled:
            case SendOutcome::NotChecked:
                out(QStringLiteral("Result=not sent: ") + oneLine(r.message));
                if (!r.detail.isEmpty())
                    out(QStringLiteral("Detail=") + oneLine(r.detail));
                break;
            }
            // rc keeps the highest lotRc. For example, lots accepted, refused and unknown give 3.
            int lotRc = 0;
            switch (r.outcome) {
            case SendOutcome::Accepted:
                out(QStringLiteral("Outcome=accepted"));
                break;
            case SendOutcome::AlreadyFiled:
                out(QStringLiteral("Outcome=accepted"));
                out(QStringLiteral("AlreadyFiled=") + r.numLot);
                break;
            case SendOutcome::NotChecked:
                // The earlier send's fate is still not known.
                out(QStringLiteral("Outcome=unknown"));
                lotRc = 3;
                break;
            default:
                // Refused, NotAccepted and Failed are ranked by the journal's outcome: Unknown
                // gives 3, while not-sent or refused gives 1.
                if (r.journalOutcome == store::JournalOutcome::Unknown) {
                    out(QStringLiteral("Outcome=unknown"));
                    lotRc = 3;
                } else {
                    out(QStringLiteral("Outcome=") + (r.journalOutcome == store::JournalOutcome::NotSent
                                                          ? QStringLiteral("not-sent")
                                                          : QStringLiteral("refused")));
                    lotRc = 1;
                }
            }
            if (r.outcome == SendOutcome::Accepted && !r.numLot.isEmpty())
                out(QStringLiteral("NumLot=") + r.numLot);
            if (r.journalId >= 0)
                out(QStringLiteral("JournalEntry=%1").arg(r.journalId));
            // The data arrays are left out when nothing was sent this time.
            if (r.outcome != SendOutcome::AlreadyFiled && r.outcome != SendOutcome::NotChecked) {
                for (qsizetype i = 0; i < r.dataArr.size(); ++i)
                    out(QStringLiteral("DataArr[%1]=").arg(i) + r.dataArr[i]);
                for (qsizetype i = 0; i < r.uslOplArr.size(); ++i)
                    out(QStringLiteral("usl_post_arr[%1]=").arg(i) + r.uslOplArr[i]);
            }
            rc = std::max(rc, lotRc);
        }
        return rc;
    }

    // Without --send, each lot is followed by its sub-rows. Every row prints FIELD=TEXT for each
    // column, with a blank line between rows.
    QList<QModelIndex> rows;
    for (int l = 0; l < model.lotCount(); ++l) {
        rows.append(model.lot(l));
        for (int i = 0; i < model.subRowCount(model.lot(l)); ++i)
            rows.append(model.subRow(model.lot(l), i));
    }
    for (int r = 0; r < rows.size(); ++r) {
        if (r > 0)
            out(QString());
        for (int c = 0; c < model.columnCount(); ++c)
            out(model.tpl()[c].name + QLatin1Char('=') + oneLine(model.displayText(rows[r], c)));
    }
    return 0;
}

// The usage text shows the steps; they may repeat and run in the order given.
const CliRegistrar reg("lot",
                       "lot --url BASE --trader ID --firm ID --session ID --bid-type N [--set FIELD=TEXT]... "
                       "[--payment-terms CONTROL=VALUE...] [--delivery CONTROL=VALUE...] [--sub-lot] [--set FIELD=TEXT]... "
                       "[--from-file FILE.csv] [--send --session-key KEY [--journal FILE]]",
                       runLot);

} // namespace

} // namespace tramelo::cli
