/*
 * Decodes text by encoding name on Windows. Qt's own decoder is tried first. Only a name Qt
 * rejects is looked up in a table of code pages and converted with MultiByteToWideChar. Several
 * spellings in the table lead to the same code page.
 */
#include "platform/NamedEncoding.h"

#include <QStringDecoder>

#include <windows.h>

namespace tramelo {

namespace {

// Names of the 8-bit and East Asian encodings a server may declare, and the
// system's code pages for them.
struct CodePageName {
    const char *name;
    UINT codePage;
};
constexpr CodePageName kCodePages[] = {
    {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253},
    {"windows-1254", 1254}, {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
    {"windows-1258", 1258}, {"windows-874", 874},   {"cp1250", 1250},       {"cp1251", 1251},
    {"cp1252", 1252},       {"x-cp1250", 1250},     {"x-cp1251", 1251},     {"koi8-r", 20866},
    {"koi8-u", 21866},      {"iso-8859-2", 28592},  {"iso-8859-3", 28593},  {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},  {"iso-8859-6", 28596},  {"iso-8859-7", 28597},  {"iso-8859-8", 28598},
    {"iso-8859-9", 28599},  {"iso-8859-13", 28603}, {"iso-8859-15", 28605}, {"ibm866", 866},
    {"cp866", 866},         {"866", 866},           {"ibm437", 437},        {"cp437", 437},
    {"cp850", 850},         {"x-mac-cyrillic", 10007}, {"us-ascii", 20127}, {"shift_jis", 932},
    {"gb2312", 936},        {"gbk", 936},           {"big5", 950},          {"euc-kr", 949},
};

} // namespace

std::optional<QString> decodeNamedEncoding(const QByteArray &name, const QByteArray &bytes)
{
    QStringDecoder decoder(name.constData());
    if (decoder.isValid())
        return QString(decoder.decode(bytes));
    // The table lookup ignores letter case and surrounding blanks, so " KOI8-R " finds "koi8-r".
    // Apart from that, the name must match exactly.
    const QByteArray lower = name.trimmed().toLower();
    for (const CodePageName &c : kCodePages) {
        if (lower != c.name)
            continue;
        // Zero input bytes would make the converter report failure, so empty input returns empty
        // text here.
        if (bytes.isEmpty())
            return QString();
        // The first call, given no buffer, measures how many UTF-16 units are needed. The second
        // call fills a string of exactly that length; wchar_t and QChar are both 16 bits on
        // Windows. A result of zero means the conversion failed.
        const int n = MultiByteToWideChar(c.codePage, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
        if (n <= 0)
            return std::nullopt;
        QString text(n, Qt::Uninitialized);
        MultiByteToWideChar(c.codePage, 0, bytes.constData(), int(bytes.size()), reinterpret_cast<wchar_t *>(text.data()), n);
        return text;
    }
    return std::nullopt;
}

} // namespace tramelo
