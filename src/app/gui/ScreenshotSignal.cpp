#include "app/gui/ScreenshotSignal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace tramelo {

void screenshotAndQuit(QWidget &window, const QString &path)
{
    QTimer::singleShot(0, &window, [&window, path] {
        QCoreApplication::processEvents();
        const QFileInfo target(path);
        QDir().mkpath(target.absolutePath());
        const bool saved = window.grab().save(path, "PNG");
        if (!saved)
            std::fprintf(stderr, "tramelo: cannot write the screenshot to %s\n", qUtf8Printable(path));
        window.close();
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

} // namespace tramelo
