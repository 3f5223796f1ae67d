// The error table of the key store's failures.
#include "signature/CryptoErrors.h"

#include <gtest/gtest.h>

#include <set>

using namespace tramelo;

// Checks seven codes row by row, then that every code in the listed ranges maps to a distinct name
// of its own and a non-empty description, and that a code outside the ranges falls back to a
// generic text.
TEST(CryptoErrors, GivenRowsAndTheTableAsAWhole)
{
    // Codes are held unsigned so that literals above 0x7FFFFFFF fit; each one is cast to int when
    // it is passed in.
    const struct {
        quint32 code;
        const char *name;
        const char *text;
    } rows[] = {
        {0x80090006, "NTE_BAD_SIGNATURE", "Подпись не верна."},
        {0x80090016, "NTE_BAD_KEYSET", "Ключевой набор не существует"},
        {0x80090019, "NTE_KEYSET_NOT_DEF", "ключевой набор не определен."},
        {0x80092010, "CRYPT_E_REVOKED", "Сертификат или подпись была отозвана"},
        {0x80093000, "CRYPT_E_OSS_ERROR", "OSS Certificate encode/decode error code base. See asn1code.h."},
        {0x8010002E, "SCARD_E_NO_READERS_AVAILABLE", "Считыватель смарт-карт не найден."},
        {0x8010006E, "SCARD_W_CANCELLED_BY_USER", "Операция отменена пользователем."},
    };
    for (const auto &r : rows) {
        // int(r.code) wraps to a negative value because the top bit is set, so ErrorCode() must
        // hand back that same signed number.
        const ECryptoError e{int(r.code)};
        EXPECT_EQ(e.ErrorCode(), int(r.code));
        EXPECT_EQ(e.ErrorMessage(), QString::fromLatin1(r.name));
        EXPECT_EQ(e.message(), QString::fromUtf8(r.text));
    }
    // Every code of the seven ranges has a row of its own name.
    const std::pair<quint32, quint32> ranges[] = {{0x80090001, 0x80090021}, {0x80091001, 0x80091011},
                                                  {0x80092001, 0x80092014}, {0x80092020, 0x8009202B},
                                                  {0x80093000, 0x80093000}, {0x80100001, 0x80100031},
                                                  {0x80100065, 0x8010006F}};
    std::set<QString> names;
    int count = 0;
    for (const auto &[from, to] : ranges) {
        // The comma operator bumps count once per code visited; the test c <= to keeps a
        // single-code range such as 0x80093000 in the walk.
        for (quint32 c = from; c <= to; ++c, ++count) {
            const QString name = ECryptoError::NameOf(int(c));
            EXPECT_FALSE(name.startsWith(QStringLiteral("System Error"))) << std::hex << c;
            EXPECT_FALSE(ECryptoError::DescriptionOf(int(c)).isEmpty());
            names.insert(name);
        }
    }
    // The seven ranges hold 33 + 17 + 20 + 12 + 1 + 49 + 11 = 143 codes; a set of 143 names proves
    // that no two codes share a name.
    EXPECT_EQ(count, 143);
    EXPECT_EQ(names.size(), 143u);
    // 0x80090022 is one past the first range; as a signed int it reads 2148073506 - 4294967296 =
    // -2146893790, the number the fallback text prints.
    EXPECT_EQ(ECryptoError(int(0x80090022u)).message(), QStringLiteral("System Error.  Code: -2146893790.\r\n"));
}
