#pragma once

#include "notices/MessageBoardThread.h"

#include <QDialog>

#include <memory>

class QLabel;

namespace tramelo {

// The small window shown while the notices are fetched. Showing it starts a
// TMessageBoardThread; the notices close it with OK; a failure is shown in a
// message box and closes it with cancel. Closing it otherwise abandons the
// worker.
class TfmBackground : public QDialog {
    Q_OBJECT
public:
    explicit TfmBackground(const NoticeRequest &request, QWidget *parent = nullptr);
    ~TfmBackground() override;

    QString response() const { return FResponse; }
    bool inProcess() const { return InProcess; }

    QLabel *lbBackgroundMessage = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
    void GetDataFromComponent(QString &SoftwareID, QString &URL, QString &Proxy, QString &ProxyUserName,
                              QString &ProxyPassword) const;
    void SendDataToComponent(const QString &Response);
    void SendErrorToComponent(const Error &ErrorObject, int ErrorCode);

    QString FSoftwareID;
    QString FURL;
    QString FProxy;
    QString FProxyUserName;
    QString FProxyPassword;
    QString FResponse;
    bool InProcess = false;
    bool FStarted = false;
    std::shared_ptr<Worker> FThread;
};

} // namespace tramelo
