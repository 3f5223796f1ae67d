#pragma once

#include <QByteArray>
#include <QString>

namespace tramelo {

// The system's 8-bit code page of the Russian locale the program runs in,
// Windows-1251. Characters it cannot hold become "?", as the platform's
// conversion does.
QByteArray toAnsi(const QString &text);
QString fromAnsi(const QByteArray &bytes);
// A round trip through the code page: what survives it.
QString throughAnsi(const QString &text);

} // namespace tramelo
