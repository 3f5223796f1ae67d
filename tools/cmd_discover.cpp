// tramelo-cli discover: one path-discovery attempt against one address, by
// the same code the connection dialog's worker runs.
#include "CliCommon.h"

#include "discovery/Rovian.h"
#include "discovery/RovianDialogRules.h"
#include "discovery/RovianThread.h"

namespace tramelo::cli {

namespace {

// Runs one discovery attempt with the command's HTTP and proxy settings and prints the answered
// menu as Menu[i] lines. It then prints the chosen entry's paths, BasePath being the first. It
// returns 1 when the attempt fails or the choice is past the menu's end.
int runDiscover(CliArgs &args)
{
    const QString url = args.requireUrl();
    // Without the options, the software identifier is trameloSoftwareID() and the choice is 0.
    QString softwareId = trameloSoftwareID();
    QString menuId;
    QString choiceText = QStringLiteral("0");
    args.take(QStringLiteral("--software-id"), &softwareId);
    args.take(QStringLiteral("--menu-id"), &menuId);
    args.take(QStringLiteral("--choice"), &choiceText);
    bool ok = false;
    const int choice = choiceText.toInt(&ok);
    // Only the lower bound can be checked here. An index past the end is caught once the menu has
    // arrived.
    if (!ok || choice < 0)
        throw UsageError(QStringLiteral("--choice needs a menu index from 0, got '%1'").arg(choiceText));
    args.requireNoRest();

    TRovianThread attempt;
    attempt.dmRovianThread.HTTPRIO.http() = args.http;
    // Exactly one discovery address is tried.
    attempt.RovianURL = {url};
    attempt.Proxy = args.http.proxy;
    attempt.ProxyUserName = args.http.proxyUser;
    attempt.ProxyPassword = args.http.proxyPassword;
    attempt.SoftwareID = softwareId;
    attempt.MenuID = menuId;
    if (attempt.Run() != TRovianThread::Outcome::Succeeded) {
        // A refusal prints the service's reason as it is; a transport
        // failure carries its status as the connection dialog shows it.
        const QString message = attempt.FailedWith ? attempt.FailedWith->message() : QString();
        err(rovian::failureText(message, attempt.ErrorCode));
        return 1;
    }

    const QStringList entries = answerLines(attempt.Menu);
    for (int i = 0; i < entries.size(); ++i)
        out(QStringLiteral("Menu[%1]=%2").arg(i).arg(entries.at(i)));
    // The menu is printed before this check, so a wrong index still shows the valid ones.
    if (choice >= entries.size()) {
        err(QStringLiteral("the menu has no entry %1").arg(choice));
        return 1;
    }
    const RovianEntry entry = selectRovianEntry(entries, attempt.Paths, choice);
    out(QStringLiteral("BasePath=") + entry.Paths.first());
    for (int i = 0; i < entry.Paths.size(); ++i)
        out(QStringLiteral("Paths[%1]=%2").arg(i).arg(entry.Paths.at(i)));
    return 0;
}

const CliRegistrar registrar("discover",
                             "discover --url DISCOVERY_ADDRESS [--software-id ID] [--menu-id ID] [--choice N]",
                             runDiscover);

} // namespace

} // namespace tramelo::cli
