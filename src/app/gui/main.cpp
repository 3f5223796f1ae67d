#include "app/StartUp.h"
#include "app/gui/GuardedApplication.h"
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
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace tramelo;

namespace {

// Grabs the laid-out window into a PNG file, then ends the program: a
// scripted run, so nothing is asked about lots left in the editor.
void screenshotAndQuit(Tmain_Form &window, const QString &path)
{
    QTimer::singleShot(0, &window, [&window, path] {
        QCoreApplication::processEvents();
        const QFileInfo target(path);
        QDir().mkpath(target.absolutePath());
        const bool saved = window.grab().save(path, "PNG");
        if (!saved)
            std::fprintf(stderr, "tramelo: cannot write the screenshot to %s\n", qPrintable(path));
        window.closeDiscardingUnsent();
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

// Grabs the window into a PNG file and ends the program when the process
// receives SIGUSR1: a script that drives the window decides the moment.
int g_signalPipe[2] = {-1, -1};

void onScreenshotSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

bool screenshotOnSignal(Tmain_Form &window, const QString &path)
{
    if (::pipe(g_signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, path, notifier] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        screenshotAndQuit(window, path);
    });
    struct sigaction action {};
    action.sa_handler = onScreenshotSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGUSR1, &action, nullptr) == 0;
}

} // namespace

// The program's options; the application's name and version come with them.
static void describeOptions(QCommandLineParser &options)
{
    QCoreApplication::setApplicationName(QStringLiteral("Tramelo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TRAMELO_FILE_VERSION));
    options.setApplicationDescription(QStringLiteral("Tramelo: bids for the exchange's trading sessions."));
    options.addHelpOption();
    options.addVersionOption();
    options.addOption({QStringLiteral("screenshot"), QStringLiteral("Saves the main window as a PNG file and exits."),
                       QStringLiteral("PATH")});
    options.addOption({QStringLiteral("screenshot-on-signal"),
                       QStringLiteral("Saves the main window as a PNG file and exits when the process receives SIGUSR1."),
                       QStringLiteral("PATH")});
}

int main(int argc, char **argv)
{
    initialiseProcess();

    // --help and --version print and exit before anything needs a display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "--help-all" || arg == "--version" || arg == "-v") {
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
    static SignatureLoginWorkerFactory signatureLogins;
    setLoginWorkerFactory(&signatureLogins);
    installKeyStorePasswordPrompt();
    installMessageBoardUi();

    int rc = 0;
    {
        Tdata_Mod data_Mod;
        Tmain_Form main_Form(data_Mod);
        main_Form.showMaximized();
        if (options.isSet(QStringLiteral("screenshot")))
            screenshotAndQuit(main_Form, options.value(QStringLiteral("screenshot")));
        const QString onSignal = QStringLiteral("screenshot-on-signal");
        if (options.isSet(onSignal) && !screenshotOnSignal(main_Form, options.value(onSignal)))
            std::fprintf(stderr, "tramelo: cannot watch for SIGUSR1\n");
        rc = app.exec();
        // Every worker ends before the window and the data module go.
        Worker::waitForAll();
    }
    return rc;
}
