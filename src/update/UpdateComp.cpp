/*
 * Checks the program's version with the update service and, when it is outdated and the user
 * agrees, starts a separate updater with positional arguments; it also decides where the per-user
 * files lie. Execute reads the program's version information and checks the required settings. It
 * then runs the check either through the process-wide UpdateUi splash or directly, and on code 2
 * asks the user, fetches the download address and launches the updater from the per-user folder.
 * PrepareFiles copies the updater there beforehand. A "<name>.loc" file beside the program keeps
 * both the settings and the copy beside it.
 */
#include "update/UpdateComp.h"

#include "platform/MessageBox.h"
#include "platform/UserFolders.h"
#include "platform/VersionInfo.h"
#include "update/UpdateSrvIntf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <filesystem>
#include <system_error>

namespace tramelo {

namespace {

// Set by setUpdateUi; while it is null, Execute runs the check itself without windows.
UpdateUi *g_ui = nullptr;

const QString kBlank = QStringLiteral(" ");

QString orBlank(const QString &v)
{
    return v.isEmpty() ? kBlank : v;
}

// The folder part and the name without its last extension.
QString withExtension(const QString &path, const QString &ext)
{
    // completeBaseName drops only the last extension: "/opt/app/Trader.bin.exe" with ".loc" gives
    // "/opt/app/Trader.bin.loc", and a bare "Trader.exe" gives "./Trader.loc".
    const QFileInfo fi(path);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + ext;
}

} // namespace

void setUpdateUi(UpdateUi *ui)
{
    g_ui = ui;
}

UpdateUi *updateUi()
{
    return g_ui;
}

QStringList updaterArguments(const UpdaterCall &call)
{
    // The proxy splits at its first colon; without a colon there is no host.
    QString host;
    int port = 0;
    // Examples: "host:8080" gives host "host" and port 8080; "host" gives a blank host and port
    // "0"; "host:abc" gives host "host" and port 0.
    const qsizetype colon = call.proxyServer.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = call.proxyServer.left(colon);
        bool ok = false;
        port = call.proxyServer.mid(colon + 1).toInt(&ok);
        if (!ok)
            port = 0;
    }
    // The updater reads its arguments by position, so this order must not change.
    return {call.moduleName,
            call.curVersion,
            call.actVersion,
            orBlank(host),
            QString::number(port),
            orBlank(call.proxyUser),
            orBlank(call.proxyPass),
            call.initialDir,
            call.downloadUrl,
            call.language == TLanguage::ru ? QStringLiteral("ru") : QStringLiteral("en")};
}

const QString TUpdateComp::kShippedUpdater = UserFolders::executableName(QStringLiteral("_Mebrun"));
const QString TUpdateComp::kUpdater = UserFolders::executableName(QStringLiteral("Mebrun"));

TUpdateComp::TUpdateComp() = default;
TUpdateComp::~TUpdateComp() = default;

QString TUpdateComp::GetUserAppDir()
{
    return UserFolders::roamingAppData();
}

QString TUpdateComp::GetUserDocDir()
{
    return UserFolders::documents();
}

QString TUpdateComp::perUserFolder(const QString &strAppPath)
{
    // For example, "/opt/app/Trader.exe" gives "<app data>/ZARN/Trader".
    return GetUserAppDir() + QStringLiteral("/ZARN/") + QFileInfo(strAppPath).completeBaseName();
}

QString TUpdateComp::updaterPath(const QString &moduleName)
{
    // Keyed by the module's internal name, whereas PrepareFiles copies into the folder named after
    // the program file.
    return GetUserAppDir() + QStringLiteral("/ZARN/") + moduleName + QLatin1Char('/') + kUpdater;
}

bool TUpdateComp::IsZARNTrader(const QString &strAppPath) const
{
    if (strAppPath.isEmpty())
        return false;
    const QFileInfo marker(withExtension(strAppPath, QStringLiteral(".loc")));
    // A folder with the marker's name does not count.
    return marker.exists() && !marker.isDir();
}

QString TUpdateComp::GetIniPath(const QString &strAppPath) const
{
    if (strAppPath.isEmpty())
        return {};
    // The marker wins; otherwise the settings lie in the per-user folder, and there is no path at
    // all when the user's application-data folder is unknown.
    if (IsZARNTrader(strAppPath))
        return withExtension(strAppPath, QStringLiteral(".ini"));
    if (GetUserAppDir().isEmpty())
        return {};
    return perUserFolder(strAppPath) + QLatin1Char('/') + QFileInfo(strAppPath).completeBaseName()
        + QStringLiteral(".ini");
}

void TUpdateComp::PrepareFiles(const QString &strAppPath)
{
    // Marker workstations run the updater beside the program, so nothing is copied.
    if (strAppPath.isEmpty() || IsZARNTrader(strAppPath) || GetUserAppDir().isEmpty())
        return;
    const QString folder = perUserFolder(strAppPath);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return;
    const QString source = QFileInfo(strAppPath).path() + QLatin1Char('/') + kShippedUpdater;
    if (!QFileInfo(source).isFile())
        return;
    // Copied under a temporary name and renamed over the old copy: a running
    // old copy can still be replaced, and a half-written one never replaces it.
    namespace fs = std::filesystem;
    const auto native = UserFolders::fsPath;
    const fs::path target = native(folder + QLatin1Char('/') + kUpdater);
    const fs::path partial = native(folder + QLatin1Char('/') + kUpdater + QStringLiteral(".part"));
    std::error_code ec;
    // The error_code overloads throw nothing; after any failure the partial copy is removed and
    // the failure is dropped.
    fs::copy_file(native(source), partial, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(partial, target, ec);
    if (ec)
        fs::remove(partial, ec);
}

int TUpdateComp::fail(const QString &text, bool errorIcon)
{
    MessageBoxRequest box;
    box.text = text;
    box.caption = FModuleName;
    box.icon = errorIcon ? MsgIcon::Error : MsgIcon::None;
    box.systemModal = true;
    showMessageBox(box);
    // Always 2, so that Execute can return fail(...) directly as its result.
    return 2;
}

int TUpdateComp::Execute()
{
    const VersionInfo &info = VersionInfo::program();
    FCurVersion = info.fileVersion;
    FModuleName = info.internalName;
    // Stays empty when there is no application object, and the required-settings check below then
    // stops with a message.
    FInitialDir.clear();
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        if (!dir.isEmpty())
            FInitialDir = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    }

    // Checked in this order, and only the first empty one is reported; SoftwareID and ServerPath
    // must be set by the caller before Execute.
    const std::pair<const QString *, const char *> required[] = {
        {&FModuleName, "InternalName"}, {&FCurVersion, "CurVersion"}, {&FSoftwareID, "SoftwareID"},
        {&FInitialDir, "InitialDir"},   {&FServerPath, "ServerPath"},
    };
    for (const auto &[value, name] : required) {
        if (value->isEmpty())
            return fail(QStringLiteral("Не задан параметр \"%1\"").arg(QLatin1String(name)), false);
    }

    UpdateCheckAnswer answer;
    try {
        // Kept across calls and made anew only after a failure has reset it.
        if (!FDMUpdate)
            FDMUpdate = std::make_unique<SoapClient>();
        FDMUpdate->setProxy(FProxyServer, FProxyUser, FProxyPass);
        IUpdateSrv::configure(*FDMUpdate, FServerPath);

        const UpdateCheckInputs inputs{FSoftwareID, FCurVersion, FServerPath, FProxyServer, FProxyUser, FProxyPass};
        if (UpdateUi *ui = updateUi()) {
            answer = ui->runCheckSplash(inputs);
        } else {
            // Without windows the check runs here, with the splash's rules.
            try {
                SoapClient client;
                answer = checkVersionNew(client, inputs);
            } catch (const Error &e) {
                // A failure becomes code 1 with its message, which is what the splash reports.
                answer = {e.message(), 1};
            }
        }
        // On code 2 this is the actual version passed to the updater; on code 1 it is the failure
        // text shown below.
        FActVersion = answer.errMsg;
    } catch (const std::exception &e) {
        // Error's own message is preferred over what().
        const Error *err = dynamic_cast<const Error *>(&e);
        FDMUpdate.reset();
        return fail(QStringLiteral("В процессе проверки версии произошла ошибка: ")
                        + (err ? err->message() : QString::fromUtf8(e.what())),
                    false);
    }

    if (answer.errCode == 2) {
        MessageBoxRequest question;
        question.text = QStringLiteral("Версия программы устарела. Обновить программу?");
        question.caption = FModuleName;
        question.icon = MsgIcon::Question;
        question.buttons = MsgButtons::YesNo;
        question.systemModal = true;
        if (showMessageBox(question) != MsgResult::Yes)
            return 2;

        QString errMsg;
        int errCode = 0;
        FDownloadURL = IUpdateSrv(*FDMUpdate).GetDownloadLinkNew(FSoftwareID, errMsg, errCode);
        // Thrown out of Execute to its caller, not shown here.
        if (errCode != 0)
            throw Error(errMsg);

        const QString updater = updaterPath(FModuleName);
        if (!QFileInfo(updater).isFile())
            return fail(QStringLiteral("Невозможно найти файл: ") + updater, true);
        const QStringList args = updaterArguments(
            {FModuleName, FCurVersion, FActVersion, FProxyServer, FProxyUser, FProxyPass, FInitialDir, FDownloadURL,
             FLanguage});
        // Started from an argument vector, never through a shell; the updater
        // checks what it downloads.
        if (!QProcess::startDetached(updater, args))
            return fail(QStringLiteral("Невозможно запустить файл: ") + updater, true);
        // The caller should stop, since the updater will replace the program.
        return 1;
    }
    // Code 1 shows the service's text; any other code is taken as acceptance and gives 0.
    if (answer.errCode == 1)
        return fail(FActVersion, true);
    return 0;
}

} // namespace tramelo
