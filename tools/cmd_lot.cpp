// tramelo-cli lot: builds one lot through the bid editor's row model, field by
// field as the grid would, with the lists the server answers for the row as
// filled so far, and prints the rows it ends with.
#include "CliCommon.h"

#include "editor/BidRowModel.h"
#include "editor/DeliveryPeriod.h"
#include "editor/EditorHost.h"
#include "editor/LineInput.h"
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
    int trader = 0;
    int firm = 0;
    QString fio;
    QString firmName;
    QString regNumber;
    QString session;
    QString sessionStart; // as the session panel shows it
    int market = 0;
    QVariant stepPercent;
    QString group;
    int groupCode = -1;

    int idTrader() const override { return trader; }
    int idFirm() const override { return firm; }
    QString traderFio() const override { return fio; }
    QString firmShortName() const override { return firmName; }
    QString brokerRegNumber() const override { return regNumber; }
    bool actingForClient() const override { return false; }
    QString clientRegNumber() const override { return {}; }
    QString clientName() const override { return {}; }
    QVariant firmBranch() const override { return {}; }
    QString sessionNumberText() const override { return session; }
    // The pop-ups refuse dates before the session's start.
    QString sessionStartText() const override { return sessionStart; }
    int marketType() const override { return market; }
    QVariant priceStepPercent() const override { return stepPercent; }
    QString goodsGroupText() const override { return group; }
    int goodsGroupCode() const override { return groupCode; }
    void setBidCount(int) override {}
};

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

void loadContext(Tdata_Mod &dm, CliHost &host, int bidType)
{
    ClientDataSet &firm = dm.firm_name_CDS;
    firm.close();
    firm.params().paramByName(u"id_firm").setValue(host.firm);
    firm.params().paramByName(u"id_trader").setValue(host.trader);
    firm.open();
    if (firm.isEmpty())
        throw Error(QStringLiteral("trader %1 of firm %2 is unknown").arg(host.trader).arg(host.firm));
    host.fio = firm.fieldByName(u"fio").asString();
    host.firmName = firm.fieldByName(u"name_sh").asString();
    host.regNumber = firm.fieldByName(u"reg_number").asString();

    dm.GetSessionsData(QStringLiteral("OIL"));
    ClientDataSet &sessions = dm.sessions_CDS;
    if (!sessions.locate(u"ID_SESSION", host.session.toInt()))
        throw Error(QStringLiteral("session %1 is not open for bids").arg(host.session));
    host.market = sessions.fieldByName(u"id_type_market").asInteger();
    host.sessionStart = sessions.fieldByName(u"time_begin").asString();
    host.stepPercent = sessions.fieldByName(u"price_step").value();
    CurrentSessionType() = sessions.fieldByName(u"id_session_type").value();

    // The goods group as the editing page's selector would show it.
    int rezult = 0;
    const QStringList groups =
        dm.GetIvosk_Loader().GetNsiData1(0, host.market, host.session.toInt(), QStringLiteral("70"), rezult);
    for (qsizetype i = 0; i + 1 < groups.size(); i += 2) {
        if (groups[i + 1].trimmed().toInt() == bidType) {
            host.group = groups[i];
            host.groupCode = bidType;
        }
    }
    if (host.group.isEmpty())
        host.group = QString::number(bidType);
}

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
    const qsizetype eq = assignment.indexOf(QLatin1Char('='));
    if (eq <= 0)
        throw UsageError(QStringLiteral("--set needs FIELD=TEXT, got '%1'").arg(assignment));
    const QString name = assignment.left(eq).trimmed();
    const QString text = assignment.mid(eq + 1);
    const int c = model.columnOf(name);
    if (c < 0)
        throw Error(QStringLiteral("the template has no field %1").arg(name));
    const EditorColumn &col = model.tpl()[c];
    const QModelIndex row = model.focusedRow();
    model.setFocusedColumn(c);
    // The grid takes no typed text there: its pop-up makes the text, after
    // its own checks.
    if (col.kind() == EditorKind::DeliveryPopup)
        throw Error(QStringLiteral("%1 is set with --delivery, as its pop-up sets it").arg(col.name));
    if (col.kind() == EditorKind::PaymentPopup)
        throw Error(QStringLiteral("%1 is set with --payment-terms, as its pop-up sets it").arg(col.name));
    if (!model.CanEdit(row, c) || model.isReadOnlyColumn(c))
        throw Error(QStringLiteral("field %1 cannot be edited in this row now").arg(col.name));

    // As typing into the grid: the same checks, the editor's words.
    const QString refused = TypeFieldText(model, row, c, text);
    if (refused.isEmpty())
        return;
    if (col.kind() == EditorKind::List) {
        const QStringList items = model.LoadCombo(c);
        throw Error(QStringLiteral("%1; в списке: %2")
                        .arg(refused, items.isEmpty() ? QStringLiteral("(пусто)") : items.join(QStringLiteral(" | "))));
    }
    throw Error(refused);
}

// The focused row of the model, as the pop-up frames read and write it. The
// frames are made before the model that uses them, so it is set afterwards.
struct ModelRowAccess : FocusedRowAccess {
    TBidRowModel *model = nullptr;
    bool hasFocusedRow() const override { return model && model->focusedRow().isValid(); }
    QVariant fieldValue(const QString &name) const override
    {
        return hasFocusedRow() ? model->value(model->focusedRow(), name) : QVariant();
    }
    void setFieldValue(const QString &name, const QVariant &value) override
    {
        if (hasFocusedRow() && model->columnOf(name) >= 0)
            model->setValue(model->focusedRow(), name, value);
    }
};

using Assignments = QList<std::pair<QString, QString>>;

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

// --payment-terms: the pop-up opened on the focused row's lot, its controls
// set in the frame's order whatever the order given, "Сохранить" pressed and
// the pop-up closed as the grid closes it.
void applyPaymentTerms(TBidRowModel &model, TUslOplIntrnlNew &frame, const Assignments &given)
{
    for (const auto &[key, value] : given) {
        if (!PaymentTermsControls().contains(key))
            throw UsageError(QStringLiteral("--payment-terms has no control %1; the controls: %2")
                                 .arg(key, PaymentTermsControls().join(QStringLiteral(", "))));
    }
    const QString refused = ApplyPaymentTermsFrame(model, frame, given);
    if (!refused.isEmpty())
        throw Error(QStringLiteral("the payment terms were refused: %1").arg(refused));
}

// --delivery: the pop-up opened on the focused row, its controls set in the
// frame's order, "Сохранить" pressed and the pop-up closed.
void applyDelivery(TBidRowModel &model, TdeliveryPeriod &frame, const Assignments &given)
{
    for (const auto &[key, value] : given) {
        if (!DeliveryControls().contains(key))
            throw UsageError(QStringLiteral("--delivery has no control %1; the controls: %2")
                                 .arg(key, DeliveryControls().join(QStringLiteral(", "))));
    }
    const QString refused = ApplyDeliveryFrame(model, frame, given);
    if (!refused.isEmpty())
        throw Error(QStringLiteral("the delivery period was refused: %1").arg(refused));
}

int runLot(CliArgs &args)
{
    CliHost host;
    args.requireUrl();
    host.trader = intOption(args, "--trader");
    host.firm = intOption(args, "--firm");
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

    Tdata_Mod dm;
    configureDataModule(dm, args);
    loadContext(dm, host, bidType);
    ModelRowAccess rowAccess;
    TUslOplIntrnlNew terms(dm, &host, &rowAccess);
    terms.iBidType = bidType;
    terms.setLoadDelayMs(0);
    TdeliveryPeriod delivery(dm, &host, &rowAccess);
    TBidRowModel model(host, &dm, &terms);
    rowAccess.model = &model;
    model.Create(bidType, host.market);
    model.bid_type = bidType;
    model.id_session = host.session.toInt();
    if (model.columnCount() == 0)
        throw Error(QStringLiteral("bid type %1 has no template for market type %2").arg(bidType).arg(host.market));
    if (fromFile.isEmpty()) {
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
        case Step::SubLot: model.AddSubRow(model.topLevelOf(model.focusedRow())); break;
        case Step::Set: setField(model, items.first()); break;
        case Step::Terms: applyPaymentTerms(model, terms, parseAssignments(items, "--payment-terms")); break;
        case Step::Delivery: applyDelivery(model, delivery, parseAssignments(items, "--delivery")); break;
        }
    }

    if (send) {
        TBidSender sender(model, dm);
        sender.sessionKey = [&sessionKey] { return sessionKey; };
        sender.journal = journalPath.isEmpty() ? store::SendJournal::shared() : store::SendJournal::at(journalPath);
        // 0 all accepted, 1 one refused or not sent, 3 one with no known outcome.
        int rc = 0;
        for (int l = 0; l < model.lotCount(); ++l) {
            if (model.lotCount() > 1)
                out(QStringLiteral("Lot=%1").arg(l + 1));
            const SendResult r = sender.WriteLot(model.lot(l));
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

const CliRegistrar reg("lot",
                       "lot --url BASE --trader ID --firm ID --session ID --bid-type N [--set FIELD=TEXT]... "
                       "[--payment-terms CONTROL=VALUE...] [--delivery CONTROL=VALUE...] [--sub-lot] [--set FIELD=TEXT]... "
                       "[--from-file FILE.csv] [--send --session-key KEY [--journal FILE]]",
                       runLot);

} // namespace

} // namespace tramelo::cli
