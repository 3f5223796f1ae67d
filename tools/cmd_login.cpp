// tramelo-cli login: one password login through the login worker's own code
// path; prints the session key and identifiers.
#include "CliCommon.h"

#include "login/ClientLogin.h"
#include "login/ClientLoginThread.h"
#include "login/LoginFormats.h"
#include "platform/Errors.h"

#include <QTextStream>

#include <cstdio>

namespace tramelo::cli {

namespace {

const QString kSoftwareID = QStringLiteral("{E66B80C9-597A-4975-9304-270798C88D51}");

int runLogin(CliArgs &args)
{
    PasswordLoginInputs in;
    in.LoginURL = args.requireUrl();
    if (!args.take(QStringLiteral("--user"), &in.Login))
        throw UsageError(QStringLiteral("--user is required"));
    // A password on the command line shows in process lists; --password-stdin
    // reads it from the first line of standard input instead.
    const bool fromStdin = args.takeFlag(QStringLiteral("--password-stdin"));
    if (fromStdin) {
        QTextStream input(stdin);
        in.Password = input.readLine();
    } else if (!args.take(QStringLiteral("--password"), &in.Password)) {
        throw UsageError(QStringLiteral("--password or --password-stdin is required"));
    }
    in.SoftwareID = kSoftwareID;
    args.take(QStringLiteral("--software-id"), &in.SoftwareID);
    args.requireNoRest();
    in.Login = trimBlanks(in.Login);
    in.Version = GetAppFileVersion();
    in.Proxy = args.http.proxy;
    in.ProxyUserName = args.http.proxyUser;
    in.ProxyPassword = args.http.proxyPassword;

    int code = 0;
    try {
        const LoginResult r = TClienLoginThread::Login(in, &code);
        out(QStringLiteral("SessionKey=") + r.SessionKey);
        out(QStringLiteral("IDTrader=%1").arg(r.TraderID));
        out(QStringLiteral("IDFirm=%1").arg(r.FirmID));
        out(QStringLiteral("IDRole=%1").arg(r.Role));
        return 0;
    } catch (const std::exception &e) {
        // Worded as the login dialog shows it.
        err((code > 0 ? QStringLiteral("(%1) ").arg(code) : QString()) + errorText(e));
        return 1;
    }
}

const CliRegistrar registrar("login",
                             "login --url LOGIN_BASE --user NAME (--password TEXT | --password-stdin) "
                             "[--software-id GUID]",
                             runLogin);

} // namespace

} // namespace tramelo::cli
