#include "platform/Errors.h"
#include "platform/ZlibInflate.h"
#include "remote/data_Unit.h"

#include <gtest/gtest.h>

using namespace tramelo;

TEST(InflateResponse, XmlDeclarationPassesWhateverTheFirstByte)
{
    for (const QByteArray &reply : {QByteArray("<?xml version=\"1.0\"?><a/>"), QByteArray("\x00?xml garbage", 13),
                                    QByteArray("Z?xml")}) {
        QByteArray r = reply;
        InflateResponse(r);
        EXPECT_EQ(r, reply);
    }
}

TEST(InflateResponse, CompressedRepliesInflateWhole)
{
    // Sizes around the initial buffer (input length rounded up to 256) and far
    // beyond it, so the buffer has to grow one or many times.
    for (int size : {0, 1, 255, 256, 257, 300, 5000, 1 << 20}) {
        SCOPED_TRACE(size);
        QByteArray plain;
        plain.reserve(size);
        for (int i = 0; i < size; ++i)
            plain.append(char('a' + (i * 7 + i / 13) % 26));
        QByteArray r = deflateZlib(plain);
        ASSERT_LT(r.size() + 256, plain.size() + 300); // sanity: compressible
        InflateResponse(r);
        EXPECT_EQ(r.size(), plain.size());
        EXPECT_EQ(r, plain);
    }
}

TEST(InflateResponse, NeitherXmlNorZlibRaises)
{
    const QByteArray whole = deflateZlib(QByteArray(10000, 'x'));
    const QByteArray cases[] = {
        QByteArray("x<SOAP-ENV:Envelope/>"),    // something before the "<"
        QByteArray("HTTP/1.1 502 Bad Gateway"),
        QByteArray(" \r\n"),
        QByteArray(),
        whole.left(whole.size() / 2),            // truncated stream
        QByteArray("x\x9c\xff\xff\xff\xff", 6),  // zlib header, corrupt body
    };
    for (const QByteArray &c : cases) {
        QByteArray r = c;
        EXPECT_THROW(InflateResponse(r), Error) << c.toHex().left(40).constData();
    }
}

TEST(InflateResponse, XmlThatIsNotCompressedPassesWhenInflationFails)
{
    // No declaration, but plainly XML: an optional byte-order mark and blanks, then "<".
    for (const QByteArray &reply : {QByteArray("<SOAP-ENV:Envelope/>"), QByteArray("\xEF\xBB\xBF \r\n\t<a/>"),
                                    QByteArray("\n<html><body>Error 500</body></html>")}) {
        QByteArray r = reply;
        EXPECT_NO_THROW(InflateResponse(r)) << reply.constData();
        EXPECT_EQ(r, reply);
    }
}

TEST(InflateResponse, InflatedSizeIsCappedBySetting)
{
    // 64 MB of zeros compress to a few kilobytes; the cap stops the bomb.
    const QByteArray bomb = deflateZlib(QByteArray(64 * 1024 * 1024, '\0'), 9);
    EXPECT_EQ(maxInflatedSize(), qint64(256) * 1024 * 1024);
    EXPECT_EQ(inflateZlib(bomb).size(), 64 * 1024 * 1024);
    EXPECT_THROW(inflateZlib(bomb, 1024 * 1024), Error);

    setMaxInflatedSize(qint64(32) * 1024 * 1024);
    QByteArray r = bomb;
    EXPECT_THROW(InflateResponse(r), Error);
    QByteArray fits = deflateZlib(QByteArray(32 * 1024 * 1024, 'a'));
    EXPECT_NO_THROW(InflateResponse(fits));
    EXPECT_EQ(fits.size(), 32 * 1024 * 1024);
    setMaxInflatedSize(kDefaultMaxInflatedSize);
}

TEST(InflateResponse, LongOutputsReadBackExactlyAcrossWindows)
{
    // Output is written a window at a time: lengths around the window's edges
    // and a ratio that makes the buffer grow several times.
    const qsizetype w = kPopulateWindow;
    for (const qsizetype size : {w - 1, w, w + 1, 3 * w + 17, 9 * w / 2}) {
        QByteArray plain(size, Qt::Uninitialized);
        quint32 x = 2463534242u; // xorshift: varied text, compresses about 2x
        for (qsizetype i = 0; i < size; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            plain[i] = char('a' + (x % 16));
        }
        const QByteArray compressed = deflateZlib(plain);
        EXPECT_EQ(inflateZlib(compressed), plain) << size;
        EXPECT_EQ(inflateZlib(compressed, size), plain) << size; // exactly at the cap
        EXPECT_THROW(inflateZlib(compressed, size - 1), Error) << size;
    }
}
