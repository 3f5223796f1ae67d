#pragma once

#include <QString>

namespace tramelo {

// Which of the callers' wordings to use: path discovery knows a reset
// connection; login and the notice board do not; the update check uses other
// words for 400 and 502 and knows no reset either.
enum class HttpErrorVariant { Discovery, Login, Update };

// The text shown for a transport failure with the given HTTP status (0 when no
// answer came) and the transport's own message.
QString HttpErrorText(int status, const QString &transportMessage, HttpErrorVariant variant);

} // namespace tramelo
