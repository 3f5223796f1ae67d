#include "notices/gui/BackgroundForm.h"

#include "platform/MessageBox.h"
#include "platform/Worker.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace tramelo {

TfmBackground::TfmBackground(const NoticeRequest &request, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      FSoftwareID(request.softwareId),
      FURL(request.url),
      FProxy(request.proxy),
      FProxyUserName(request.proxyUserName),
      FProxyPassword(request.proxyPassword)
{
    setObjectName(QStringLiteral("fmBackground"));
    setModal(true);
    setFixedSize(413, 98);
    lbBackgroundMessage = new QLabel(QStringLiteral("Ожидайте, идет получение данных..."), this);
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

TfmBackground::~TfmBackground()
{
    if (FThread)
        FThread->abandon();
}

void TfmBackground::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!FStarted)
        FormShow();
}

void TfmBackground::keyPressEvent(QKeyEvent *event)
{
    // No key closes the splash; only the fetch's outcome does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmBackground::done(int result)
{
    if (InProcess) {
        InProcess = false;
        if (FThread)
            FThread->abandon();
    }
    QDialog::done(result);
}

void TfmBackground::FormShow()
{
    FStarted = true;
    InProcess = true;
    const QPointer<TfmBackground> self(this);
    FThread = TMessageBoardThread::start(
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
    InProcess = false;
    FResponse = Response;
    accept();
}

void TfmBackground::SendErrorToComponent(const Error &ErrorObject, int ErrorCode)
{
    InProcess = false;
    // The splash's own caption is never set: the box has no title.
    showMessageBox({noticeErrorText(ErrorObject.message(), ErrorCode), QString(), MsgIcon::None, MsgButtons::Ok});
    reject();
}

} // namespace tramelo
