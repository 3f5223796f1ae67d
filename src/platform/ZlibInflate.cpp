#include "platform/ZlibInflate.h"

#include "platform/Errors.h"

#include <zlib.h>

#include <atomic>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace tramelo {

namespace {

std::atomic<qint64> g_maxInflated{kDefaultMaxInflatedSize};

} // namespace

void populateAhead(char *data, qsizetype size)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr uintptr_t page = 4096;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + size_t(size)) & ~(page - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

void setMaxInflatedSize(qint64 bytes)
{
    g_maxInflated = bytes > 0 ? bytes : kDefaultMaxInflatedSize;
}

qint64 maxInflatedSize()
{
    return g_maxInflated;
}

QByteArray inflateZlib(const QByteArray &compressed, qint64 maxOutput)
{
    if (maxOutput < 0)
        maxOutput = maxInflatedSize();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw Error(QStringLiteral("zlib: the decompressor could not be initialised"));

    // XML replies shrink four to ten times; start near the smaller ratio.
    qint64 capacity = ((qint64(compressed.size()) * 4 + 255) / 256) * 256;
    if (capacity == 0)
        capacity = 256;
    QByteArray out;
    out.resize(qsizetype(std::min(capacity, maxOutput)));

    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    zs.avail_in = uInt(compressed.size());
    qint64 produced = 0;
    bool projected = false;
    // The whole output as the ratio so far projects it, with a little room.
    const auto likelyWhole = [&] {
        const double ratio = double(produced) / double(zs.total_in);
        return qint64(ratio * double(compressed.size()) * 1.0625) + kPopulateWindow;
    };
    int rc = Z_OK;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= maxOutput) {
                // Exactly at the cap the stream may still owe its trailer:
                // it fits when one more step ends it without output.
                char probe = 0;
                zs.next_out = reinterpret_cast<Bytef *>(&probe);
                zs.avail_out = 1;
                rc = inflate(&zs, Z_NO_FLUSH);
                if (rc == Z_STREAM_END && zs.avail_out == 1)
                    break;
                inflateEnd(&zs);
                throw Error(QStringLiteral("zlib: the reply inflates beyond %1 bytes").arg(maxOutput));
            }
            // At least double; more when the ratio so far says the whole
            // input needs more, so a large reply is copied once at most.
            qint64 next = qint64(out.size()) * 2;
            if (zs.total_in > 0)
                next = std::max(next, likelyWhole());
            out.resize(qsizetype(std::min(next, maxOutput)));
        }
        // Fresh pages mapped a window at a time, in one call each, and never
        // far beyond what is written.
        const qint64 room = std::min<qint64>(out.size() - produced, kPopulateWindow);
        if (out.size() > kPopulateWindow)
            populateAhead(out.data() + produced, qsizetype(room));
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (!projected && produced >= kPopulateWindow && zs.total_in > 0 && zs.avail_in > 0) {
            // One window in, the ratio so far tells the likely whole: grow to
            // it now, while there is little written to copy.
            projected = true;
            const qint64 likely = likelyWhole();
            if (likely > out.size())
                out.resize(qsizetype(std::min(likely, maxOutput)));
        }
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
            inflateEnd(&zs);
            throw Error(QStringLiteral("zlib: the compressed reply is truncated"));
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            const QString detail = zs.msg ? QString::fromLatin1(zs.msg) : QStringLiteral("data error");
            inflateEnd(&zs);
            throw Error(QStringLiteral("zlib: %1").arg(detail));
        }
    }
    inflateEnd(&zs);
    out.resize(qsizetype(produced));
    return out;
}

QByteArray deflateZlib(const QByteArray &plain, int level)
{
    uLongf bound = compressBound(uLong(plain.size()));
    QByteArray out;
    out.resize(qsizetype(bound));
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &bound,
                  reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()), level) != Z_OK)
        throw Error(QStringLiteral("zlib: compression failed"));
    out.resize(qsizetype(bound));
    return out;
}

} // namespace tramelo
