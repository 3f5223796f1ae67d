/*
 * Implements the waiting splash of the update check as a WorkerSplash. The dialog keeps a copy of
 * the inputs, starts the worker with three callbacks and stores either the answer or a failure as
 * a code and text. It then closes with accept or reject, while interrupted records code 1 with
 * kInterrupted. WidgetUpdateUi shows the splash modally and returns what it stored, and
 * installUpdateUi registers one such UI with the update component.
 */
#include "update/gui/FormSplashMebrun.h"

#include "platform/Worker.h"

#include <QApplication>
#include <QPointer>

namespace tramelo {

const QString TFormSplashMebrun::kInterrupted = QStringLiteral("Проверка версии прервана");

TFormSplashMebrun::TFormSplashMebrun(const UpdateCheckInputs &inputs, QWidget *parent)
    : WorkerSplash(QStringLiteral("FormSplashMebrun"), QStringLiteral("Ожидайте, идет проверка обновлений..."), parent),
      FSoftwareID(inputs.softwareId),
      FVersion(inputs.version),
      FURL(inputs.url),
      FProxy(inputs.proxy),
      FProxyUserName(inputs.proxyUserName),
      FProxyPassword(inputs.proxyPassword)
{
}

void TFormSplashMebrun::interrupted()
{
    FErrCode = 1;
    FErrMsg = kInterrupted;
}

std::shared_ptr<Worker> TFormSplashMebrun::startWorker()
{
    // The callbacks run on the UI thread but may arrive after the splash is gone; the QPointer
    // turns null when the dialog is destroyed, so each callback then does nothing.
    const QPointer<TFormSplashMebrun> self(this);
    return TUpdateThread::start(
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
    finished();
    accept();
}

void TFormSplashMebrun::SendErrorToForm(const Error &ErrorObject)
{
    // Code 1 is the same failed-check code interrupted uses, so the caller sees one kind of
    // outcome for both.
    FErrCode = 1;
    FErrMsg = ErrorObject.message();
    finished();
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
        // Blocks in a local event loop until a callback or the user closes the splash; the stored
        // code and text are read after it returns.
        splash.exec();
        return {splash.errMsg(), splash.errCode()};
    }
};

} // namespace

void installUpdateUi()
{
    // A function-local static lives for the rest of the program, so the pointer handed to
    // setUpdateUi stays valid; a repeated call registers the same object again.
    static WidgetUpdateUi ui;
    setUpdateUi(&ui);
}

} // namespace tramelo
