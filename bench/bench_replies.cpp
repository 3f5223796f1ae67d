// Reply handling of the bid-loading channel: inflating compressed replies and
// decoding long lookup lists, each against a baseline that does the least the
// job needs.
#include "platform/SoapCodec.h"
#include "platform/ZlibInflate.h"
#include "remote/data_Unit.h"

#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <zlib.h>

using namespace tramelo;

namespace {

// A GetNsiData2 reply in the servers' style with the given number of pairs.
QByteArray nsiReply(int pairs)
{
    QStringList items;
    items.reserve(pairs * 2);
    for (int i = 0; i < pairs; ++i) {
        items.append(QStringLiteral("Дизельное топливо ЕВРО класс %1, сорт C").arg(i));
        items.append(QString::number(700000 + i));
    }
    return SoapCodec::writeResponse(Ivosk_Loader::kNamespace, QStringLiteral("GetNsiData2"),
                                    {{QStringLiteral("return"), SoapValue::fromStringList(items)},
                                     {QStringLiteral("sRezult"), SoapValue::fromString(QString())}});
}

// About 10 MB once inflated.
const QByteArray &largePlainReply()
{
    static const QByteArray reply = [] {
        QByteArray r = nsiReply(1);
        const QByteArray unit = nsiReply(1000);
        r = unit;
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

const QByteArray &nsiArrayReply()
{
    static const QByteArray reply = nsiReply(100000);
    return reply;
}

void BM_DecodeNsiArray(benchmark::State &state)
{
    const QByteArray &reply = nsiArrayReply();
    for (auto _ : state) {
        const SoapMessage m = SoapCodec::read(reply);
        const QStringList pairs = m.result()->toStringList();
        benchmark::DoNotOptimize(pairs.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}
BENCHMARK(BM_DecodeNsiArray)->Unit(benchmark::kMillisecond);

void BM_DecodeNsiArrayBaseline(benchmark::State &state)
{
    const QByteArray &reply = nsiArrayReply();
    for (auto _ : state) {
        QXmlStreamReader xml(reply);
        qsizetype chars = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::Characters)
                chars += xml.text().size();
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
}
BENCHMARK(BM_DecodeNsiArrayBaseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
