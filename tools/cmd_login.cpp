// tramelo-cli login: one password login through the login worker's own code
// path; prints the session key and identifiers.
#include "CliCommon.h"
#include "CliContainers.h"

#include "login/ClientLogin.h"
#include "login/ClientLoginThread.h"
#include "login/ClientLoginThreadDS.h"
#include "login/ClientLoginThreadIDCard.h"
#include "signature/SimpleSignVerify.h"
#include "login/LoginFormats.h"
#include "platform/Errors.h"

#include <cstdio>
#include <functional>

namespace tramelo::cli {

namespace {

// The software identifier sent when --software-id is not given.
const QString kSoftwareID = QStringLiteral("{E66B80C9-597A-4975-9304-270798C88D51}");

// One KEY=VALUE line for each of the four results.
void printResult(const LoginResult &r)
{
    out(QStringLiteral("SessionKey=") + r.SessionKey);
    out(QStringLiteral("IDTrader=%1").arg(r.TraderID));
    out(QStringLiteral("IDFirm=%1").arg(r.FirmID));
    out(QStringLiteral("IDRole=%1").arg(r.Role));
}

// The inputs every way of logging in shares, from the command's options.
template <typename Inputs>
void setCommonInputs(Inputs &in, const CliArgs &args)
{
    // The version is the running application's file version, not an option.
    in.Version = GetAppFileVersion();
    in.Proxy = args.http.proxy;
    in.ProxyUserName = args.http.proxyUser;
    in.ProxyPassword = args.http.proxyPassword;
}

// Runs one login and prints its result, or its failure worded as the login
// dialog shows it.
int printLogin(const std::function<LoginResult(int *errorCode)> &login)
{
    // The code starts at 0 and is handed to the login, which may set it before throwing. Only a
    // positive code is shown, as a "(code) " prefix on the error text.
    int code = 0;
    try {
        printResult(login(&code));
        return 0;
    } catch (const std::exception &e) {
        err((code > 0 ? QStringLiteral("(%1) ").arg(code) : QString()) + errorText(e));
        return 1;
    }
}

// The signature worker's code path: the container is found by its list text,
// its name or its identifier among the containers the facade lists.
int runSignatureLogin(CliArgs &args, const QString &container)
{
    SignatureLoginInputs in;
    in.LoginURL = args.requireUrl();
    // The password is optional on this path, since takePassword's result is not checked.
    args.takePassword(&in.Password);
    TSimpleSignVerify signer;
    args.takePort(QStringLiteral("--crypto-port"), &signer.CryptoPort);
    args.take(QStringLiteral("--keystore"), &signer.KeyStorePath);
    in.SoftwareID = kSoftwareID;
    args.take(QStringLiteral("--software-id"), &in.SoftwareID);
    args.requireNoRest();
    setCommonInputs(in, args);

    TContainerList list;
    // Only containers listed with a certificate are searched.
    signer.GetContainerList(list, coListWithCert);
    in.ContainerInfo = findListedContainer(list, container);
    // An unknown container prints the message and returns 1 without any login attempt.
    if (!in.ContainerInfo) {
        err(QStringLiteral("Контейнер \"%1\" не найден").arg(container));
        return 1;
    }
    // The lambda captures in and signer by reference, which holds because printLogin runs it
    // before this function returns.
    return printLogin([&](int *code) { return TClienLoginThreadDS::Login(in, signer, code); });
}

// The ID-card worker's code path.
int runIDCardLogin(CliArgs &args)
{
    IDCardLoginInputs in;
    in.LoginURL = args.requireUrl();
    TSimpleSignVerify signer;
    // kIdCardReaderURL is the default, and --idcard-url replaces it.
    signer.IdCardReaderURL = kIdCardReaderURL;
    args.take(QStringLiteral("--idcard-url"), &signer.IdCardReaderURL);
    in.SoftwareID = kSoftwareID;
    args.take(QStringLiteral("--software-id"), &in.SoftwareID);
    args.requireNoRest();
    setCommonInputs(in, args);
    return printLogin([&](int *code) { return TClienLoginThreadIDCard::Login(in, signer, code); });
}

// Picks the way of logging in. --idcard is checked first, so with both options the ID-card path
// runs and --container is never taken. Without either, a user-and-password login is made.
int runLogin(CliArgs &args)
{
    if (args.takeFlag(QStringLiteral("--idcard")))
        return runIDCardLogin(args);
    QString container;
    if (args.take(QStringLiteral("--container"), &container))
        return runSignatureLogin(args, container);
    PasswordLoginInputs in;
    in.LoginURL = args.requireUrl();
    if (!args.take(QStringLiteral("--user"), &in.Login))
        throw UsageError(QStringLiteral("--user is required"));
    if (!args.takePassword(&in.Password))
        throw UsageError(QStringLiteral("--password or --password-stdin is required"));
    in.SoftwareID = kSoftwareID;
    args.take(QStringLiteral("--software-id"), &in.SoftwareID);
    args.requireNoRest();
    // The name is trimmed after all options are read and before it is sent.
    in.Login = trimBlanks(in.Login);
    setCommonInputs(in, args);
    return printLogin([&](int *code) { return TClienLoginThread::Login(in, code); });
}

const CliRegistrar registrar("login",
                             "login --url LOGIN_BASE --user NAME (--password TEXT | --password-stdin) "
                             "[--software-id GUID] | login --url LOGIN_BASE --container NAME [--password P | --password-stdin] "
                             "[--crypto-port N] [--keystore DIR] [--software-id GUID] | login --url LOGIN_BASE --idcard "
                             "[--idcard-url READER_URL] [--software-id GUID]",
                             runLogin);

} // namespace

} // namespace tramelo::cli
