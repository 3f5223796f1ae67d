// tramelo-cli notices: the notice board's fetch, by the same code the notice
// board's worker runs.
#include "CliCommon.h"

#include "discovery/Rovian.h"
#include "notices/MessageBoardThread.h"

namespace tramelo::cli {

namespace {

int runNotices(CliArgs &args)
{
    NoticeRequest in;
    in.url = args.requireUrl();
    in.softwareId = trameloSoftwareID();
    args.take(QStringLiteral("--software-id"), &in.softwareId);
    args.requireNoRest();
    in.proxy = args.http.proxy;
    in.proxyUserName = args.http.proxyUser;
    in.proxyPassword = args.http.proxyPassword;

    SoapClient client;
    client.http() = args.http;
    try {
        // One notice per line, as the service sent them (after the 8-bit code page).
        const QString notices = fetchNotices(client, in);
        if (!notices.trimmed().isEmpty())
            out(notices);
        return 0;
    } catch (const NoticeFetchError &e) {
        err(noticeErrorText(e.message(), e.code()));
        return 1;
    }
}

const CliRegistrar registrar("notices", "notices --url NOTICE_BASE [--software-id ID]", runNotices);

} // namespace

} // namespace tramelo::cli
