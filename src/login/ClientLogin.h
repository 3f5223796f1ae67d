#pragma once

#include <QString>

namespace tramelo {

// What the login dialog is given and what it gives back.
struct LoginDialogArgs {
    QString Caption;
    QString SoftwareID;
    QString Version;
    QString LoginURL;
    QString Proxy;
    QString ProxyUserName;
    QString ProxyPassword;
    // Out, set when the dialog closes after a successful login.
    QString SessionKey;
    int TraderID = 0;
    int FirmID = 0;
    int Role = 0;
};

// The login dialog as the core sees it; the widget library installs the
// implementation (installLoginUi() in login/gui/ClientLoginForm.h).
class LoginUi {
public:
    virtual ~LoginUi() = default;
    // Shows the modal dialog; true when the user logged in.
    virtual bool showLoginDialog(LoginDialogArgs &args) = 0;
};
void setLoginUi(LoginUi *ui); // process-wide; nullptr = none
LoginUi *loginUi();

// The file version of the running program ("1.0.22.2"); empty without
// version information.
QString GetAppFileVersion();

// Checks the inputs (a message box with the caption as title for a missing
// login address or software identifier), then shows the login dialog. Out
// values are cleared first and set only after a successful login.
bool ShowLoginDialog(const QString &caption, const QString &softwareID, const QString &loginURL, const QString &proxy,
                     const QString &proxyUserName, const QString &proxyPassword, QString &sessionKey, int &traderID,
                     int &firmID, int &role);

// The main window's entry to the login service. Set the published values,
// call Execute() on the user-interface thread, then read the results.
class TClientLogin {
public:
    // Published; empty by default.
    QString Caption;
    QString SoftwareID;
    QString LoginURL; // base address of the login service
    QString Proxy;    // "host:port"; empty = the system's proxy
    QString ProxyUserName;
    QString ProxyPassword;

    // Clears the results and runs the login dialog; true when logged in.
    bool Execute();

    const QString &SessionKey() const { return m_sessionKey; }
    int TraderID() const { return m_traderID; }
    int FirmID() const { return m_firmID; }
    int Role() const { return m_role; }

private:
    QString m_sessionKey;
    int m_traderID = 0;
    int m_firmID = 0;
    int m_role = 0;
};

} // namespace tramelo
