#pragma once

#include "login/ClientLogin.h"
#include "platform/Worker.h"
#include "signature/SimpleSignVerify.h"

#include <QDialog>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tramelo {

enum TLoginMode { lmUndefined, lmPassword, lmEDS, lmIDCard };

// The login dialog: three ways to log in (a signature with a chosen key
// container, the ID card's signature, user name and password), one worker per
// attempt. Closed with Accepted after a successful login; the results are
// then read from sessionKey() and the identifiers. Cancel, Esc and the close
// box abandon a running worker.
class TfmClientLogin : public QDialog {
    Q_OBJECT
public:
    // Fills the certificate list; by default a signature component's
    // containers that hold a certificate.
    using ContainerLister = std::function<void(TContainerList &list)>;

    explicit TfmClientLogin(QWidget *parent = nullptr, ContainerLister lister = {});
    ~TfmClientLogin() override;

    // Caption, software identifier, version, login address and proxy.
    void setInputs(const LoginDialogArgs &args);

    TLoginMode loginMode() const { return FLoginMode; }
    bool isLoginInProcess() const { return FIsLoginInProcess; }
    const QString &sessionKey() const { return FSessionKey; }
    int traderID() const { return FTraderID; }
    int firmID() const { return FFirmID; }
    int role() const { return FRole; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildInterface();
    void FormActivate();
    void RestoreRememberedLogin();
    void RadioButtonClick(TLoginMode mode);
    void MoveToNextWay(QRadioButton *from, int step);
    void CorrectInterface();
    void CheckIsEnoughDataToLogin();
    void RefreshCertificatesList();
    void ComboBoxLoginByEDSCertificateIDChange();
    void SetLoginInProcess(bool flag);
    void ButtonLoginClick();
    const TContainerInfo *selectedContainer() const;

    // Worker callbacks.
    void GetPasswordLoginData(QString &Login, QString &Password, QString &SoftwareID, QString &Version,
                              QString &LoginURL, QString &Proxy, QString &ProxyUserName, QString &ProxyPassword);
    void GetSignatureLoginData(const TContainerInfo *&ContainerInfo, QString &Password, QString &SoftwareID,
                               QString &Version, QString &LoginURL, QString &Proxy, QString &ProxyUserName,
                               QString &ProxyPassword);
    void GetIDCardLoginData(QString &SoftwareID, QString &Version, QString &LoginURL, QString &Proxy,
                            QString &ProxyUserName, QString &ProxyPassword);
    void LoginSucceeded(const QString &SessionKey, int TraderID, int FirmID, int Role);
    void LoginFailed(const std::exception &ErrorObject, int ErrorCode);

    ContainerLister m_lister;

    TLoginMode FLoginMode = lmUndefined;
    bool FIsInEditMode = false;
    TContainerList FCertificatesList;
    QString FSoftwareID, FVersion, FLoginURL, FProxy, FProxyUserName, FProxyPassword;
    QString FSessionKey;
    int FTraderID = 0;
    int FFirmID = 0;
    int FRole = 0;
    bool FIsLoginInProcess = false;
    bool m_activationQueued = false;
    std::vector<std::shared_ptr<Worker>> m_workers;

    QFrame *PanelLoginByEDS = nullptr;
    QRadioButton *RadioButtonLoginByEDS = nullptr;
    QLabel *LabelLoginByEDSCertificateID = nullptr;
    QComboBox *ComboBoxLoginByEDSCertificateID = nullptr;
    QToolButton *ButtonRefreshCertificateList = nullptr;
    QLabel *LabelLoginByEDSCertificatePassword = nullptr;
    QLineEdit *EditLoginByEDSCertificatePassword = nullptr;
    QFrame *PanelLoginByIDCard = nullptr;
    QRadioButton *RadioButtonLoginByIDCard = nullptr;
    QLabel *LabelLoginByIDCardHeader = nullptr;
    QLabel *LabelLoginByIDCardUL1 = nullptr;
    QLabel *LabelLoginByIDCardUL2 = nullptr;
    QLabel *LabelLoginByIDCardUL2Desc = nullptr;
    QLabel *ImageCardReader = nullptr;
    QLabel *ImageCardReaderDisabled = nullptr;
    QFrame *PanelLoginByPassword = nullptr;
    QRadioButton *RadioButtonLoginByPassword = nullptr;
    QLabel *LabelLoginByPasswordUserName = nullptr;
    QLineEdit *EditLoginByPasswordUserName = nullptr;
    QLabel *LabelLoginByPasswordUserPassword = nullptr;
    QLineEdit *EditLoginByPasswordUserPassword = nullptr;
    QFrame *PanelDecision = nullptr;
    QPushButton *ButtonLogin = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QButtonGroup *m_ways = nullptr;
};

// Installs the widget implementation of the login dialog (see ClientLogin.h).
// lister, when given, replaces the dialog's own certificate list (tests point
// it at a crypto service of their own).
void installLoginUi(TfmClientLogin::ContainerLister lister = {});

} // namespace tramelo
