/*
 * Installs the key store's password prompt: a modal password input dialog over the active window,
 * whose text is returned converted by toAnsi. Asked from a thread other than the application's,
 * the prompt runs the dialog on the application's thread and blocks the caller until it closes.
 */
#include "platform/gui/KeyStorePrompt.h"

#include "platform/AnsiCodePage.h"
#include "platform/KeyStore.h"

#include <QApplication>
#include <QInputDialog>
#include <QThread>

namespace tramelo {

namespace {

bool askOnUi(const QString &containerName, QByteArray &password)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), containerName,
                                               QStringLiteral("Пароль доступа к личному ключу:"), QLineEdit::Password,
                                               QString(), &ok);
    if (ok)
        password = toAnsi(text);
    return ok;
}

} // namespace

void installKeyStorePasswordPrompt()
{
    KeyStore::SetPasswordPrompt([](const QString &containerName, QByteArray &password) {
        QCoreApplication *app = QCoreApplication::instance();
        // Without an application object no dialog can be shown, so the prompt reports a cancel.
        if (!app)
            return false;
        if (QThread::currentThread() == app->thread())
            return askOnUi(containerName, password);
        // Signing runs on a login worker: the window belongs to the user-interface thread.
        bool ok = false;
        // The blocking connection waits for the lambda to finish, which keeps the captured ok and
        // password valid while it writes them.
        QMetaObject::invokeMethod(
            app, [&] { ok = askOnUi(containerName, password); }, Qt::BlockingQueuedConnection);
        return ok;
    });
}

} // namespace tramelo
