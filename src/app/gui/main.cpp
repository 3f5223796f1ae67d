/*
 * Starts the program. It answers --help and --version without a display, then builds the guarded
 * application, reads the options and installs translations and the windows of the access
 * components. It then creates the data module and the main window and runs the event loop. The
 * screenshot options hook into the shown window before the loop starts. The data module and the
 * window live in an inner block, so every worker is waited for before either is destroyed.
 */
#include "app/StartUp.h"
#include "app/gui/GuardedApplication.h"
#include "app/gui/ScreenshotSignal.h"
#include "app/gui/main_Form.h"
#include "discovery/gui/RovianDialogs.h"
#include "login/ClientLoginThreadDS.h"
#include "login/gui/ClientLoginForm.h"
#include "notices/gui/MessageBoardForm.h"
#include "platform/Worker.h"
#include "platform/gui/WidgetMessageBoxes.h"
#include "platform/gui/KeyStorePrompt.h"
#include "remote/data_Unit.h"
#include "update/gui/FormSplashMebrun.h"

#include <QCommandLineParser>
#include <QIcon>

#include <cstdio>

using namespace tramelo;

// The program's options; the application's name and version come with them.
static void describeOptions(QCommandLineParser &options)
{
    // Set here, so the bare core application and the full one report the same name and version.
    QCoreApplication::setApplicationName(QStringLiteral("Tramelo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TRAMELO_FILE_VERSION));
    options.setApplicationDescription(QStringLiteral("Tramelo: bids for the exchange's trading sessions."));
    options.addHelpOption();
    options.addVersionOption();
    options.addOption({QStringLiteral("screenshot"), QStringLiteral("Saves the main window as a PNG file and exits."),
                       QStringLiteral("PATH")});
    options.addOption({QStringLiteral("screenshot-on-signal"),
                       QStringLiteral("Saves the main window as a PNG file and exits when the process receives %1.")
                           .arg(screenshotSignalName()),
                       QStringLiteral("PATH")});
}

int main(int argc, char **argv)
{
    initialiseProcess();

    // --help and --version print and exit before anything needs a display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "--help-all" || arg == "--version" || arg == "-v") {
            // A QCoreApplication needs no display. process() prints the help or the version and
            // ends the process, so the loop never goes on.
            QCoreApplication core(argc, argv);
            QCommandLineParser options;
            describeOptions(options);
            options.process(core); // exits
        }
    }

    GuardedApplication app(argc, argv);
    QCommandLineParser options;
    describeOptions(options);
    options.process(app);
    QGuiApplication::setDesktopFileName(QStringLiteral("tramelo"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tramelo-128.png")));
    if (!installQtTranslations())
        std::fprintf(stderr, "tramelo: Qt's Russian translations (qtbase_ru.qm) are not installed\n");

    // The windows of the access components.
    installWidgetMessageBoxes();
    installRovianUi();
    installUpdateUi();
    installLoginUi();
    // Static, so the factory outlives the block that holds the window and every login started from
    // it.
    static SignatureLoginWorkerFactory signatureLogins;
    setLoginWorkerFactory(&signatureLogins);
    installKeyStorePasswordPrompt();
    installMessageBoardUi();

    int rc = 0;
    {
        Tdata_Mod data_Mod;
        Tmain_Form main_Form(data_Mod);
        main_Form.showMaximized();
        // Queued on a zero timer: the grab happens once app.exec() runs the loop and the maximised
        // window is laid out.
        if (options.isSet(QStringLiteral("screenshot")))
            screenshotAndQuit(main_Form, options.value(QStringLiteral("screenshot")));
        const QString onSignal = QStringLiteral("screenshot-on-signal");
        // A failed watch is only reported; the program runs on without it.
        if (options.isSet(onSignal) && !screenshotOnSignal(main_Form, options.value(onSignal)))
            std::fprintf(stderr, "tramelo: cannot watch for %s\n", qUtf8Printable(screenshotSignalName()));
        rc = app.exec();
        // Every worker ends before the window and the data module go.
        Worker::waitForAll();
    }
    return rc;
}
