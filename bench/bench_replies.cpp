// Reply handling of the bid-loading channel: inflating compressed replies,
// decoding long lookup lists and data packets, and writing long replies, each
// against a baseline that does the least the job needs.
#include "platform/ClientDataSet.h"
#include "platform/DataPacket.h"
#include "platform/SoapCodec.h"
#include "platform/ZlibInflate.h"
#include "remote/data_Unit.h"

#include <QDate>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <cstring>

using namespace tramelo;

namespace {

// Lookup-list pairs: a name and a code, as GetNsiData2 answers them.
QStringList nsiPairs(int pairs)
{
    QStringList items;
    items.reserve(pairs * 2);
    for (int i = 0; i < pairs; ++i) {
        items.append(QStringLiteral("Дизельное топливо ЕВРО-%1").arg(i));
        items.append(QString::number(700000 + i));
    }
    return items;
}

std::vector<SoapParam> nsiParts(const QStringList &items)
{
    return {{QStringLiteral("return"), SoapValue::fromStringList(items)},
            {QStringLiteral("sRezult"), SoapValue::fromString(QString())}};
}

// A GetNsiData2 reply in the servers' style with the given number of pairs.
QByteArray nsiReply(int pairs)
{
    return SoapCodec::writeResponse(Ivosk_Loader::kNamespace, QStringLiteral("GetNsiData2"), nsiParts(nsiPairs(pairs)));
}

// About 10 MB once inflated.
const QByteArray &largePlainReply()
{
    static const QByteArray reply = [] {
        const QByteArray unit = nsiReply(1000);
        QByteArray r = unit;
        while (r.size() < 10 * 1024 * 1024)
            r += unit; // concatenated envelopes: only the bytes matter here
        return r;
    }();
    return reply;
}

const QByteArray &largeCompressedReply()
{
    static const QByteArray compressed = deflateZlib(largePlainReply());
    return compressed;
}

void BM_Inflate(benchmark::State &state)
{
    const QByteArray &compressed = largeCompressedReply();
    for (auto _ : state) {
        QByteArray reply = compressed;
        InflateResponse(reply);
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * largePlainReply().size());
}
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond);

void BM_InflateBaseline(benchmark::State &state)
{
    const QByteArray &compressed = largeCompressedReply();
    const qsizetype plainSize = largePlainReply().size();
    for (auto _ : state) {
        QByteArray out;
        out.resize(plainSize);
        uLongf produced = uLongf(plainSize);
        uncompress(reinterpret_cast<Bytef *>(out.data()), &produced,
                   reinterpret_cast<const Bytef *>(compressed.constData()), uLong(compressed.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * plainSize);
}
BENCHMARK(BM_InflateBaseline)->Unit(benchmark::kMillisecond);

// 200,000 pairs: 400,000 items, about 16 MB; 100,000 pairs the smaller size.
const QByteArray &nsiArrayReply(int pairs)
{
    static std::map<int, QByteArray> replies;
    auto it = replies.find(pairs);
    if (it == replies.end())
        it = replies.emplace(pairs, nsiReply(pairs)).first;
    return it->second;
}

void BM_DecodeNsiArray(benchmark::State &state)
{
    const QByteArray &reply = nsiArrayReply(int(state.range(0)));
    for (auto _ : state) {
        // The reply as the transport hands it over: a buffer of its own.
        QByteArray bytes(reply.constData(), reply.size());
        const SoapMessage m = SoapCodec::read(std::move(bytes));
        const QStringList pairs = m.result()->toStringList();
        benchmark::DoNotOptimize(pairs.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
    state.counters["reply_MB"] = double(reply.size()) / 1e6;
}
BENCHMARK(BM_DecodeNsiArray)->Arg(200000)->Arg(100000)->Unit(benchmark::kMillisecond);

// pugixml's in-place parse of the same bytes and a walk over every item.
void BM_DecodeNsiArrayBaseline(benchmark::State &state)
{
    const QByteArray &reply = nsiArrayReply(int(state.range(0)));
    for (auto _ : state) {
        QByteArray bytes(reply.constData(), reply.size());
        pugi::xml_document doc;
        doc.load_buffer_inplace(bytes.data(), size_t(bytes.size()), pugi::parse_default | pugi::parse_embed_pcdata);
        size_t chars = 0;
        const pugi::xml_node array = doc.document_element().first_child().first_child().first_child();
        for (pugi::xml_node item = array.first_child(); item; item = item.next_sibling())
            chars += std::strlen(item.value());
        benchmark::DoNotOptimize(chars);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}
BENCHMARK(BM_DecodeNsiArrayBaseline)->Arg(200000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The exchange's side: writing the same reply from the list it holds.
void BM_EncodeNsiArray(benchmark::State &state)
{
    const QStringList items = nsiPairs(int(state.range(0)));
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray reply =
            SoapCodec::writeResponse(Ivosk_Loader::kNamespace, QStringLiteral("GetNsiData2"), nsiParts(items));
        size = reply.size();
        benchmark::DoNotOptimize(reply.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_EncodeNsiArray)->Arg(200000)->Unit(benchmark::kMillisecond);

// 10,000 rows of 30 fields, two thirds of them strings with Cyrillic text.
const QByteArray &dataPacketXml()
{
    static const QByteArray xml = [] {
        DataPacket p;
        for (int f = 0; f < 30; ++f) {
            DataField field;
            field.name = QStringLiteral("FIELD_%1").arg(f);
            if (f < 20) {
                field.type = FieldType::String;
                field.width = 100;
            } else if (f < 25) {
                field.type = FieldType::Integer;
            } else if (f < 28) {
                field.type = FieldType::Float;
            } else if (f == 28) {
                field.type = FieldType::Date;
            } else {
                field.type = FieldType::Boolean;
            }
            p.fields.append(field);
        }
        for (int r = 0; r < 10000; ++r) {
            QVector<QVariant> row(30);
            for (int f = 0; f < 30; ++f) {
                if (f < 20)
                    row[f] = QStringLiteral("Поставка партии %1, склад №%2").arg(r).arg(f);
                else if (f < 25)
                    row[f] = r * 31 + f;
                else if (f < 28)
                    row[f] = r * 1.25 + f;
                else if (f == 28)
                    row[f] = QDate(2026, 1, 1).addDays(r % 365);
                else
                    row[f] = r % 2 == 0;
            }
            p.rows.append(row);
        }
        return p.toXml();
    }();
    return xml;
}

void BM_DataPacket(benchmark::State &state)
{
    const QByteArray &xml = dataPacketXml();
    for (auto _ : state) {
        QByteArray bytes(xml.constData(), xml.size());
        ClientDataSet ds;
        ds.openPacket(DataPacket::read(std::move(bytes)));
        benchmark::DoNotOptimize(ds.recordCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
    state.counters["packet_MB"] = double(xml.size()) / 1e6;
}
BENCHMARK(BM_DataPacket)->Unit(benchmark::kMillisecond);

// The same, then every value of every record asked for once, as a view
// loading the whole dataset does: what the texts left in the packet cost.
void BM_DataPacketAllValues(benchmark::State &state)
{
    const QByteArray &xml = dataPacketXml();
    for (auto _ : state) {
        QByteArray bytes(xml.constData(), xml.size());
        ClientDataSet ds;
        ds.openPacket(DataPacket::read(std::move(bytes)));
        qsizetype units = 0;
        for (int r = 0; r < ds.recordCount(); ++r) {
            const QVector<QVariant> row = ds.rowValues(r);
            units += row.size();
        }
        benchmark::DoNotOptimize(units);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}
BENCHMARK(BM_DataPacketAllValues)->Unit(benchmark::kMillisecond);

// The same packet parsed in place and every value of every row visited.
void BM_DataPacketBaseline(benchmark::State &state)
{
    const QByteArray &xml = dataPacketXml();
    for (auto _ : state) {
        QByteArray bytes(xml.constData(), xml.size());
        pugi::xml_document doc;
        doc.load_buffer_inplace(bytes.data(), size_t(bytes.size()));
        size_t chars = 0;
        for (pugi::xml_node row = doc.document_element().child("ROWDATA").first_child(); row; row = row.next_sibling()) {
            for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute())
                chars += std::strlen(a.value());
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}
BENCHMARK(BM_DataPacketBaseline)->Unit(benchmark::kMillisecond);

} // namespace

