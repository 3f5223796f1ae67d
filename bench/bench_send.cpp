// Sending a lot and filing many: a lot of three positions of 60 fields with its payment
// terms, packed through the row model into WriteLot's request bytes (system
// fields, value texts, the lot's own terms record, the SOAP envelope).
#include "editor/BidRowModel.h"
#include "editor/LotFile.h"
#include "editor/SendBid.h"
#include "platform/FormatSettings.h"
#include "platform/SoapCodec.h"
#include "remote/data_Unit.h"
#include "remote/vosk_LoaderIntf.h"

#include <QDate>
#include <QHash>

#include <benchmark/benchmark.h>

#include "DemoEditorHost.h"

using namespace tramelo;

namespace {

using SendHost = bench::DemoEditorHost;

// 60 fields: lists with their code columns, amounts, dates, a memo, a check
// box, the pop-up texts and the system fields.
BidTemplate template60()
{
    // Columns 0 to 12 take their names from this table and editor type 2; every later column is a
    // generated FIELD_n, so index 13 becomes FIELD_14 with field number 14.
    static const char *system[] = {"NAME_GOOD", "id_good", "id_trader", "name_trader", "id_stat_group", "id_type_market",
                                   "name_saler", "id_saler", "name_client", "name_fclient", "num_lot", "id_session",
                                   "id_firm_branch"};
    // Editor types for the generated columns, picked by f % 10: index 13 takes kinds[3], which is
    // 8, and index 20 takes kinds[0], which is 1.
    const int kinds[] = {1, 2, 7, 8, 9, 6, 5, 10, 11, 3};
    QList<EditorColumn> cols;
    for (int f = 0; f < 60; ++f) {
        EditorColumn c;
        c.fieldNumber = f + 1;
        c.name = f < 13 ? QString::fromLatin1(system[f]) : QStringLiteral("FIELD_%1").arg(f + 1);
        c.caption = c.name;
        c.editorType = f < 13 ? 2 : kinds[f % 10];
        // Only the fourth argument varies by column, as 100 + f: index 13 gets 113.
        c.rec = TMyRecord(0, 1, 0, 100 + f, QString(), QString(), QString());
        cols.append(c);
    }
    return BidTemplate(cols);
}

// Gives each position its own value so the lot and its sub-rows differ: position 2 yields
// 1234569.25 for amounts and a date two days after the base one. The check box is set only on
// position 0. The memo mixes CRLF and bare LF line ends in one value.
QVariant sampleValue(const EditorColumn &c, int position)
{
    switch (c.kind()) {
    case EditorKind::Money2:
    case EditorKind::Money4: return 1234567.25 + position;
    case EditorKind::Date: return QDate(2027, 3, 15).addDays(position);
    case EditorKind::CheckBox: return position == 0;
    case EditorKind::Memo: return QStringLiteral("первая строка\r\nвторая строка\nтретья");
    default: return QStringLiteral("Значение поля %1, позиция %2").arg(c.fieldNumber).arg(position);
    }
}

// Everything before the loop is set-up; each timed iteration packs the same lot again and
// serializes a full WriteLot request from the result.
void BM_PackLot(benchmark::State &state)
{
    // Amounts are formatted with a comma; the setting lives in the process-wide FormatSettings
    // instance, so it stays in force afterwards.
    FormatSettings::global().decimalSeparator = QLatin1Char(',');
    SendHost host;
    Tdata_Mod dm;
    TBidRowModel model(host, &dm);
    // The template must be applied before AddLot, so the lot has the 60 columns the loop below
    // fills.
    model.ApplyTemplate(template60(), QVariant());
    // These match the iBidType 11 and iIdTypeMarket 1 put into the request, so the packed data and
    // the envelope agree.
    model.bid_type = 11;
    model.type_market = 1;
    const QModelIndex lot = model.AddLot();
    const QModelIndex subs[] = {model.AddSubRow(lot), model.AddSubRow(lot)};
    // Starting at 13 leaves the system columns untouched; each other column gets position 0 on the
    // lot and positions 1 and 2 on the sub-rows.
    for (int c = 13; c < model.columnCount(); ++c) {
        model.setValue(lot, c, sampleValue(model.tpl()[c], 0));
        model.setValue(subs[0], c, sampleValue(model.tpl()[c], 1));
        model.setValue(subs[1], c, sampleValue(model.tpl()[c], 2));
    }
    // The lot's terms beside another lot's, the other one current.
    ClientDataSet &t = dm.usl_opl_db_CDS;
    // The first record takes the lot's id_good as the model holds it, so it matches whatever id
    // AddLot assigned; the 9999 record is appended last.
    for (int id : {model.value(lot, u"id_good").toInt(), 9999}) {
        t.append();
        t.fieldByName(u"id_good").setValue(id);
        t.fieldByName(u"deliveries").setValue(1);
        t.fieldByName(u"prepayment").setValue(30);
        t.fieldByName(u"prepayment_term").setValue(5);
        t.fieldByName(u"deferred_1").setValue(70);
        t.post();
    }
    // Built once; each PackLot call refills model.wstr_arr and sender.uslOpl_arr, and the loop
    // reads both right after the call.
    TBidSender sender(model, dm);
    const RpcOperation *op = Ivosk_Loader::operation(u"WriteLot");
    for (auto _ : state) {
        // P, the count that PackLot returns, goes out as iGoodsNumber, while iGoodSize is the
        // number of strings in wstr_arr.
        const int P = sender.PackLot(lot);
        const QStringList &data = model.wstr_arr;
        std::vector<SoapParam> params;
        // Every declared parameter of WriteLot gets a value; names not matched below get an empty
        // string.
        for (const RpcParam &p : op->params) {
            SoapValue v;
            if (p.name == QLatin1String("iBidType")) v = SoapValue::fromInt(11);
            else if (p.name == QLatin1String("iIdTypeMarket")) v = SoapValue::fromInt(1);
            else if (p.name == QLatin1String("iGoodSize")) v = SoapValue::fromInt(int(data.size()));
            else if (p.name == QLatin1String("iGoodsNumber")) v = SoapValue::fromInt(P);
            else if (p.name == QLatin1String("DataArr")) v = SoapValue::fromStringList(data);
            else if (p.name == QLatin1String("usl_post_arr")) v = SoapValue::fromStringList(sender.uslOpl_arr);
            else if (p.name == QLatin1String("sSessionKey")) v = SoapValue::fromString(QStringLiteral("32C60BDB2727AEB3F0D7BD618C6D5C8A"));
            else v = SoapValue::fromString(QString());
            params.push_back({p.name, rpcArgument(p, v)});
        }
        // Encoding the envelope is inside the timed region, so the figure covers packing and
        // serializing together.
        const QByteArray bytes = SoapCodec::writeRequest(Ivosk_Loader::kNamespace, op->name, params);
        benchmark::DoNotOptimize(bytes.data());
        state.counters["bytes"] = double(bytes.size());
    }
}
BENCHMARK(BM_PackLot)->Unit(benchmark::kMicrosecond);

// 30 fields: nine lists of a good with their code columns, the currency and
// its precision, two amounts with their hidden own values, a worked-out
// amount, a date, a memo and a check box. Every field but the good may be
// filled in a sub-row.
BidTemplate template30()
{
    QList<EditorColumn> cols;
    // Field numbers follow the order of add calls, starting at 1, and the record gets 200 + field
    // number: START_PRICE, the 23rd column, gets 223.
    const auto add = [&](const QString &name, EditorKind kind, int notCopy, const QString &precision = {}, int dict = 0) {
        EditorColumn c;
        c.fieldNumber = int(cols.size()) + 1;
        c.name = name;
        c.caption = name;
        c.visible = true;
        c.editorType = int(kind);
        c.rec = TMyRecord(dict, 1, notCopy, 200 + c.fieldNumber, QString(), precision, QString());
        cols.append(c);
    };
    for (int i = 0; i < 9; ++i) {
        // LIST_i sits at index 2i and its code column at 2i + 1. Only LIST_0 and its code column
        // get notCopy 0, the other pairs get 2. Dictionary numbers run from 70 to 78.
        add(QStringLiteral("LIST_%1").arg(i), EditorKind::List, i == 0 ? 0 : 2, {}, 70 + i);
        add(QStringLiteral("LIST_%1_CODE").arg(i), EditorKind::Text, i == 0 ? 0 : 2);
    }
    add(QStringLiteral("VAL_NAME_ENG"), EditorKind::List, 2, {}, 78);
    add(QStringLiteral("STAT_CODE_15"), EditorKind::Text, 2);
    add(QStringLiteral("PRECISION"), EditorKind::List, 2, {}, 79);
    add(QStringLiteral("STAT_CODE_17"), EditorKind::Text, 2);
    add(QStringLiteral("START_PRICE"), EditorKind::Money2, 2, QStringLiteral("2"));
    add(QStringLiteral("START_PRICE_S"), EditorKind::Text, 2, QStringLiteral("1"));
    add(QStringLiteral("LOT_VALUE"), EditorKind::Money4, 2);
    add(QStringLiteral("price_without_nds"), EditorKind::Label, 2);
    add(QStringLiteral("DELIVERY_DATE_END"), EditorKind::Date, 2);
    add(QStringLiteral("ADD_TERMS"), EditorKind::Memo, 2);
    add(QStringLiteral("MANUFACTURER"), EditorKind::Text, 2);
    add(QStringLiteral("BASE_GOOD"), EditorKind::CheckBox, 2);
    // 18 list and code fields plus 12 more make the 30 columns.
    return BidTemplate(cols);
}

// 1,000 lines of lots of four positions each.
QByteArray importFile(const BidTemplate &tpl)
{
    QStringList header{QStringLiteral("lot")};
    QList<int> columns;
    for (int c = 0; c < tpl.count(); ++c) {
        // This skips code columns, the STAT_CODE fields, PRECISION, the Label and the "_S" column.
        // It keeps 16: the nine lists, VAL_NAME_ENG, START_PRICE, LOT_VALUE, DELIVERY_DATE_END,
        // ADD_TERMS, MANUFACTURER and BASE_GOOD.
        if (tpl[c].name.endsWith(QLatin1String("_CODE")) || tpl[c].name.startsWith(QLatin1String("STAT_CODE"))
            || tpl[c].name == QLatin1String("PRECISION") || tpl[c].kind() == EditorKind::Label
            || tpl[c].name.endsWith(QLatin1String("_S")))
            continue;
        columns.append(c);
        header.append(tpl[c].name);
    }
    QStringList lines{header.join(QLatin1Char(';'))};
    for (int line = 0; line < 1000; ++line) {
        const bool sub = line % 4 != 0;
        QStringList cells{QString::number(line / 4 + 1)};
        for (int c : columns) {
            const QString &name = tpl[c].name;
            if (name == QLatin1String("LIST_0"))
                cells.append(sub ? QString() : QStringLiteral("Значение 0-%1").arg(line % 20));
            else if (name.startsWith(QLatin1String("LIST_")))
                cells.append(QStringLiteral("Значение %1-%2").arg(c).arg((line * 7 + c) % 20));
            else if (name == QLatin1String("VAL_NAME_ENG"))
                cells.append(QStringLiteral("BYN"));
            else if (name == QLatin1String("START_PRICE"))
                cells.append(QStringLiteral("%1,25").arg(1000 + line));
            else if (name == QLatin1String("LOT_VALUE"))
                cells.append(QStringLiteral("%1,5").arg(1 + line % 50));
            else if (name == QLatin1String("DELIVERY_DATE_END"))
                cells.append(QDate(2027, 1, 1).addDays(line % 300).toString(QStringLiteral("dd.MM.yyyy")));
            else if (name == QLatin1String("ADD_TERMS"))
                cells.append(QStringLiteral("\"условия; строка %1\nвторая\"").arg(line));
            else if (name == QLatin1String("BASE_GOOD"))
                cells.append(sub ? QString() : QStringLiteral("True"));
            else
                cells.append(QStringLiteral("Завод №%1").arg(line % 13));
        }
        lines.append(cells.join(QLatin1Char(';')));
    }
    // Lines are joined with CRLF and none follows the last; the result is encoded as UTF-8.
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

void BM_ImportLots(benchmark::State &state)
{
    FormatSettings::global().decimalSeparator = QLatin1Char(',');
    SendHost host;
    const BidTemplate tpl = template30();
    const QByteArray file = importFile(tpl);
    // The server's lists, prepared once: twenty entries for each list field.
    QHash<int, QStringList> answers;
    // Keys are template column indexes, and each list holds text and code pairs: column 2 maps
    // "Значение 2-5" to code 205.
    for (int c = 0; c < tpl.count(); ++c) {
        if (!tpl[c].isList())
            continue;
        QStringList pairs;
        if (tpl[c].name == QLatin1String("VAL_NAME_ENG"))
            pairs = {QStringLiteral("BYN"), QStringLiteral("933"), QStringLiteral("USD"), QStringLiteral("840")};
        else if (tpl[c].name == QLatin1String("PRECISION"))
            pairs = {QStringLiteral("2"), QStringLiteral("2")};
        else
            for (int i = 0; i < 20; ++i)
                pairs << QStringLiteral("Значение %1-%2").arg(c).arg(i) << QString::number(c * 100 + i);
        answers.insert(c, pairs);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh model per iteration with timing paused, so only ImportLots is measured; no data
        // module is given.
        auto model = std::make_unique<TBidRowModel>(host, nullptr);
        // Only the second argument is used, as a key into answers; a key without an entry gets an
        // empty list from QHash::value.
        model->listAnswer = [&answers](int, int k, int, int, const QString &, const QStringList &) {
            return answers.value(k);
        };
        model->ApplyTemplate(tpl, QVariant());
        state.ResumeTiming();
        const LotImport r = ImportLots(*model, file);
        // All 1,000 lines must be taken; otherwise the first 300 characters of the report become
        // the error and the loop stops.
        if (r.taken != 1000) {
            state.SkipWithError(r.report().left(300).toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(model->lotCount());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportLots)->Unit(benchmark::kMillisecond);

} // namespace
