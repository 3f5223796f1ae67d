/*
 * Logs one seeded user in at a test exchange with the login as password and returns the session
 * key, rethrowing any failure as std::runtime_error that names the login.
 */
#include "support/Session.h"

#include "login/ClientLoginThread.h"
#include "login/ClientLogin.h"

#include <stdexcept>

namespace tramelo::test {

QString sessionKeyFor(ExchangeProcess &exchange, const QString &login)
{
    PasswordLoginInputs in;
    in.Login = login;
    in.Password = login;
    in.SoftwareID = QStringLiteral("{E66B80C9-597A-4975-9304-270798C88D51}");
    in.Version = GetAppFileVersion();
    in.LoginURL = exchange.baseUrl();
    int code = 0;
    try {
        return TClienLoginThread::Login(in, &code).SessionKey;
    } catch (const std::exception &e) {
        // The login's name is added so a failing test shows which user could not log in.
        throw std::runtime_error("login of " + login.toStdString() + " failed: " + e.what());
    }
}

} // namespace tramelo::test
