#include "platform/AnsiCodePage.h"

#include <QList>

#include <windows.h>

namespace tramelo {

namespace {

constexpr UINT kCodePage = 1251;

} // namespace

QByteArray toAnsi(const QString &text)
{
    // One "?" per character the code page cannot hold, as the POSIX half
    // gives: characters beyond the BMP (two UTF-16 units) are replaced before
    // the conversion, which would otherwise write one per unit.
    QString units;
    units.reserve(text.size());
    for (const uint c : text.toUcs4())
        units.append(c > 0xFFFF ? QChar(u'?') : QChar(char16_t(c)));
    if (units.isEmpty())
        return {};
    const auto *src = reinterpret_cast<const wchar_t *>(units.utf16());
    const int srcLen = int(units.size());
    // No best-fit mapping ("ā" to "a" and the like): what the code page
    // cannot hold becomes "?".
    const DWORD flags = WC_NO_BEST_FIT_CHARS;
    const int n = WideCharToMultiByte(kCodePage, flags, src, srcLen, nullptr, 0, "?", nullptr);
    if (n <= 0)
        return {};
    QByteArray out(n, Qt::Uninitialized);
    WideCharToMultiByte(kCodePage, flags, src, srcLen, out.data(), n, "?", nullptr);
    return out;
}

QString fromAnsi(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    const int n = MultiByteToWideChar(kCodePage, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (n <= 0)
        return {};
    QString out(n, Qt::Uninitialized);
    MultiByteToWideChar(kCodePage, 0, bytes.constData(), int(bytes.size()), reinterpret_cast<wchar_t *>(out.data()), n);
    // The code page leaves 0x98 undefined; Windows passes it through as
    // U+0098, the POSIX half as "?". Both halves give "?".
    if (bytes.contains('\x98'))
        out.replace(QChar(0x98), QChar(u'?'));
    return out;
}

QString throughAnsi(const QString &text)
{
    return fromAnsi(toAnsi(text));
}

} // namespace tramelo
