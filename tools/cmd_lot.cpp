// tramelo-cli lot: builds one lot through the bid editor's row model, field by
// field as the grid would, with the lists the server answers for the row as
// filled so far, and prints the rows it ends with.
#include "CliCommon.h"

#include "editor/BidRowModel.h"
#include "editor/EditorHost.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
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
    QString sessionStartText() const override { return {}; }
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
    const bool popup = col.kind() == EditorKind::DeliveryPopup || col.kind() == EditorKind::PaymentPopup;
    if (!model.CanEdit(row, c) || (!popup && model.isReadOnlyColumn(c)))
        throw Error(QStringLiteral("field %1 cannot be edited in this row now").arg(col.name));
    const int maxLength = col.kind() == EditorKind::Memo ? 3900 : col.txtEditLength;
    if (maxLength > 0 && text.size() > maxLength && col.kind() != EditorKind::CheckBox)
        throw Error(QStringLiteral("field %1 takes at most %2 characters").arg(col.name).arg(maxLength));

    switch (col.kind()) {
    case EditorKind::List: {
        const QStringList items = model.LoadCombo(c);
        if (model.ChooseText(c, text))
            return;
        throw Error(QStringLiteral("%1 has no entry '%2'; the choices: %3")
                        .arg(col.name, text, items.isEmpty() ? QStringLiteral("(none)") : items.join(QStringLiteral(" | "))));
    }
    case EditorKind::Money2:
    case EditorKind::Money4: {
        QVariant typed;
        if (!text.trimmed().isEmpty()) {
            bool ok = false;
            const double v = strToFloat(text, &ok);
            if (!ok)
                throw Error(QStringLiteral("%1 needs an amount, got '%2'").arg(col.name, text));
            typed = v;
        }
        model.SetMoney(row, c, typed);
        model.Edited(c);
        return;
    }
    case EditorKind::Date: {
        QVariant v;
        if (!text.trimmed().isEmpty()) {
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
        const QRegularExpression mask(QStringLiteral("\\A(?:%1)\\z").arg(col.rec.SetMaskEdit()));
        if (mask.isValid() && !text.isEmpty() && !mask.match(text).hasMatch())
            throw Error(QStringLiteral("%1 does not fit the mask %2: '%3'").arg(col.name, col.rec.SetMaskEdit(), text));
        break;
    }
    default:
        break;
    }
    model.setValue(row, c, popup ? QVariant(text.trimmed()) : QVariant(text));
    model.Edited(c);
}

int runLot(CliArgs &args)
{
    CliHost host;
    args.requireUrl();
    host.trader = intOption(args, "--trader");
    host.firm = intOption(args, "--firm");
    host.session = QString::number(intOption(args, "--session"));
    const int bidType = intOption(args, "--bid-type");
    // What is left are --set and --sub-lot, in the order given.
    QList<std::pair<bool, QString>> steps; // (sub-lot, assignment)
    for (qsizetype i = 0; i < args.rest.size(); ++i) {
        const QString &a = args.rest[i];
        if (a == QLatin1String("--sub-lot")) {
            steps.append({true, QString()});
        } else if (a == QLatin1String("--set")) {
            if (i + 1 >= args.rest.size())
                throw UsageError(QStringLiteral("--set needs a value"));
            steps.append({false, args.rest[++i]});
        } else {
            throw UsageError(QStringLiteral("unexpected argument '%1'").arg(a));
        }
    }

    Tdata_Mod dm;
    configureDataModule(dm, args);
    loadContext(dm, host, bidType);
    TBidRowModel model(host, &dm);
    model.Create(bidType, host.market);
    model.bid_type = bidType;
    model.id_session = host.session.toInt();
    if (model.columnCount() == 0)
        throw Error(QStringLiteral("bid type %1 has no template for market type %2").arg(bidType).arg(host.market));
    const QModelIndex lot = model.AddRow();
    if (!lot.isValid())
        throw Error(QStringLiteral("no lot could be added"));
    for (const auto &[subLot, assignment] : std::as_const(steps)) {
        if (subLot)
            model.AddSubRow(lot);
        else
            setField(model, assignment);
    }

    QList<QModelIndex> rows{lot};
    for (int i = 0; i < model.subRowCount(lot); ++i)
        rows.append(model.subRow(lot, i));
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
                       "[--sub-lot] [--set FIELD=TEXT]...",
                       runLot);

} // namespace

} // namespace tramelo::cli
