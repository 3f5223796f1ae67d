// Sending a lot: a lot of three positions of 60 fields with its payment
// terms, packed through the row model into WriteLot's request bytes (system
// fields, value texts, the lot's own terms record, the SOAP envelope).
#include "editor/BidRowModel.h"
#include "editor/EditorHost.h"
#include "editor/SendBid.h"
#include "platform/FormatSettings.h"
#include "platform/SoapCodec.h"
#include "remote/data_Unit.h"
#include "remote/vosk_LoaderIntf.h"

#include <QDate>

#include <benchmark/benchmark.h>

using namespace tramelo;

namespace {

struct SendHost : TEditorHost {
    int idTrader() const override { return 77; }
    int idFirm() const override { return 12; }
    QString traderFio() const override { return QStringLiteral("Ковалев Андрей Николаевич"); }
    QString firmShortName() const override { return QStringLiteral("ОАО \"Полесьенефтепродукт\""); }
    QString brokerRegNumber() const override { return QStringLiteral("0000012001"); }
    bool actingForClient() const override { return false; }
    QString clientRegNumber() const override { return {}; }
    QString clientName() const override { return {}; }
    QVariant firmBranch() const override { return {}; }
    QString sessionNumberText() const override { return QStringLiteral("512"); }
    QString sessionStartText() const override { return {}; }
    int marketType() const override { return 1; }
    QVariant priceStepPercent() const override { return {}; }
    QString goodsGroupText() const override { return QStringLiteral("Нефтепродукты"); }
    int goodsGroupCode() const override { return 11; }
    void setBidCount(int) override {}
};

// 60 fields: lists with their code columns, amounts, dates, a memo, a check
// box, the pop-up texts and the system fields.
BidTemplate template60()
{
    static const char *system[] = {"NAME_GOOD", "id_good", "id_trader", "name_trader", "id_stat_group", "id_type_market",
                                   "name_saler", "id_saler", "name_client", "name_fclient", "num_lot", "id_session",
                                   "id_firm_branch"};
    const int kinds[] = {1, 2, 7, 8, 9, 6, 5, 10, 11, 3};
    QList<EditorColumn> cols;
    for (int f = 0; f < 60; ++f) {
        EditorColumn c;
        c.fieldNumber = f + 1;
        c.name = f < 13 ? QString::fromLatin1(system[f]) : QStringLiteral("FIELD_%1").arg(f + 1);
        c.caption = c.name;
        c.editorType = f < 13 ? 2 : kinds[f % 10];
        c.rec = TMyRecord(0, 1, 0, 100 + f, QString(), QString(), QString());
        cols.append(c);
    }
    return BidTemplate(cols);
}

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

void BM_PackLot(benchmark::State &state)
{
    FormatSettings::global().decimalSeparator = QLatin1Char(',');
    SendHost host;
    Tdata_Mod dm;
    TBidRowModel model(host, &dm);
    model.ApplyTemplate(template60(), QVariant());
    model.bid_type = 11;
    model.type_market = 1;
    const QModelIndex lot = model.AddLot();
    const QModelIndex subs[] = {model.AddSubRow(lot), model.AddSubRow(lot)};
    for (int c = 13; c < model.columnCount(); ++c) {
        model.setValue(lot, c, sampleValue(model.tpl()[c], 0));
        model.setValue(subs[0], c, sampleValue(model.tpl()[c], 1));
        model.setValue(subs[1], c, sampleValue(model.tpl()[c], 2));
    }
    // The lot's terms beside another lot's, the other one current.
    ClientDataSet &t = dm.usl_opl_db_CDS;
    for (int id : {model.value(lot, u"id_good").toInt(), 9999}) {
        t.append();
        t.fieldByName(u"id_good").setValue(id);
        t.fieldByName(u"deliveries").setValue(1);
        t.fieldByName(u"prepayment").setValue(30);
        t.fieldByName(u"prepayment_term").setValue(5);
        t.fieldByName(u"deferred_1").setValue(70);
        t.post();
    }
    TBidSender sender(model, dm);
    const RpcOperation *op = Ivosk_Loader::operation(u"WriteLot");
    for (auto _ : state) {
        const int P = sender.PackLot(lot);
        const QStringList &data = model.wstr_arr;
        std::vector<SoapParam> params;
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
        const QByteArray bytes = SoapCodec::writeRequest(Ivosk_Loader::kNamespace, op->name, params);
        benchmark::DoNotOptimize(bytes.data());
        state.counters["bytes"] = double(bytes.size());
    }
}
BENCHMARK(BM_PackLot)->Unit(benchmark::kMicrosecond);

} // namespace
