#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tramelo {

// Text in an encoding named as XML declarations and HTTP headers name them
// ("windows-1251", "koi8-r", "iso-8859-5"); nothing when this platform cannot
// decode it. Qt's own converters on Linux (ICU); on Windows, whose Qt has
// only the Unicode ones and Latin-1, the system's code pages.
std::optional<QString> decodeNamedEncoding(const QByteArray &name, const QByteArray &bytes);

} // namespace tramelo
