#pragma once

#include <QApplication>

namespace tramelo {

// The application object. An exception that escapes an event handler is shown
// in the application's default error box (error icon, caption "Tramelo", the
// exception's message) and the program goes on with the next event. An
// aborted call is never reported.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the default error box for the exception being handled; call it
    // only inside a catch block.
    static void showCurrentException();
};

} // namespace tramelo
