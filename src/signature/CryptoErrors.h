#pragma once

#include "platform/Errors.h"

#include <QString>

namespace tramelo {

// A failed call of the key store (the stand-in for the system's cryptography
// interface): the Russian description of the code, the code and its
// symbolic name.
class ECryptoError : public Error {
public:
    explicit ECryptoError(int code);
    int ErrorCode() const { return m_code; }
    const QString &ErrorMessage() const { return m_name; }

    // Symbolic name and description of a code; outside the table both are
    // the system's generic text for the code.
    static QString NameOf(int code);
    static QString DescriptionOf(int code);

private:
    int m_code;
    QString m_name;
};

// The standard values of the codes the key store raises.
namespace CryptoCode {
constexpr int NTE_BAD_SIGNATURE = int(0x80090006u);
constexpr int NTE_NO_KEY = int(0x8009000Du);
constexpr int NTE_PERM = int(0x80090010u);
constexpr int NTE_BAD_KEYSET = int(0x80090016u);
constexpr int CRYPT_E_NOT_FOUND = int(0x80092004u);
constexpr int CRYPT_E_BAD_ENCODE = int(0x80092002u);
} // namespace CryptoCode

} // namespace tramelo
