#pragma once

#include "platform/SoapClient.h"
#include "update/UpdateThread.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tramelo {

enum class TLanguage { en, ru };

// The windows of the version check, installed by the GUI library
// (installUpdateUi in update/gui/FormSplashMebrun.h).
class UpdateUi {
public:
    virtual ~UpdateUi() = default;
    // Shows the splash modally while a TUpdateThread runs the check with these
    // inputs and returns what the splash received: the service's code and
    // text, or code 1 and the failure's message.
    virtual UpdateCheckAnswer runCheckSplash(const UpdateCheckInputs &inputs) = 0;
};
void setUpdateUi(UpdateUi *ui); // process-wide; nullptr = none
UpdateUi *updateUi();

// What the updater is started with, field by field.
struct UpdaterCall {
    QString moduleName;
    QString curVersion;
    QString actVersion;
    QString proxyServer; // "host:port"
    QString proxyUser;
    QString proxyPass;
    QString initialDir;  // the program's folder with its trailing "/"
    QString downloadUrl;
    TLanguage language = TLanguage::en;
};

// The updater's ten arguments in their fixed order: module name, current
// version, actual version, proxy host, proxy port, proxy user, proxy password,
// program folder, download address, language. Each field is one element of
// the argument vector, so the quotes that group fields on a command line are
// not part of any element; an empty proxy host, user or password is sent as a
// single blank (what the quoted blank placeholder reads as).
QStringList updaterArguments(const UpdaterCall &call);

// Checks the program's version with the update service before login and, when
// it is outdated and the user agrees, starts the updater. Also owns where the
// program keeps its per-user files. Used on the user-interface thread.
class TUpdateComp {
public:
    TUpdateComp();
    ~TUpdateComp();
    TUpdateComp(const TUpdateComp &) = delete;
    TUpdateComp &operator=(const TUpdateComp &) = delete;

    QString SoftwareID() const { return FSoftwareID; }
    void setSoftwareID(const QString &v) { FSoftwareID = v; }
    // "host:port"; empty means the environment's proxy.
    QString ProxyServer() const { return FProxyServer; }
    void setProxyServer(const QString &v) { FProxyServer = v; }
    QString ProxyUser() const { return FProxyUser; }
    void setProxyUser(const QString &v) { FProxyUser = v; }
    QString ProxyPass() const { return FProxyPass; }
    void setProxyPass(const QString &v) { FProxyPass = v; }
    // Base address of the update service.
    QString ServerPath() const { return FServerPath; }
    void setServerPath(const QString &v) { FServerPath = v; }
    TLanguage Language() const { return FLanguage; }
    void setLanguage(TLanguage v) { FLanguage = v; }

    // 0: the version is accepted, go on; 1: the updater was started; 2: the
    // check failed, the user declined the update or the updater is missing.
    // Raises the download-address failure to the caller. Shows its own boxes.
    int Execute();

    // Creates the per-user folder and copies the updater shipped beside the
    // program into it; failures are ignored. strAppPath: the program file.
    void PrepareFiles(const QString &strAppPath);
    // Full name of the settings file; empty without a program path.
    QString GetIniPath(const QString &strAppPath) const;
    // True when "<program name>.loc" lies beside the program: such a
    // workstation keeps its files beside the program.
    bool IsZARNTrader(const QString &strAppPath) const;
    // The user's roaming application-data folder (the XDG data home on Linux,
    // %APPDATA% on Windows) and documents folder.
    static QString GetUserAppDir();
    static QString GetUserDocDir();
    // GetUserAppDir + "/ZARN/" + the program file's name without extension.
    static QString perUserFolder(const QString &strAppPath);

    // The updater's file in the per-user folder of the given module.
    static QString updaterPath(const QString &moduleName);
    // File name of the updater shipped beside the program, and of its copy.
    static const QString kShippedUpdater; // "_Mebrun" ("_Mebrun.exe" on Windows)
    static const QString kUpdater;        // "Mebrun" ("Mebrun.exe" on Windows)

private:
    int fail(const QString &text, bool errorIcon);

    QString FSoftwareID;
    QString FProxyServer;
    QString FProxyUser;
    QString FProxyPass;
    QString FServerPath;
    TLanguage FLanguage = TLanguage::en;

    QString FModuleName;
    QString FCurVersion;
    QString FActVersion;
    QString FInitialDir;
    QString FDownloadURL;
    // The user-interface thread's own client; made anew after a failed check.
    std::unique_ptr<SoapClient> FDMUpdate;
};

} // namespace tramelo
