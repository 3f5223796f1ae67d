#pragma once

#include <QString>

namespace tramelo {

// The way and the user name of the last successful login, kept per user in
// the user's configuration folder ($XDG_CONFIG_HOME/tramelo/tramelo.conf) so
// that the login dialog opens as the trader left it. Passwords are never kept.
struct RememberedLogin {
    enum Way { None, Signature, IDCard, Password };
    Way way = None;      // None: nothing remembered, the dialog's defaults hold
    QString userName;    // of the last password login
};

RememberedLogin loadRememberedLogin();

// Records a successful login. The user name is kept only from a password
// login; other ways leave the one stored before.
void rememberLogin(RememberedLogin::Way way, const QString &userName = {});

} // namespace tramelo
