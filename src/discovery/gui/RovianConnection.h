#pragma once

#include "discovery/Rovian.h"
#include "platform/Errors.h"
#include "platform/Worker.h"

#include <QDialog>

#include <memory>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;

namespace tramelo {

class TRichEditURL;

// The connection dialog of path discovery: waits the connection delay, runs
// one discovery worker per attempt, lets the user abort and retry, explains a
// failure with recommendations and, when allowed, lets the user set or import
// the proxy before retrying. States: 0 connecting, 1 aborted, 2 failed.
class TfmRovianConnection : public QDialog {
    Q_OBJECT
public:
    explicit TfmRovianConnection(QWidget *parent = nullptr);
    ~TfmRovianConnection() override;

    // Everything ShowConnectionDialog does before showing the dialog: the
    // caller's settings, the proxy edits, state 0 and the delay timer.
    void prepare(const ConnectionDialogArgs &args);
    // What the dialog hands back once closed (menu, paths and proxy on
    // success; the error text when it was left failed). True on success.
    bool collect(ConnectionDialogArgs &args) const;
    // Centres the window in the available area of its screen.
    void centreOnScreen();

    void SetShowMode(int mode);
    void StartAttempt();
    // Abandons a running worker: nothing it reports afterwards reaches the dialog.
    void StopAttempt();

    QString StatusMessage() const { return FStatusMessage; }
    void setStatusMessage(const QString &text);

    int showMode() const { return FShowMode; }
    bool inProcess() const { return InProcess; }
    int errorCode() const { return FErrorCode; }
    QString errorMessage() const { return FErrorMessage; }
    QString systemProxy() const { return FSystemProxy; }
    QString defaultProxy() const { return FDefaultProxy; }
    QStringList rovianURL() const { return FRovianURL; }
    // The running attempt's worker (none between attempts).
    std::shared_ptr<Worker> worker() const { return m_worker; }
    // Where the proxy box's hint shows: over the word of its title it explains.
    QRect proxyHintArea() const;

    // Controls.
    QFrame *pnlStatus;
    QLabel *imgConnection;
    QLabel *imgAbort;
    QLabel *imgError;
    QLabel *lblStatus;
    QFrame *pnlTips;
    TRichEditURL *redtTips;
    QFrame *pnlAction;
    QPushButton *btnAbort;
    QPushButton *btnTryAgain;
    QFrame *pnlProxy;
    QGroupBox *gbProxy;
    QLabel *lblProxyServer;
    QLineEdit *edtProxyServer;
    QLabel *lblProxyUser;
    QLineEdit *edtProxyUser;
    QLabel *lblProxyPassword;
    QLineEdit *edtProxyPassword;
    QToolButton *btnImportProxy;
    QMenu *pmnuProxy;
    QAction *miFirefox;
    QAction *miOpera;
    QAction *miChrome;
    QAction *miSafari;
    QAction *miIE;
    QTimer *tmrDelay;

    // Heights taken at creation.
    int FAlwaysVisiblePartHeight = 0;
    int FTipsHeight = 0;
    int FProxyHeight = 0;

public slots:
    void done(int r) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void btnAbortClick();
    void btnTryAgainClick();
    void btnImportProxyClick();
    void miProxyClick(QAction *item);
    void tmrDelayTimer();
    void redtTipsURLClick(QObject *sender, const QString &link);
    void fillTips();

    // Worker callbacks, run on the user-interface thread.
    void GetAttemptData(QString &ARovianURL, QString &AProxy, QString &AProxyUserName, QString &AProxyPassword,
                        QString &SoftwareID, QString &MenuID);
    void AttemptSucceeded(const QString &MenuList, const QString &PathList);
    void AttemptFailed(const Error &ErrorObject, int ErrorCode);

    bool InProcess = false;
    int FShowMode = 0;
    QString FStatusMessage;
    int FErrorCode = 0;
    QString FSystemProxy;
    QString FDefaultProxy;
    bool FAllowSetProxy = true;
    QStringList FRovianURL;
    QString FSoftwareID;
    QString FMenuID;
    QString FMenuList;
    QString FPathList;
    QString FErrorMessage;

    std::shared_ptr<Worker> m_worker;
    quint64 m_attempt = 0;
};

} // namespace tramelo
