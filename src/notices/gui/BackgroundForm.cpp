/*
 * The splash dialog that runs one notice fetch. startWorker hands three callbacks to
 * TMessageBoardThread: one reads the request from the form's copied fields, one receives the
 * notices, and one receives an error. Each callback holds a QPointer and does nothing once the
 * dialog is gone, so an answer that arrives after the dialog is destroyed is dropped. The outcome
 * is read through exec's result and response().
 */
#include "notices/gui/BackgroundForm.h"

#include "platform/MessageBox.h"
#include "platform/Worker.h"

#include <QPointer>

namespace tramelo {

// The request is copied into the form, because the worker asks for it later through
// GetDataFromComponent on the UI thread.
TfmBackground::TfmBackground(const NoticeRequest &request, QWidget *parent)
    : WorkerSplash(QStringLiteral("fmBackground"), QStringLiteral("Ожидайте, идет получение данных..."), parent),
      FSoftwareID(request.softwareId),
      FURL(request.url),
      FProxy(request.proxy),
      FProxyUserName(request.proxyUserName),
      FProxyPassword(request.proxyPassword)
{
}

std::shared_ptr<Worker> TfmBackground::startWorker()
{
    // A guarded pointer, not a raw this: it becomes null when the dialog is destroyed before a
    // callback runs.
    const QPointer<TfmBackground> self(this);
    return TMessageBoardThread::start(
        [self](QString &SoftwareID, QString &URL, QString &Proxy, QString &ProxyUserName, QString &ProxyPassword) {
            if (self)
                self->GetDataFromComponent(SoftwareID, URL, Proxy, ProxyUserName, ProxyPassword);
        },
        [self](const QString &Response) {
            if (self)
                self->SendDataToComponent(Response);
        },
        [self](const Error &ErrorObject, int ErrorCode) {
            if (self)
                self->SendErrorToComponent(ErrorObject, ErrorCode);
        });
}

void TfmBackground::GetDataFromComponent(QString &SoftwareID, QString &URL, QString &Proxy, QString &ProxyUserName,
                                         QString &ProxyPassword) const
{
    SoftwareID = FSoftwareID;
    URL = FURL;
    Proxy = FProxy;
    ProxyUserName = FProxyUserName;
    ProxyPassword = FProxyPassword;
}

void TfmBackground::SendDataToComponent(const QString &Response)
{
    // finished() comes first in both outcomes, ahead of storing the answer and closing the dialog.
    finished();
    // Stored before accept, so response() already holds the notices when exec returns Accepted.
    FResponse = Response;
    accept();
}

void TfmBackground::SendErrorToComponent(const Error &ErrorObject, int ErrorCode)
{
    finished();
    // The splash's own caption is never set: the box has no title.
    showMessageBox({noticeErrorText(ErrorObject.message(), ErrorCode), QString(), MsgIcon::None, MsgButtons::Ok});
    // Rejecting makes fetchNotices return false, so Execute shows nothing more.
    reject();
}

} // namespace tramelo
