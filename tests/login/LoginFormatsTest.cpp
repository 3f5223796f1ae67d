/*
 * Checks the login formats against fixed strings: how PasswordHash trims and encodes before
 * hashing, and how SignedTempKey joins the provider type, "!!!" and the signature, which a byte
 * signature gets as Base64 while a text signature is used unchanged.
 */
#include "login/LoginFormats.h"

#include <gtest/gtest.h>

using namespace tramelo;

TEST(PasswordHash, IsTheUpperCaseMd5OfTheTrimmedWindows1251Bytes)
{
    const struct {
        const char *password;
        const char *hash;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"demo", "FE01CE2A7FBAC8FAFAED7C982A04E229"},
        {" \t demo\r\n\x01", "FE01CE2A7FBAC8FAFAED7C982A04E229"},
        {"  \t\n", "D41D8CD98F00B204E9800998ECF8427E"},
        {"de mo", "89ECFFB4A253DDD905A3495F999918D9"},
        {"пароль", "749789E4982B0C563F6729AAC100A614"},
        {"Пароль ёЁ", "405DD0B4087CC252F77EFE2C657A0B21"},
    };
    // Surrounding blanks, a trailing CR LF and the \x01 byte all give the same hash as the bare
    // word, while an inner blank changes it. Blank-only and empty passwords hash alike.
    for (const auto &c : cases)
        EXPECT_EQ(PasswordHash(QString::fromUtf8(c.password)), QLatin1String(c.hash)) << c.password;
}

TEST(SignedTempKey, PutsTheProviderTypeBeforeTheSignatureText)
{
    const QByteArray signature("\x00\x01\x02\xFA\xFB\xFC\xFD\xFE\xFF", 9);
    EXPECT_EQ(SignedTempKey(7, signature), QStringLiteral("7!!!AAEC+vv8/f7/"));
    // With an empty signature, only the type and the separator remain.
    EXPECT_EQ(SignedTempKey(99999, QByteArray()), QStringLiteral("99999!!!"));
    // The card's signature is Base64 already and is not encoded again.
    EXPECT_EQ(SignedTempKey(424, QStringLiteral("MIIB+g==")), QStringLiteral("424!!!MIIB+g=="));
}
