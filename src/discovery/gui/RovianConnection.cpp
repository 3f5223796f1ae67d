/*
 * Modal connection dialog that runs discovery attempts and shows their state. The caller calls
 * prepare, runs the dialog, then calls collect. prepare shows the connecting state and starts the
 * delay timer, and the timer's timeout launches a TRovianThread worker. The worker's callbacks
 * fetch the dialog's inputs, then report either success, which accepts the dialog, or failure,
 * which switches to the failed state with tips and proxy settings. InProcess and the attempt
 * counter decide whether a callback still applies, and SetShowMode rebuilds panels, texts and
 * height from the mode, the proxy permission and the last error code.
 */
#include "discovery/gui/RovianConnection.h"

#include "discovery/ProxyDiscovery.h"
#include "discovery/RovianDialogRules.h"
#include "discovery/RovianThread.h"
#include "discovery/gui/RichEditURL.h"
#include "platform/gui/PasswordEdit.h"

#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace tramelo {

using namespace rovian;

namespace {

// Hints stay up while the mouse rests on their control.
constexpr int kHintHidePause = 999999;

QFrame *panel(QWidget *parent, const char *name, int height)
{
    // A fixed height also sets the minimum height, which the constructor later reads back as the
    // panel's height.
    auto *p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    p->setFixedHeight(height);
    return p;
}

QLabel *stateImage(QWidget *parent, const char *name, QStyle::StandardPixmap icon)
{
    // All three state images share one spot; SetShowMode makes exactly one visible per mode.
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(16, 16, 32, 32);
    l->setPixmap(parent->style()->standardIcon(icon).pixmap(32, 32));
    return l;
}

QRect availableArea(const QWidget *w)
{
    const QScreen *s = w->screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    // Falls back to the primary screen, and to a 1024 x 768 area when no screen is known.
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

TfmRovianConnection::TfmRovianConnection(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmRovianConnection"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    // No margins or spacing, so the client height is just the sum of the visible panels, as
    // clientHeight assumes.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlStatus = panel(this, "pnlStatus", kStatusHeight);
    imgConnection = stateImage(pnlStatus, "imgConnection", QStyle::SP_BrowserReload);
    imgAbort = stateImage(pnlStatus, "imgAbort", QStyle::SP_MessageBoxWarning);
    imgError = stateImage(pnlStatus, "imgError", QStyle::SP_MessageBoxCritical);
    lblStatus = new QLabel(QStringLiteral("Статус"), pnlStatus);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(64, 4, kClientWidth - 64 - 12, kStatusHeight - 8);
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = lblStatus->font();
    bold.setBold(true);
    lblStatus->setFont(bold);

    pnlTips = panel(this, "pnlTips", kTipsHeight);
    redtTips = new TRichEditURL(pnlTips);
    redtTips->setObjectName(QStringLiteral("redtTips"));
    redtTips->setGeometry(3, 0, kClientWidth - 6, kTipsHeight);
    redtTips->setFrameShape(QFrame::StyledPanel);
    redtTips->setFrameShadow(QFrame::Sunken);

    pnlProxy = panel(this, "pnlProxy", kProxyHeight);
    gbProxy = new QGroupBox(QStringLiteral("Настройка прокси для доступа в Интернет"), pnlProxy);
    gbProxy->setObjectName(QStringLiteral("gbProxy"));
    gbProxy->setGeometry(8, 2, 370, kProxyHeight - 8);
    const auto row = [this](QLabel *&label, QLineEdit *&edit, const char *labelName, const char *editName,
                            const QString &caption, int y) {
        label = new QLabel(caption, gbProxy);
        label->setObjectName(QLatin1String(labelName));
        label->setGeometry(12, y + 3, 96, 17);
        edit = new QLineEdit(gbProxy);
        edit->setObjectName(QLatin1String(editName));
        edit->setGeometry(110, y, 248, 23);
        label->setBuddy(edit);
    };
    row(lblProxyServer, edtProxyServer, "lblProxyServer", "edtProxyServer", QStringLiteral("Сервер:порт"), 24);
    row(lblProxyUser, edtProxyUser, "lblProxyUser", "edtProxyUser", QStringLiteral("Пользователь"), 54);
    row(lblProxyPassword, edtProxyPassword, "lblProxyPassword", "edtProxyPassword", QStringLiteral("Пароль"), 84);
    edtProxyServer->setToolTip(QStringLiteral("Если не заполнено, берется системный прокси (из Internet Explorer)"));
    maskWithAsterisks(edtProxyPassword);
    btnImportProxy = new QToolButton(pnlProxy);
    btnImportProxy->setObjectName(QStringLiteral("btnImportProxy"));
    btnImportProxy->setText(QStringLiteral("..."));
    btnImportProxy->setToolTip(QStringLiteral("Импорт настроек прокси из браузера"));
    btnImportProxy->setGeometry(384, 2 + 24, 28, 23);

    pnlAction = panel(this, "pnlAction", kActionHeight);
    btnAbort = new QPushButton(QStringLiteral("Прервать"), pnlAction);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnTryAgain = new QPushButton(QStringLiteral("Попробовать снова"), pnlAction);
    btnTryAgain->setObjectName(QStringLiteral("btnTryAgain"));
    // Both buttons share one centred place, left (420 - 150) / 2 = 135, and only one is visible at
    // a time. With auto-default off, Enter does not press them.
    for (QPushButton *b : {btnAbort, btnTryAgain}) {
        b->setGeometry((kClientWidth - 150) / 2, 12, 150, 25);
        b->setAutoDefault(false);
    }

    layout->addWidget(pnlStatus);
    layout->addWidget(pnlTips);
    layout->addWidget(pnlProxy);
    layout->addWidget(pnlAction);

    pmnuProxy = new QMenu(this);
    pmnuProxy->setObjectName(QStringLiteral("pmnuProxy"));
    const auto item = [this](const char *name, int tag, const QString &caption, const char *iconName) {
        QAction *a = pmnuProxy->addAction(
            QIcon::fromTheme(QLatin1String(iconName), style()->standardIcon(QStyle::SP_DriveNetIcon)), caption);
        a->setObjectName(QLatin1String(name));
        // The tag is the browser kind; the visibility and caption rules below and miProxyClick
        // read it back.
        a->setData(tag);
        return a;
    };
    miFirefox = item("miFirefox", bkFirefox, QStringLiteral("Mozilla Firefox"), "firefox");
    miOpera = item("miOpera", bkOpera, QStringLiteral("Opera"), "opera");
    miChrome = item("miChrome", bkChrome, QStringLiteral("Google Chrome"), "google-chrome");
    miSafari = item("miSafari", bkSafari, QStringLiteral("Apple Safari"), "safari");
    miIE = item("miIE", bkInternetExplorer, QStringLiteral("Internet Explorer"), "network-server");

    tmrDelay = new QTimer(this);
    tmrDelay->setObjectName(QStringLiteral("tmrDelay"));
    // A placeholder interval; prepare sets the real one.
    tmrDelay->setInterval(100);

    // Creation proper.
    InProcess = false;
    // 113 with the default panel heights.
    FAlwaysVisiblePartHeight = pnlStatus->minimumHeight() + pnlAction->minimumHeight();
    FTipsHeight = pnlTips->minimumHeight();
    FProxyHeight = pnlProxy->minimumHeight();
    // Three lines; Qt's plain-text line break stands for the CR LF pairs.
    gbProxy->setToolTip(QStringLiteral("Прокси – промежуточный компьютер, который является посредником между\n"
                                       "Вашим компьютером и Интернетом. Через него проходят все Ваши обращения\n"
                                       "в Интернет. Прокси их обрабатывает, и результаты передает Вам."));
    FMenuList.clear();
    FPathList.clear();
    FErrorMessage.clear();
    FErrorCode = 0;
    // The browser kind and both proxies are read once per dialog, and the menu items keep what is
    // computed here.
    const int kind = GetDefaultBrowserKind();
    FSystemProxy = GetSystemProxy();
    FDefaultProxy = GetBrowserProxy(kind);
    for (QAction *a : pmnuProxy->actions()) {
        const int tag = a->data().toInt();
        a->setVisible(proxyMenuItemVisible(tag, kind));
        // Hidden items keep their browser-name caption.
        if (a->isVisible())
            a->setText(proxyMenuItemCaption(tag, FSystemProxy, FDefaultProxy));
    }

    // These three widgets get their hints through eventFilter, which keeps each hint up while the
    // mouse rests.
    for (QWidget *w : std::initializer_list<QWidget *>{gbProxy, edtProxyServer, btnImportProxy})
        w->installEventFilter(this);

    connect(redtTips, &TRichEditURL::OnURLClick, this, &TfmRovianConnection::redtTipsURLClick);
    connect(btnAbort, &QPushButton::clicked, this, &TfmRovianConnection::btnAbortClick);
    connect(btnTryAgain, &QPushButton::clicked, this, &TfmRovianConnection::btnTryAgainClick);
    connect(btnImportProxy, &QToolButton::clicked, this, &TfmRovianConnection::btnImportProxyClick);
    connect(pmnuProxy, &QMenu::triggered, this, &TfmRovianConnection::miProxyClick);
    connect(tmrDelay, &QTimer::timeout, this, &TfmRovianConnection::tmrDelayTimer);
}

TfmRovianConnection::~TfmRovianConnection()
{
    // Abandons any running worker; its callbacks also check the QPointer.
    StopAttempt();
}

void TfmRovianConnection::prepare(const ConnectionDialogArgs &args)
{
    setWindowTitle(args.caption);
    // Stored before SetShowMode, which reads it.
    FAllowSetProxy = args.allowSetProxy;
    FSoftwareID = args.softwareID;
    FMenuID = args.menuID;
    FRovianURL = textToLines(args.rovianURL);

    // An empty proxy shows the system's proxy in the edit; if it comes back unchanged,
    // proxyToReturn turns it back into empty.
    edtProxyServer->setText(args.proxy.isEmpty() ? FSystemProxy : args.proxy);
    edtProxyUser->setText(args.proxyUserName);
    edtProxyPassword->setText(args.proxyPassword);

    SetShowMode(smConnecting);

    // Example: a delay of 3 with proxy setting allowed starts after 3000 ms, otherwise after 100
    // ms. Retries do not use this timer.
    tmrDelay->setInterval(delayIntervalMs(args.connectionDelay, args.allowSetProxy));
    tmrDelay->start();
}

bool TfmRovianConnection::collect(ConnectionDialogArgs &args) const
{
    if (result() == QDialog::Accepted) {
        args.menu = FMenuList;
        args.paths = FPathList;
        args.proxy = proxyToReturn(edtProxyServer->text(), FSystemProxy);
        args.proxyUserName = edtProxyUser->text();
        args.proxyPassword = edtProxyPassword->text();
        return true;
    }
    // Only the failed state reports an error text; aborting, or closing while connecting, leaves
    // errorText as it was.
    if (FShowMode == smFailed)
        args.errorText = FErrorMessage;
    return false;
}

void TfmRovianConnection::centreOnScreen()
{
    const QRect area = availableArea(this);
    const QRect frame = frameGeometry();
    // Uses the frame size, so the title bar counts in the centring.
    move(centredStart(area.left(), area.left() + area.width(), frame.width()),
         centredStart(area.top(), area.top() + area.height(), frame.height()));
}

void TfmRovianConnection::setStatusMessage(const QString &text)
{
    FStatusMessage = text;
    lblStatus->setText(text);
}

void TfmRovianConnection::SetShowMode(int mode)
{
    FShowMode = mode;
    // The old frame is taken before resizing, so the window grows or shrinks around its old
    // centre. frameExtra is the title bar and borders, added back below.
    const QRect oldFrame = frameGeometry();
    const int frameExtra = oldFrame.height() - height();

    imgConnection->setVisible(mode == smConnecting);
    imgAbort->setVisible(mode == smAborted);
    imgError->setVisible(mode == smFailed);
    btnAbort->setVisible(mode == smConnecting);
    btnTryAgain->setVisible(mode != smConnecting);

    // Reads FErrorCode, so callers set it before switching mode.
    const bool enabled = proxyControlsEnabled(mode, FAllowSetProxy, FErrorCode);
    for (QWidget *w : std::initializer_list<QWidget *>{lblProxyServer, edtProxyServer, lblProxyUser, edtProxyUser,
                                                       lblProxyPassword, edtProxyPassword, btnImportProxy})
        w->setEnabled(enabled);

    // The tips are filled before the status text; both read FErrorCode, and the tips also read
    // FErrorMessage.
    if (mode == smFailed)
        fillTips();
    setStatusMessage(statusText(mode, FErrorCode));

    const int client = clientHeight(mode, FAllowSetProxy, FAlwaysVisiblePartHeight, FTipsHeight, FProxyHeight);
    pnlTips->setVisible(mode == smFailed);
    pnlProxy->setVisible(proxyPanelVisible(mode, FAllowSetProxy));
    // A fixed size keeps the user from resizing; the width never changes.
    setFixedSize(kClientWidth, client);

    const QRect area = availableArea(this);
    // Example: going from connecting (113) to failed with proxy (468) grows the window by 355, so
    // the top moves up by 177 unless the work area clamps it.
    const int newHeight = client + frameExtra;
    move(frameGeometry().left(),
         centredTop(oldFrame.top(), oldFrame.height(), newHeight, area.top(), area.top() + area.height()));
}

void TfmRovianConnection::fillTips()
{
    redtTips->clearText();
    // 7 and 27 are the lengths of the two headings, so each heading is bold in full.
    redtTips->appendLine(QStringLiteral("Ошибка:"), 7);
    redtTips->appendLine(FErrorMessage);
    redtTips->appendLine(QString());
    redtTips->appendLine(QStringLiteral("Рекомендации по устранению:"), 27);
    // The first configured line, trimmed; a blank first line gives an empty address in the tips.
    const QString firstUrl = FRovianURL.isEmpty() ? QString() : FRovianURL.first().trimmed();
    for (const QString &line : recommendation(FErrorCode, FAllowSetProxy, firstUrl))
        redtTips->appendLine(line);
}

void TfmRovianConnection::tmrDelayTimer()
{
    // Stopped first, so the delay fires only once.
    tmrDelay->stop();
    StartAttempt();
}

void TfmRovianConnection::StartAttempt()
{
    // Any previous worker is abandoned before a new one starts, and the counter below tells this
    // attempt's callbacks apart from older ones.
    StopAttempt();
    FMenuList.clear();
    FPathList.clear();
    FErrorMessage.clear();
    FErrorCode = 0;
    InProcess = true;
    const quint64 attempt = ++m_attempt;
    const QPointer<TfmRovianConnection> self(this);
    // Each callback checks that this dialog still exists and still waits for
    // this very attempt; an abandoned worker's callbacks do not run at all.
    const auto current = [self, attempt] { return self && self->InProcess && self->m_attempt == attempt; };
    m_worker = TRovianThread::start(
        [self, current](QString &url, QString &proxy, QString &user, QString &password, QString &softwareId,
                        QString &menuId) {
            // When the attempt is no longer current, the outputs stay empty, and the same check
            // drops whatever the worker then reports.
            if (current())
                self->GetAttemptData(url, proxy, user, password, softwareId, menuId);
        },
        [self, current](const QString &menu, const QString &paths) {
            if (current())
                self->AttemptSucceeded(menu, paths);
        },
        [self, current](const Error &error, int code) {
            if (current())
                self->AttemptFailed(error, code);
        });
}

void TfmRovianConnection::StopAttempt()
{
    if (m_worker) {
        // Abandons the worker before dropping the reference; InProcess is left to the callers.
        m_worker->abandon();
        m_worker.reset();
    }
}

void TfmRovianConnection::GetAttemptData(QString &ARovianURL, QString &AProxy, QString &AProxyUserName,
                                         QString &AProxyPassword, QString &SoftwareID, QString &MenuID)
{
    // Read at attempt time, so proxy edits made in the failed state apply to the next try. The
    // lines go out joined with CR LF and the worker splits them back.
    ARovianURL = linesToText(FRovianURL);
    AProxy = proxyToReturn(edtProxyServer->text(), FSystemProxy);
    AProxyUserName = edtProxyUser->text();
    AProxyPassword = edtProxyPassword->text();
    SoftwareID = FSoftwareID;
    MenuID = FMenuID;
}

void TfmRovianConnection::AttemptSucceeded(const QString &MenuList, const QString &PathList)
{
    // InProcess is cleared first so that done(Accepted) skips the abandon path; the finished
    // worker is only released.
    InProcess = false;
    m_worker.reset();
    FMenuList = MenuList;
    FPathList = PathList;
    accept();
}

void TfmRovianConnection::AttemptFailed(const Error &ErrorObject, int ErrorCode)
{
    InProcess = false;
    m_worker.reset();
    // Set before SetShowMode, whose status, tips and proxy enablement read it. Example: 407 gives
    // "(407) message", leaves proxy editing on and shows the proxy tip; -1 turns proxy editing
    // off.
    FErrorCode = ErrorCode;
    FErrorMessage = failureText(ErrorObject.message(), ErrorCode);
    SetShowMode(smFailed);
}

void TfmRovianConnection::btnAbortClick()
{
    // Stopping the timer also cancels an attempt that is still waiting out its initial delay.
    tmrDelay->stop();
    if (InProcess) {
        StopAttempt();
        InProcess = false;
    }
    SetShowMode(smAborted);
}

void TfmRovianConnection::btnTryAgainClick()
{
    // Retries start at once, without the delay, and StartAttempt then resets the code.
    SetShowMode(smConnecting);
    StartAttempt();
}

void TfmRovianConnection::btnImportProxyClick()
{
    // Pops up at the mouse; miProxyClick applies the choice.
    pmnuProxy->popup(QCursor::pos());
}

void TfmRovianConnection::miProxyClick(QAction *item)
{
    // Tag 0 or below puts the system proxy in the edit, and any other tag the default browser's
    // proxy.
    edtProxyServer->setText(proxyForMenuItem(item->data().toInt(), FSystemProxy, FDefaultProxy));
}

void TfmRovianConnection::redtTipsURLClick(QObject *, const QString &link)
{
    if (!isMailtoLink(link)) {
        QDesktopServices::openUrl(QUrl::fromUserInput(link));
        return;
    }
    // A mailto link gets the prepared message with the error, the time, the application, the
    // window title, the identifiers and the configured addresses.
    MailContext c;
    c.errorMessage = FErrorMessage;
    c.time = QDateTime::currentDateTime();
    c.appName = GetAppName();
    c.caption = windowTitle();
    c.softwareID = FSoftwareID;
    c.menuID = FMenuID;
    c.urls = FRovianURL;
    // Tolerant mode keeps the already percent-encoded body as it was written.
    QDesktopServices::openUrl(QUrl(mailtoWithMessage(link, c), QUrl::TolerantMode));
}

QRect TfmRovianConnection::proxyHintArea() const
{
    // Takes the style's rectangle for the title label, then narrows it to the word after the first
    // one, measured in the group box's font. This assumes the title starts with that first word.
    QStyleOptionGroupBox opt;
    opt.initFrom(gbProxy);
    opt.text = gbProxy->title();
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = gbProxy->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, gbProxy);
    const QFontMetrics fm(gbProxy->font());
    const QString before = QStringLiteral("Настройка ");
    const QString word = QStringLiteral("прокси");
    return QRect(label.left() + fm.horizontalAdvance(before), label.top(), fm.horizontalAdvance(word), label.height());
}

bool TfmRovianConnection::eventFilter(QObject *watched, QEvent *event)
{
    // Only hint events are handled here; every other event goes to the default filtering.
    if (event->type() != QEvent::ToolTip)
        return QDialog::eventFilter(watched, event);
    auto *help = static_cast<QHelpEvent *>(event);
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    if (w == gbProxy) {
        const QRect area = proxyHintArea();
        // The hint shows only over that word and, because the area is passed, hides when the mouse
        // leaves it; elsewhere on the box any hint is hidden.
        if (area.contains(help->pos()))
            QToolTip::showText(help->globalPos(), gbProxy->toolTip(), gbProxy, area, kHintHidePause);
        else
            QToolTip::hideText();
        // The event is consumed so that the default tooltip handling does not show the hint again.
        return true;
    }
    // The other filtered widgets show their own hint with the long pause.
    QToolTip::showText(help->globalPos(), w->toolTip(), w, {}, kHintHidePause);
    return true;
}

void TfmRovianConnection::done(int r)
{
    // Covers cancel, Escape and the close button alike; the accepted path is already handled by
    // AttemptSucceeded.
    if (r != QDialog::Accepted) {
        // Closed or cancelled: a running attempt is abandoned.
        tmrDelay->stop();
        StopAttempt();
        InProcess = false;
    }
    QDialog::done(r);
}

} // namespace tramelo
