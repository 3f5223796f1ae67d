#include "app/StartUp.h"
#include "app/gui/GuardedApplication.h"
#include "app/gui/main_Form.h"
#include "discovery/gui/RovianDialogs.h"
#include "login/gui/ClientLoginForm.h"
#include "notices/gui/MessageBoardForm.h"
#include "platform/Worker.h"
#include "platform/gui/WidgetMessageBoxes.h"
#include "remote/data_Unit.h"
#include "update/gui/FormSplashMebrun.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

using namespace tramelo;

namespace {

// Grabs the laid-out window into a PNG file, then ends the program.
void screenshotAndQuit(QWidget &window, const QString &path)
{
    QTimer::singleShot(0, &window, [&window, path] {
        QCoreApplication::processEvents();
        const QFileInfo target(path);
        QDir().mkpath(target.absolutePath());
        const bool saved = window.grab().save(path, "PNG");
        if (!saved)
            std::fprintf(stderr, "tramelo: cannot write the screenshot to %s\n", qPrintable(path));
        window.close();
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

} // namespace

int main(int argc, char **argv)
{
    initialiseProcess();

    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tramelo"));
    QApplication::setApplicationVersion(QStringLiteral(TRAMELO_FILE_VERSION));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Tramelo: bids for the exchange's trading sessions."));
    options.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Saves the main window as a PNG file and exits."),
                                        QStringLiteral("PATH"));
    options.addOption(screenshot);
    options.process(app);

    // The windows of the access components.
    installWidgetMessageBoxes();
    installRovianUi();
    installUpdateUi();
    installLoginUi();
    installMessageBoardUi();

    int rc = 0;
    {
        Tdata_Mod data_Mod;
        Tmain_Form main_Form(data_Mod);
        main_Form.showMaximized();
        if (options.isSet(screenshot))
            screenshotAndQuit(main_Form, options.value(screenshot));
        rc = app.exec();
        // Every worker ends before the window and the data module go.
        Worker::waitForAll();
    }
    return rc;
}
