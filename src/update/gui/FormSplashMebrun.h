#pragma once

#include "platform/gui/WorkerSplash.h"
#include "update/UpdateComp.h"

namespace tramelo {

class Worker;

// The small window shown while the version check runs. Showing it starts a
// TUpdateThread; the worker's answer closes it with OK, a failure with
// cancel (code 1 and the failure's text). Closing it any other way while the
// check runs abandons the worker and counts as a failed check.
class TFormSplashMebrun : public WorkerSplash {
    Q_OBJECT
public:
    explicit TFormSplashMebrun(const UpdateCheckInputs &inputs, QWidget *parent = nullptr);

    QString errMsg() const { return FErrMsg; }
    int errCode() const { return FErrCode; }

    // Text of a check abandoned by closing the splash.
    static const QString kInterrupted;

protected:
    std::shared_ptr<Worker> startWorker() override;
    // Closed before the check answered: the worker's outcome is dropped and
    // the check counts as failed.
    void interrupted() override;

private:
    void GetDataFromForm(QString &SoftwareID, QString &Version, QString &URL, QString &Proxy, QString &ProxyUserName,
                         QString &ProxyPassword) const;
    void SendDataToForm(const QString &ErrMsg, int ErrCode);
    void SendErrorToForm(const Error &ErrorObject);

    QString FSoftwareID;
    QString FVersion;
    QString FURL;
    QString FProxy;
    QString FProxyUserName;
    QString FProxyPassword;
    QString FErrMsg;
    int FErrCode = 0;
};

// Installs the splash as the update component's windows.
void installUpdateUi();

} // namespace tramelo
