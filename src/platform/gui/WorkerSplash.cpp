/*
 * A modal frameless dialog centred on the primary screen that starts a worker the first time it is
 * shown and tracks whether the call is running. Subclasses supply startWorker and may override
 * interrupted, and call finished when the outcome arrives. done abandons a still-running worker
 * and calls interrupted before the dialog closes.
 */
#include "platform/gui/WorkerSplash.h"

#include "platform/Worker.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace tramelo {

WorkerSplash::WorkerSplash(const QString &objectName, const QString &text, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(objectName);
    setModal(true);
    setFixedSize(413, 98);
    lbBackgroundMessage = new QLabel(text, this);
    lbBackgroundMessage->setObjectName(QStringLiteral("lbBackgroundMessage"));
    lbBackgroundMessage->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    lbBackgroundMessage->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbBackgroundMessage);
    // Centred in the screen's available area; with no primary screen the position is left to the
    // window system.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

WorkerSplash::~WorkerSplash()
{
    // Abandoned here too, whether or not the call has ended.
    if (FThread)
        FThread->abandon();
}

void WorkerSplash::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FStarted keeps a later show from starting a second worker.
    if (FStarted)
        return;
    FStarted = true;
    InProcess = true;
    FThread = startWorker();
}

void WorkerSplash::keyPressEvent(QKeyEvent *event)
{
    // No key closes the splash; only the call's outcome does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WorkerSplash::done(int result)
{
    // Only a close while InProcess holds abandons the worker and calls interrupted; after
    // finished, done just closes.
    if (InProcess) {
        InProcess = false;
        if (FThread)
            FThread->abandon();
        interrupted();
    }
    QDialog::done(result);
}

} // namespace tramelo
