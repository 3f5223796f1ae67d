#include "update/gui/FormSplashMebrun.h"

#include "platform/Worker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace tramelo {

const QString TFormSplashMebrun::kInterrupted = QStringLiteral("Проверка версии прервана");

TFormSplashMebrun::TFormSplashMebrun(const UpdateCheckInputs &inputs, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      FSoftwareID(inputs.softwareId),
      FVersion(inputs.version),
      FURL(inputs.url),
      FProxy(inputs.proxy),
      FProxyUserName(inputs.proxyUserName),
      FProxyPassword(inputs.proxyPassword)
{
    setObjectName(QStringLiteral("FormSplashMebrun"));
    setModal(true);
    setFixedSize(413, 98);
    lbBackgroundMessage = new QLabel(QStringLiteral("Ожидайте, идет проверка обновлений..."), this);
    lbBackgroundMessage->setObjectName(QStringLiteral("lbBackgroundMessage"));
    lbBackgroundMessage->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    lbBackgroundMessage->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbBackgroundMessage);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFormSplashMebrun::~TFormSplashMebrun()
{
    if (FUpdateThread)
        FUpdateThread->abandon();
}

void TFormSplashMebrun::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!FStarted)
        FormShow();
}

void TFormSplashMebrun::keyPressEvent(QKeyEvent *event)
{
    // No key closes the splash; only the check's outcome does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormSplashMebrun::done(int result)
{
    if (InProcess) {
        // Closed before the check answered: the worker's outcome is dropped.
        InProcess = false;
        if (FUpdateThread)
            FUpdateThread->abandon();
        FErrCode = 1;
        FErrMsg = kInterrupted;
    }
    QDialog::done(result);
}

void TFormSplashMebrun::FormShow()
{
    FStarted = true;
    InProcess = true;
    const QPointer<TFormSplashMebrun> self(this);
    FUpdateThread = TUpdateThread::start(
        [self](QString &SoftwareID, QString &Version, QString &URL, QString &Proxy, QString &ProxyUserName,
               QString &ProxyPassword) {
            if (self)
                self->GetDataFromForm(SoftwareID, Version, URL, Proxy, ProxyUserName, ProxyPassword);
        },
        [self](const QString &ErrMsg, int ErrCode) {
            if (self)
                self->SendDataToForm(ErrMsg, ErrCode);
        },
        [self](const Error &ErrorObject) {
            if (self)
                self->SendErrorToForm(ErrorObject);
        });
}

void TFormSplashMebrun::GetDataFromForm(QString &SoftwareID, QString &Version, QString &URL, QString &Proxy,
                                        QString &ProxyUserName, QString &ProxyPassword) const
{
    SoftwareID = FSoftwareID;
    Version = FVersion;
    URL = FURL;
    Proxy = FProxy;
    ProxyUserName = FProxyUserName;
    ProxyPassword = FProxyPassword;
}

void TFormSplashMebrun::SendDataToForm(const QString &ErrMsg, int ErrCode)
{
    FErrMsg = ErrMsg;
    FErrCode = ErrCode;
    InProcess = false;
    accept();
}

void TFormSplashMebrun::SendErrorToForm(const Error &ErrorObject)
{
    FErrCode = 1;
    FErrMsg = ErrorObject.message();
    InProcess = false;
    reject();
}

namespace {

class WidgetUpdateUi : public UpdateUi {
public:
    UpdateCheckAnswer runCheckSplash(const UpdateCheckInputs &inputs) override
    {
        // Over a visible main window; with none the splash is a window of its
        // own with its own taskbar entry.
        QWidget *owner = QApplication::activeWindow();
        TFormSplashMebrun splash(inputs, owner && owner->isVisible() ? owner : nullptr);
        splash.exec();
        return {splash.errMsg(), splash.errCode()};
    }
};

} // namespace

void installUpdateUi()
{
    static WidgetUpdateUi ui;
    setUpdateUi(&ui);
}

} // namespace tramelo
