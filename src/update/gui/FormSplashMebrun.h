#pragma once

#include "update/UpdateComp.h"

#include <QDialog>

#include <memory>

class QLabel;

namespace tramelo {

class Worker;

// The small window shown while the version check runs. Showing it starts a
// TUpdateThread; the worker's answer closes it with OK, a failure with
// cancel (code 1 and the failure's text). Closing it any other way while the
// check runs abandons the worker and counts as a failed check.
class TFormSplashMebrun : public QDialog {
    Q_OBJECT
public:
    explicit TFormSplashMebrun(const UpdateCheckInputs &inputs, QWidget *parent = nullptr);
    ~TFormSplashMebrun() override;

    QString errMsg() const { return FErrMsg; }
    int errCode() const { return FErrCode; }
    bool inProcess() const { return InProcess; }

    // Text of a check abandoned by closing the splash.
    static const QString kInterrupted;

    QLabel *lbBackgroundMessage = nullptr;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormShow();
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
    bool InProcess = false;
    bool FStarted = false;
    std::shared_ptr<Worker> FUpdateThread;
};

// Installs the splash as the update component's windows.
void installUpdateUi();

} // namespace tramelo
