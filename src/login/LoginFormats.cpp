/*
 * Builds the two credential strings the login service takes in place of secrets: the password's
 * MD5 digest written as upper-case hexadecimal, and a signed one-time key that carries the signing
 * provider's type as a decimal prefix before the signature text.
 */
#include "login/LoginFormats.h"

#include "platform/AnsiCodePage.h"
#include "platform/Errors.h"

#include <openssl/evp.h>

namespace tramelo {

QString PasswordHash(const QString &password)
{
    // Blanks are trimmed before the conversion, so surrounding blanks typed by the user do not
    // change the digest.
    const QByteArray bytes = toAnsi(trimBlanks(password));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest reports success with 1; any other result raises Error, so a partial digest is
    // never returned.
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_md5(), nullptr) != 1)
        throw Error(QStringLiteral("Не удалось вычислить хеш пароля"));
    // MD5 yields 16 bytes, which hex encoding turns into 32 characters, upper-cased to match what
    // the service expects.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex().toUpper());
}

QString SignedTempKey(int providerType, const QByteArray &signature)
{
    // The signature bytes are Base64-encoded first, then joined exactly like the text form.
    return SignedTempKey(providerType, QString::fromLatin1(signature.toBase64()));
}

QString SignedTempKey(int providerType, const QString &signatureText)
{
    // For example, provider type 24 with signature text "abc" gives "24!!!abc".
    return QString::number(providerType) + QStringLiteral("!!!") + signatureText;
}

} // namespace tramelo
