#pragma once

#include "support/ExchangeProcess.h"

#include <QString>

namespace tramelo::test {

// A session key of the exchange for one of the seeded logins ("demo",
// "broker"; the password is the login), obtained by a password login at the
// exchange's login service. Raises std::runtime_error when the login fails.
QString sessionKeyFor(ExchangeProcess &exchange, const QString &login);

} // namespace tramelo::test
