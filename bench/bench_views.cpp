// A page of the filed-bids view: from the bytes of the "odpViewN" reply to a
// bid tree whose every cell text has been computed, against decoding the
// same reply alone.
#include "platform/ClientDataSet.h"
#include "platform/DataPacket.h"
#include "platform/SoapCodec.h"
#include "views/UniViewModel.h"

#include <benchmark/benchmark.h>

using namespace tramelo;

namespace {

// Sixty lots with two sub-lots each make 180 records; the check after the benchmark loop expects
// exactly these counts.
constexpr int kLots = 60;
constexpr int kSubLots = 2;

// The view's 30 columns, as a template of the exchange lists them.
QList<ViewColumn> pageColumns()
{
    static const char *names[] = {
        "NUM_LOT", "NAME_GOOD", "GRADE", "SIZE_GOOD", "LOT_VALUE", "ED_IZM", "START_PRICE", "VAL_NAME_ENG",
        "SUM_NDS", "PRICE_WITH_NDS", "USL_OPL", "DELIVERY_PERIOD", "DELIVERY_BASIS", "IS_TRADE_ANALOGUES",
        "REASON_REJECTION", "MANUFACTURER", "COUNTRY", "PACKING", "WOOD", "KOD_TNVED", "ADD_TERMS", "NAME_CLIENT",
        "NAME_FCLIENT", "NAME_GROUP", "ID_GOOD", "ADD_GOOD", "ID_TRADER", "ID_STAT_GROUP", "PRECISION", "ANALOG"};
    QList<ViewColumn> columns;
    for (const char *n : names) {
        ViewColumn c;
        c.name = QString::fromLatin1(n);
        c.caption = c.name;
        // ID_ columns and ADD_GOOD are hidden, leaving 26 of the 30 visible; iColumnNum is the
        // position in this list, 0 to 29.
        c.visible = !c.name.startsWith(QLatin1String("ID_")) && c.name != QLatin1String("ADD_GOOD");
        c.rec.iColumnNum = int(columns.size());
        if (c.name == QLatin1String("NAME_GOOD"))
            c.rec.sCorrespondFieldName = QStringLiteral("NAME_GROUP");
        columns.append(c);
    }
    return columns;
}

// Matches exact, case-sensitive names: four amount columns are Float, six identifier and flag
// columns Integer, and the rest String.
FieldType fieldType(const QString &name)
{
    static const QStringList numbers = {QStringLiteral("LOT_VALUE"), QStringLiteral("START_PRICE"),
                                        QStringLiteral("SUM_NDS"), QStringLiteral("PRICE_WITH_NDS")};
    static const QStringList integers = {QStringLiteral("ID_GOOD"), QStringLiteral("ADD_GOOD"), QStringLiteral("ID_TRADER"),
                                         QStringLiteral("ID_STAT_GROUP"), QStringLiteral("PRECISION"), QStringLiteral("ANALOG")};
    if (numbers.contains(name))
        return FieldType::Float;
    if (integers.contains(name))
        return FieldType::Integer;
    return FieldType::String;
}

// The reply of SAS_GetRecords as the exchange writes it: 60 lots, each with
// two sub-lots, amounts over a million among them.
const QByteArray &pageReply()
{
    // Built once on first use as a function-local static, so neither benchmark times the building.
    static const QByteArray reply = [] {
        DataPacket p;
        const QList<ViewColumn> columns = pageColumns();
        // String fields are declared 1000 wide; other types get width 0.
        for (const ViewColumn &c : columns)
            p.fields.append(DataField{c.name, fieldType(c.name), fieldType(c.name) == FieldType::String ? 1000 : 0});
        // Ids run on from 5000 across all rows: lot 0 takes 5000 to 5002 and lot 1 starts at 5003.
        // lotId keeps the main row's id for its sub-lots.
        int id = 5000;
        for (int lot = 0; lot < kLots; ++lot) {
            const int lotId = id;
            for (int pos = 0; pos <= kSubLots; ++pos, ++id) {
                // Quantity stays within 100 to 999. Lot 1's position 1 is priced at 1000 + 8050 +
                // 0.5 = 9050.5, so amounts run past a million.
                const double quantity = 100 + (lot * 37 + pos * 11) % 900;
                const double price = 1000 + (lot * 7919 + pos * 131) % 2000000 + 0.5 * (pos % 2);
                const double amount = quantity * price;
                QVector<QVariant> row;
                for (const ViewColumn &c : columns) {
                    const QString &n = c.name;
                    // SUM_NDS is null for lots 9, 19, ..., 59. ADD_GOOD is -1 on each main row and
                    // the lot's id on its sub-lots. PRECISION is 0 on every fourth lot.
                    if (n == QLatin1String("NUM_LOT"))
                        row.append(QString::number(lot + 1));
                    else if (n == QLatin1String("LOT_VALUE"))
                        row.append(quantity);
                    else if (n == QLatin1String("START_PRICE"))
                        row.append(price);
                    else if (n == QLatin1String("SUM_NDS"))
                        row.append(lot % 10 == 9 ? QVariant() : QVariant(amount * 0.2));
                    else if (n == QLatin1String("PRICE_WITH_NDS"))
                        row.append(amount * 1.2);
                    else if (n == QLatin1String("ID_GOOD"))
                        row.append(id);
                    else if (n == QLatin1String("ADD_GOOD"))
                        row.append(pos == 0 ? -1 : lotId);
                    else if (n == QLatin1String("ID_TRADER"))
                        row.append(77 + lot % 3);
                    else if (n == QLatin1String("ID_STAT_GROUP"))
                        row.append(12);
                    else if (n == QLatin1String("PRECISION"))
                        row.append(lot % 4 == 3 ? 0 : 2);
                    else if (n == QLatin1String("ANALOG"))
                        row.append(0);
                    else if (n == QLatin1String("REASON_REJECTION"))
                        row.append(QVariant());
                    else if (n == QLatin1String("USL_OPL"))
                        row.append(QStringLiteral("Предоплата 100% всего объема товара в течение 5 банковских дней с даты "
                                                  "регистрации биржевой сделки"));
                    else
                        row.append(QStringLiteral("%1 %2-%3").arg(n.toLower()).arg(lot).arg(pos));
                }
                // Each row's values follow column order, the same order as p.fields.
                p.rows.append(row);
            }
        }
        // An output VsRetStr set to empty, encoded the way a provider's returned Params are.
        Params params;
        params.createParam(FieldType::String, QStringLiteral("VsRetStr"), ParamType::Output).setValue(QString());
        // The same four parts AppServerService::getRecords answers with.
        return SoapCodec::writeResponse(QString::fromLatin1(soapns::Types), QStringLiteral("SAS_GetRecords"),
                                        {{QStringLiteral("return"), SoapValue::fromBytes(p.toXml())},
                                         {QStringLiteral("RecsOut"), SoapValue::fromInt(int(p.rows.size()))},
                                         {QStringLiteral("Params"), RemoteConnection::encodeParams(params)},
                                         {QStringLiteral("OwnerData"), SoapValue::null()}});
    }();
    return reply;
}

// What the client does with the reply before the view sees it.
DataPacket decode(const QByteArray &reply)
{
    // Two parses: the SOAP envelope, then the XML data packet carried as bytes in its result.
    const SoapMessage m = SoapCodec::read(reply);
    return DataPacket::parse(m.result()->toBytes());
}

void BM_ViewPage(benchmark::State &state)
{
    const QByteArray &reply = pageReply();
    TUniViewModel model;
    model.setColumns(pageColumns());
    // Summed across iterations and passed to DoNotOptimize, so the display texts cannot be
    // dropped.
    qsizetype chars = 0;
    for (auto _ : state) {
        // Decoding and loading run in every iteration: the baseline's work plus the model's.
        model.load(decode(reply));
        // Every cell of every row, lots and sub-lots.
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex lot = model.index(r, 0);
            for (int c = 0; c < model.columnCount(); ++c)
                chars += model.displayText(lot.siblingAtColumn(c)).size();
            for (int s = 0; s < model.rowCount(lot); ++s) {
                const QModelIndex sub = model.index(s, 0, lot);
                for (int c = 0; c < model.columnCount(); ++c)
                    chars += model.displayText(sub.siblingAtColumn(c)).size();
            }
        }
        benchmark::DoNotOptimize(chars);
    }
    // Checked after timing: 180 records but only 60 top-level rows, otherwise the run is marked as
    // skipped.
    if (model.recordCount() != kLots * (1 + kSubLots) || model.rowCount() != kLots)
        state.SkipWithError("the page did not load as built");
    // Both benchmarks report the reply's size per iteration, so their throughputs compare directly
    // and the gap is the model's share.
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}
BENCHMARK(BM_ViewPage)->Unit(benchmark::kMillisecond);

// Times decoding alone, the step BM_ViewPage shares with the client.
void BM_ViewPageBaseline(benchmark::State &state)
{
    const QByteArray &reply = pageReply();
    for (auto _ : state) {
        const DataPacket p = decode(reply);
        benchmark::DoNotOptimize(p.rows.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}
BENCHMARK(BM_ViewPageBaseline)->Unit(benchmark::kMillisecond);

} // namespace
