// tramelo-cli check-version: the update check's call, by the same code the
// update splash's worker runs.
#include "CliCommon.h"

#include "discovery/Rovian.h"
#include "platform/VersionInfo.h"
#include "update/UpdateThread.h"

namespace tramelo::cli {

namespace {

int runCheckVersion(CliArgs &args)
{
    UpdateCheckInputs in;
    in.url = args.requireUrl();
    in.softwareId = trameloSoftwareID();
    in.version = VersionInfo::program().fileVersion;
    args.take(QStringLiteral("--software-id"), &in.softwareId);
    args.take(QStringLiteral("--version"), &in.version);
    args.requireNoRest();
    in.proxy = args.http.proxy;
    in.proxyUserName = args.http.proxyUser;
    in.proxyPassword = args.http.proxyPassword;

    SoapClient client;
    client.http() = args.http;
    // Failures (worded as the splash shows them) reach the frame, which
    // prints them on stderr and exits with 1.
    const UpdateCheckAnswer answer = checkVersionNew(client, in);
    out(QStringLiteral("Code=%1").arg(answer.errCode));
    out(QStringLiteral("Message=") + answer.errMsg);
    return 0;
}

const CliRegistrar registrar("check-version",
                             "check-version --url UPDATE_BASE [--software-id ID] [--version V]   "
                             "(Code: 0 accepted, 1 refused, 2 outdated)",
                             runCheckVersion);

} // namespace

} // namespace tramelo::cli
