#pragma once

#include "notices/MessageBoardThread.h"
#include "platform/gui/WorkerSplash.h"

namespace tramelo {

// The small window shown while the notices are fetched. Showing it starts a
// TMessageBoardThread; the notices close it with OK; a failure is shown in a
// message box and closes it with cancel. Closing it otherwise abandons the
// worker.
class TfmBackground : public WorkerSplash {
    Q_OBJECT
public:
    explicit TfmBackground(const NoticeRequest &request, QWidget *parent = nullptr);

    QString response() const { return FResponse; }

protected:
    std::shared_ptr<Worker> startWorker() override;

private:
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
};

} // namespace tramelo
