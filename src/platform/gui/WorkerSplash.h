#pragma once

#include <QDialog>

#include <memory>

class QLabel;

namespace tramelo {

class Worker;

// A small borderless window with one centred line of text, shown modally
// while one worker does a remote call. Showing it starts the worker (once);
// no key closes it; closing it while the call runs abandons the worker, so
// nothing the worker reports afterwards reaches it.
class WorkerSplash : public QDialog {
    Q_OBJECT
public:
    WorkerSplash(const QString &objectName, const QString &text, QWidget *parent);
    ~WorkerSplash() override;

    bool inProcess() const { return InProcess; }
    QLabel *lbBackgroundMessage = nullptr;

public slots:
    void done(int result) override;

protected:
    // Starts the worker of the call.
    virtual std::shared_ptr<Worker> startWorker() = 0;
    // Runs when the splash closes while the call is still running.
    virtual void interrupted() {}
    // The worker delivered its outcome.
    void finished() { InProcess = false; }

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool InProcess = false;
    bool FStarted = false;
    std::shared_ptr<Worker> FThread;
};

} // namespace tramelo
