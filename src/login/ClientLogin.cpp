/*
 * Runs the modal login dialog through a process-wide LoginUi that the widget layer installs with
 * setLoginUi; without one, no dialog can be shown. ShowLoginDialog clears its out values, rejects
 * an empty login address or software identifier with a message box, and fills LoginDialogArgs,
 * adding the program's file version. It copies the results back only when the dialog reports
 * success. TClientLogin::Execute passes its published fields and its own result members to it, so
 * after a false return they read as empty and zero.
 */
#include "login/ClientLogin.h"

#include "login/LoginFormats.h"
#include "platform/MessageBox.h"
#include "platform/VersionInfo.h"

#include <QtGlobal>

#include <atomic>

namespace tramelo {

namespace {
// Atomic so that installing the pointer and reading it from different threads do not race; the
// object is only stored and read here, never deleted.
std::atomic<LoginUi *> g_loginUi{nullptr};
}

void setLoginUi(LoginUi *ui)
{
    g_loginUi = ui;
}

LoginUi *loginUi()
{
    return g_loginUi;
}

QString GetAppFileVersion()
{
    return VersionInfo::program().fileVersion;
}

bool ShowLoginDialog(const QString &caption, const QString &softwareID, const QString &loginURL, const QString &proxy,
                     const QString &proxyUserName, const QString &proxyPassword, QString &sessionKey, int &traderID,
                     int &firmID, int &role)
{
    sessionKey.clear();
    traderID = 0;
    firmID = 0;
    role = 0;
    // Only an empty text is missing; blanks go on to the dialog.
    if (loginURL.isEmpty()) {
        showMessageBox({QStringLiteral("Не задан путь подключения"), caption});
        return false;
    }
    // The address is checked first, so when both are empty only its message appears.
    if (softwareID.isEmpty()) {
        showMessageBox({QStringLiteral("Не задан идентификатор приложения"), caption});
        return false;
    }
    LoginUi *ui = loginUi();
    // With no installed dialog the caller gets a silent false: a warning goes to the log, but no
    // message box is shown.
    if (!ui) {
        qWarning("ShowLoginDialog: no login dialog is installed");
        return false;
    }
    LoginDialogArgs args;
    args.Caption = caption;
    args.SoftwareID = softwareID;
    args.Version = GetAppFileVersion();
    args.LoginURL = loginURL;
    args.Proxy = proxy;
    args.ProxyUserName = proxyUserName;
    args.ProxyPassword = proxyPassword;
    if (!ui->showLoginDialog(args))
        return false;
    sessionKey = args.SessionKey;
    traderID = args.TraderID;
    firmID = args.FirmID;
    role = args.Role;
    return true;
}

bool TClientLogin::Execute()
{
    m_sessionKey.clear();
    m_traderID = 0;
    m_firmID = 0;
    m_role = 0;
    return ShowLoginDialog(Caption, SoftwareID, LoginURL, Proxy, ProxyUserName, ProxyPassword, m_sessionKey,
                           m_traderID, m_firmID, m_role);
}

} // namespace tramelo
