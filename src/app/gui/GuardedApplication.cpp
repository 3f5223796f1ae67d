#include "app/gui/GuardedApplication.h"

#include "platform/Errors.h"
#include "platform/MessageBox.h"

#include <QThread>

#include <cstdio>
#include <exception>

namespace tramelo {

GuardedApplication::GuardedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return false;
    }
}

void GuardedApplication::showCurrentException()
{
    QString text;
    try {
        throw;
    } catch (const AbortError &) {
        return;
    } catch (const Error &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Неизвестная ошибка");
    }
    // Boxes are widgets and belong to the user-interface thread; an event loop
    // of another thread only leaves a trace.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        std::fprintf(stderr, "Tramelo: %s\n", qUtf8Printable(text));
        return;
    }
    try {
        showMessageBox({text, QStringLiteral("Tramelo"), MsgIcon::Error, MsgButtons::Ok});
    } catch (...) {
        // A failing error box must not take the program down with it.
    }
}

} // namespace tramelo
