/*
 * Defers the work to the event loop so the window is laid out first. It then writes the PNG,
 * creating its folder, closes the window without the unsent-lots question and ends the loop with 0
 * or 1.
 */
#include "app/gui/ScreenshotSignal.h"

#include "app/gui/main_Form.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace tramelo {

void screenshotAndQuit(Tmain_Form &window, const QString &path)
{
    QTimer::singleShot(0, &window, [&window, path] {
        QCoreApplication::processEvents();
        const QFileInfo target(path);
        QDir().mkpath(target.absolutePath());
        const bool saved = window.grab().save(path, "PNG");
        if (!saved)
            std::fprintf(stderr, "tramelo: cannot write the screenshot to %s\n", qUtf8Printable(path));
        window.closeDiscardingUnsent();
        QCoreApplication::exit(saved ? 0 : 1);
    });
}

} // namespace tramelo
