#pragma once

#include "platform/FormatSettings.h"

#include <QByteArray>
#include <QString>

namespace tramelo {

// The value the login service expects in place of the password: the trimmed
// password in the Windows-1251 code page, its MD5 digest as 32 upper-case
// hexadecimal digits.
QString PasswordHash(const QString &password);

// The signed one-time key: the signing key's provider type in decimal, "!!!",
// then the signature text. A container's signature comes as bytes and is
// written in Base64 (MIME alphabet, no line breaks); the ID card's signature
// already is text and is taken as it comes.
QString SignedTempKey(int providerType, const QByteArray &signature);
QString SignedTempKey(int providerType, const QString &signatureText);

} // namespace tramelo
