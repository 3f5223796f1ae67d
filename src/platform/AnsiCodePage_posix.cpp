/*
 * Implements the code-page conversions with iconv. convert does one iconv pass and writes a single
 * replacement byte for each input character it cannot convert. toAnsi feeds it UTF-32LE, and
 * fromAnsi takes UTF-8 back, so the width of one input character is fixed in each direction.
 */
#include "platform/AnsiCodePage.h"

#include <QList>

#include <iconv.h>

#include <cerrno>

namespace tramelo {

namespace {

QByteArray convert(const char *to, const char *from, const QByteArray &in, char replacement, int replacementWidth)
{
    iconv_t cd = iconv_open(to, from);
    // When iconv cannot open this pair, the result is empty rather than an error.
    if (cd == iconv_t(-1))
        return {};
    QByteArray out;
    // Four output bytes per input byte plus slack covers both uses here: a CP1251 byte becomes at
    // most three UTF-8 bytes, and four UTF-32 bytes become one CP1251 byte.
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        // A return other than -1 means all remaining input was converted.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            // Skip one input character and write the replacement.
            src += replacementWidth;
            // Clamped so that a truncated last character cannot take the count below zero.
            srcLeft = srcLeft >= size_t(replacementWidth) ? srcLeft - size_t(replacementWidth) : 0;
            if (dstLeft > 0) {
                *dst++ = replacement;
                --dstLeft;
            }
        } else {
            // Any other error, such as a full output buffer, ends the loop. The bytes written so
            // far are kept.
            break;
        }
    }
    // Trims the buffer to the bytes actually written.
    out.resize(qsizetype(dst - out.data()));
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray toAnsi(const QString &text)
{
    // UTF-32 input makes "skip one character" a fixed 4 bytes.
    QByteArray utf32;
    const QList<uint> codes = text.toUcs4();
    utf32.reserve(codes.size() * 4);
    for (uint c : codes)
        utf32.append(reinterpret_cast<const char *>(&c), 4);
    return convert("CP1251", "UTF-32LE", utf32, '?', 4);
}

QString fromAnsi(const QByteArray &bytes)
{
    // An undecodable CP1251 input is one byte, hence width 1.
    const QByteArray utf8 = convert("UTF-8", "CP1251", bytes, '?', 1);
    return QString::fromUtf8(utf8);
}

QString throughAnsi(const QString &text)
{
    return fromAnsi(toAnsi(text));
}

} // namespace tramelo
