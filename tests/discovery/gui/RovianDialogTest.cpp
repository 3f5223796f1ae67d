// The connection dialog and the service menu, offscreen, against the real
// exchange: states, delay, abort and retry, failure explanations, proxy
// controls, heights, links, and TRovian.Execute through both windows.
#include "discovery/ProxyDiscovery.h"
#include "discovery/Rovian.h"
#include "discovery/gui/RichEditURL.h"
#include "discovery/gui/RovianConnection.h"
#include "discovery/gui/RovianDialogs.h"
#include "discovery/gui/RovianMenu.h"
#include "support/Wait.h"
#include "support/ExchangeProcess.h"
#include "support/Loopback.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace tramelo;
using tramelo::test::ExchangeProcess;

namespace {

// Same condition wait, with a default limit of 20 seconds.
bool waitUntil(const std::function<bool()> &condition, int ms = 20000)
{
    return test::waitUntil(condition, ms);
}

void writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
    f.close();
    // The execute bits let the xdg-mime stub written by setDefaultBrowser be run from PATH.
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// Receives what the dialog opens with the desktop's handlers.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Every URL handed to open, in order; cleared before each test.
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Runs step on the visible top-level widget of type T each time the event
// loop comes round (also inside modal loops) until step returns true.
template <class T>
class Driver {
public:
    // A 10 ms timer scans the top-level widgets. Timer events are delivered by whatever event loop
    // is running, so the step also reaches dialogs shown from modal exec calls. A widget is
    // recorded once its step returns true and is never passed to step again; a false return
    // retries it on the next tick.
    explicit Driver(std::function<bool(T *)> step)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, step = std::move(step)] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *t = qobject_cast<T *>(w);
                if (t && t->isVisible() && !m_handled.contains(QPointer<QObject>(t)) && step(t))
                    m_handled.append(t);
            }
        });
        m_timer.start(10);
    }
    // Number of widgets for which the step returned true.
    int handled() const { return int(m_handled.size()); }

private:
    // Owned by the driver, so the scanning stops when the driver goes out of scope.
    QTimer m_timer;
    // Dialogs live on the stack: a later one may take a gone one's address.
    QList<QPointer<QObject>> m_handled;
};

class RovianDialogs : public ::testing::Test {
protected:
    // One exchange process serves the whole suite. HOME and XDG_DATA_HOME point into a temporary
    // folder, and its bin folder is put first on PATH so the stub xdg-mime found there is the one
    // run. The HTTP_PROXY, https_proxy and HTTPS_PROXY variables are removed, so only http_proxy,
    // set per test, acts as the system proxy.
    static void SetUpTestSuite()
    {
        s_exchange = new ExchangeProcess({QStringLiteral("--test-control")});
        s_home = new QTemporaryDir;
        // A desktop of our own: home folder, default browser, system proxy.
        qputenv("HOME", s_home->path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", (s_home->path() + QStringLiteral("/share")).toUtf8());
        qputenv("PATH", (s_home->path() + QStringLiteral("/bin:") + qEnvironmentVariable("PATH")).toUtf8());
        for (const char *n : {"HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
            qunsetenv(n);
        setDefaultBrowser({});
        installRovianUi();
        // Routing mailto and http to the sink means clicked links are recorded instead of opening
        // a real program.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &s_sink, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &s_sink, "open");
    }
    // Undoes the suite setup in reverse: handlers, the installed UI, then the process and the
    // folder.
    static void TearDownTestSuite()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        setRovianUi(nullptr);
        delete s_exchange;
        delete s_home;
    }
    // Each test starts from a reset exchange control, an empty sink, a system proxy of
    // sysproxy.local:3128 and no default browser.
    void SetUp() override
    {
        s_exchange->resetControl();
        s_sink.opened.clear();
        qputenv("http_proxy", "http://sysproxy.local:3128");
        setDefaultBrowser({});
    }

    static void setDefaultBrowser(const QByteArray &desktopFile)
    {
        // The desktop file name is put inside single quotes in a shell script: when it is empty
        // the script prints nothing, otherwise it prints the name; either way it exits with 0.
        writeFile(s_home->path() + QStringLiteral("/bin/xdg-mime"),
                  "#!/bin/sh\n[ -n '" + desktopFile + "' ] && echo '" + desktopFile + "'\nexit 0\n", true);
    }
    static QString live() { return s_exchange->baseUrl() + QStringLiteral("/scripts/RovianSrv.dll"); }
    // Built on a port from test::freePort; the tests use it where the connection is expected to
    // fail.
    static QString dead() { return QStringLiteral("http://127.0.0.1:%1/scripts/RovianSrv.dll").arg(test::freePort()); }

    // The URLs are joined into one text with linesToText. A delay of 0 or disallowed proxy editing
    // gives a first-attempt timer of 100 ms; a delay of 1 gives 1000 ms.
    static ConnectionDialogArgs args(const QStringList &urls, int delay = 0, bool allowSetProxy = true)
    {
        ConnectionDialogArgs a;
        a.caption = QStringLiteral("Удаленный загрузчик заявок ");
        a.rovianURL = linesToText(urls);
        a.connectionDelay = delay;
        a.allowSetProxy = allowSetProxy;
        a.softwareID = trameloSoftwareID();
        return a;
    }
    static void fault(const QString &mode, QMap<QString, QString> extra = {})
    {
        // Always sets count to 1, replacing any count passed in extra.
        extra.insert(QStringLiteral("count"), QStringLiteral("1"));
        s_exchange->setFault(QStringLiteral("IRovianSrv"), mode, extra);
    }
    static QStringList tipLines(TfmRovianConnection &d)
    {
        return d.redtTips->toPlainText().split(QLatin1Char('\n'));
    }
    // Looks at the first block whose text equals line and checks only the weight of its first
    // fragment; false when no block matches.
    static bool tipIsBold(TfmRovianConnection &d, const QString &line)
    {
        for (QTextBlock b = d.redtTips->document()->begin(); b.isValid(); b = b.next()) {
            if (b.text() == line)
                return b.begin().fragment().charFormat().fontWeight() == QFont::Bold;
        }
        return false;
    }
    // Finds the first anchor fragment whose text starts with the prefix. The cursor goes one
    // character inside the fragment so its rectangle lies on the link; the edit is scrolled to it
    // before the click at that rectangle's centre. Records a failure if no such link exists.
    static void clickLink(TRichEditURL *edit, const QString &startsWith)
    {
        for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.charFormat().isAnchor() && f.text().startsWith(startsWith)) {
                    QTextCursor c(edit->document());
                    c.setPosition(f.position() + 1);
                    edit->ensureCursorVisible();
                    edit->setTextCursor(c);
                    edit->ensureCursorVisible();
                    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, edit->cursorRect(c).center());
                    return;
                }
            }
        }
        ADD_FAILURE() << "no link starting with " << qPrintable(startsWith);
    }

    // Static, shared by every test in the suite; created and destroyed by the suite hooks.
    static ExchangeProcess *s_exchange;
    static QTemporaryDir *s_home;
    static UrlSink s_sink;
};

ExchangeProcess *RovianDialogs::s_exchange = nullptr;
QTemporaryDir *RovianDialogs::s_home = nullptr;
UrlSink RovianDialogs::s_sink;

} // namespace

// A delay of 1 means a 1000 ms timer, and no worker exists until it fires. In the connecting state
// the window is 420 by 113 with neither the proxy nor the tips panel.
TEST_F(RovianDialogs, DelayThenAnswerHandsBackMenuPathsAndTheProxyRule)
{
    TfmRovianConnection d;
    ConnectionDialogArgs a = args({live()}, 1);
    a.proxyUserName = QStringLiteral("ivanov");
    a.proxyPassword = QStringLiteral("секрет");
    d.prepare(a);
    d.show();
    // Connecting: the system's proxy is shown, no proxy panel, no tips.
    EXPECT_EQ(d.systemProxy(), QStringLiteral("sysproxy.local:3128"));
    EXPECT_EQ(d.edtProxyServer->text(), QStringLiteral("sysproxy.local:3128"));
    EXPECT_EQ(d.tmrDelay->interval(), 1000);
    EXPECT_TRUE(d.tmrDelay->isActive());
    EXPECT_EQ(d.worker(), nullptr);
    EXPECT_EQ(d.lblStatus->text(), QStringLiteral("Идет соединение с биржей"));
    EXPECT_TRUE(d.btnAbort->isVisible());
    EXPECT_FALSE(d.btnTryAgain->isVisible());
    EXPECT_FALSE(d.pnlProxy->isVisible());
    EXPECT_FALSE(d.pnlTips->isVisible());
    EXPECT_EQ(d.height(), 113);
    EXPECT_EQ(d.width(), 420);

    // Waits for the accepted result and for the window to have closed itself.
    ASSERT_TRUE(waitUntil([&] { return d.result() == QDialog::Accepted && !d.isVisible(); }));
    ConnectionDialogArgs out = a;
    ASSERT_TRUE(d.collect(out));
    EXPECT_EQ(out.menu, QStringLiteral("Локальная биржа Tramelo"));
    // Paths is one tab-separated text; here all four entries are the exchange's base URL.
    EXPECT_EQ(out.paths.split(QLatin1Char('\t')), QStringList(4, s_exchange->baseUrl()));
    // The edit still showed the system's proxy: the caller gets none.
    EXPECT_EQ(out.proxy, QString());
    EXPECT_EQ(out.proxyUserName, QStringLiteral("ivanov"));
    EXPECT_EQ(out.proxyPassword, QStringLiteral("секрет"));
}

// With a 3 second delay the abort lands before any worker exists.
TEST_F(RovianDialogs, AbortDuringTheDelayThenRetryStartsAtOnce)
{
    TfmRovianConnection d;
    d.prepare(args({live()}, 3));
    d.show();
    QTest::mouseClick(d.btnAbort, Qt::LeftButton);
    // Mode 1 is the aborted state: timer stopped, abort image, retry button and an editable proxy
    // panel, 240 high.
    EXPECT_EQ(d.showMode(), 1);
    EXPECT_FALSE(d.tmrDelay->isActive());
    EXPECT_EQ(d.worker(), nullptr);
    EXPECT_EQ(d.lblStatus->text(), QStringLiteral("Соединение прервано пользователем"));
    EXPECT_TRUE(d.imgAbort->isVisible());
    EXPECT_FALSE(d.imgConnection->isVisible());
    EXPECT_TRUE(d.btnTryAgain->isVisible());
    EXPECT_TRUE(d.pnlProxy->isVisible());
    EXPECT_FALSE(d.pnlTips->isVisible());
    EXPECT_TRUE(d.edtProxyServer->isEnabled());
    EXPECT_TRUE(d.btnImportProxy->isEnabled());
    EXPECT_EQ(d.height(), 240);

    // The user sets a proxy of his own; it is what the caller gets back.
    d.edtProxyServer->clear();
    // A proxy typed here differs from the system one, so collect returns it.
    QTest::keyClicks(d.edtProxyServer, QStringLiteral("127.0.0.1:3128"));
    QTest::mouseClick(d.btnTryAgain, Qt::LeftButton);
    // Retry starts at once: mode 0, a worker running and the proxy edit locked during the attempt.
    EXPECT_EQ(d.showMode(), 0);
    EXPECT_TRUE(d.inProcess());
    EXPECT_NE(d.worker(), nullptr);
    EXPECT_FALSE(d.edtProxyServer->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return d.result() == QDialog::Accepted; }));
    ConnectionDialogArgs out;
    ASSERT_TRUE(d.collect(out));
    EXPECT_EQ(out.proxy, QStringLiteral("127.0.0.1:3128"));
}

TEST_F(RovianDialogs, ProxyPasswordIsMaskedWithAsterisks)
{
    TfmRovianConnection d;
    // Works on a dialog that was never prepared or shown.
    d.edtProxyPassword->setText(QStringLiteral("секрет"));
    EXPECT_EQ(d.edtProxyPassword->displayText(), QStringLiteral("******"));
    EXPECT_EQ(d.edtProxyPassword->text(), QStringLiteral("секрет"));
}

TEST_F(RovianDialogs, ProxyAuthenticationFailureExplainsAndOffersTheProxyControls)
{
    // The exchange answers the request with HTTP status 407.
    fault(QStringLiteral("status"), {{QStringLiteral("status"), QStringLiteral("407")}});
    TfmRovianConnection d;
    d.prepare(args({live()}));
    EXPECT_EQ(d.tmrDelay->interval(), 100);
    d.show();
    // Mode 2 is the failed state. A 407 gives the proxy explanation, bold headings with plain
    // advice lines, and all proxy controls enabled; with tips and proxy panel the window is 468
    // high.
    ASSERT_TRUE(waitUntil([&] { return d.showMode() == 2; }));
    EXPECT_FALSE(d.inProcess());
    EXPECT_EQ(d.errorCode(), 407);
    EXPECT_EQ(d.errorMessage(), QStringLiteral("(407) Необходима авторизация прокси"));
    EXPECT_EQ(d.lblStatus->text(), QStringLiteral("Ошибка соединения"));
    EXPECT_EQ(tipLines(d), (QStringList{"Ошибка:", "(407) Необходима авторизация прокси", "",
                                        "Рекомендации по устранению:", "* Проверьте настройки прокси-сервера"}));
    EXPECT_TRUE(tipIsBold(d, QStringLiteral("Ошибка:")));
    EXPECT_TRUE(tipIsBold(d, QStringLiteral("Рекомендации по устранению:")));
    EXPECT_FALSE(tipIsBold(d, QStringLiteral("* Проверьте настройки прокси-сервера")));
    EXPECT_TRUE(d.imgError->isVisible());
    EXPECT_TRUE(d.pnlTips->isVisible());
    EXPECT_TRUE(d.pnlProxy->isVisible());
    for (QWidget *w : std::initializer_list<QWidget *>{d.edtProxyServer, d.edtProxyUser, d.edtProxyPassword,
                                                       d.lblProxyServer, d.btnImportProxy})
        EXPECT_TRUE(w->isEnabled()) << qPrintable(w->objectName());
    EXPECT_EQ(d.height(), 468);

    // Left in the failed state, the caller gets the error text.
    d.reject();
    ConnectionDialogArgs out;
    EXPECT_FALSE(d.collect(out));
    EXPECT_EQ(out.errorText, QStringLiteral("(407) Необходима авторизация прокси"));
}

TEST_F(RovianDialogs, RefusalShowsTheReasonAndTheSupportLink)
{
    // The exchange refuses the connection with the given reason text.
    fault(QStringLiteral("refuse"), {{QStringLiteral("reason"), QStringLiteral("Подключение временно закрыто")}});
    TfmRovianConnection d;
    ConnectionDialogArgs a = args({live(), QString()});
    a.menuID = QStringLiteral("TRAINING");
    d.prepare(a);
    d.show();
    ASSERT_TRUE(waitUntil([&] { return d.showMode() == 2; }));
    // A refusal reports code -1 and the server's reason. The proxy panel is shown but all its
    // controls are disabled, and the only link in the tips is the support mail address.
    EXPECT_EQ(d.errorCode(), -1);
    EXPECT_EQ(d.errorMessage(), QStringLiteral("Подключение временно закрыто"));
    EXPECT_EQ(d.lblStatus->text(), QStringLiteral("Ошибка обработки запроса на подключение"));
    EXPECT_TRUE(d.pnlProxy->isVisible());
    for (QWidget *w : std::initializer_list<QWidget *>{d.edtProxyServer, d.edtProxyUser, d.edtProxyPassword,
                                                       d.lblProxyPassword, d.btnImportProxy})
        EXPECT_FALSE(w->isEnabled()) << qPrintable(w->objectName());
    EXPECT_EQ(tipLines(d).last(), QStringLiteral("* Свяжитесь со службой технической поддержки. (mailto:support@tramelo.example)"));
    ASSERT_EQ(d.redtTips->links(), QStringList{QStringLiteral("mailto:support@tramelo.example")});

    clickLink(d.redtTips, QStringLiteral("mailto:"));
    ASSERT_EQ(s_sink.opened.size(), 1);
    // Percent-decoding gives readable text. The body holds the message, the caption, the software
    // ID joined to the menu ID with " : ", and every URL by index, the empty second one included.
    const QString mail = QUrl::fromPercentEncoding(s_sink.opened.first().toEncoded());
    EXPECT_TRUE(mail.startsWith(QStringLiteral("mailto:support@tramelo.example?subject=Rovian Error&Body=Error message: "
                                               "Подключение временно закрыто\r\nTime = ")))
        << qPrintable(mail);
    EXPECT_TRUE(mail.contains(QStringLiteral("\r\nTitle = Удаленный загрузчик заявок \r\nID = ") + trameloSoftwareID()
                              + QStringLiteral(" : TRAINING\r\nURL[0] = ") + live() + QStringLiteral("\r\nURL[1] = \r\n")))
        << qPrintable(mail);
}

TEST_F(RovianDialogs, UnreachableAddressRecommendsCheckingTheConnectionWithALinkToIt)
{
    TfmRovianConnection d;
    const QString url = dead();
    d.prepare(args({url}));
    d.show();
    ASSERT_TRUE(waitUntil([&] { return d.showMode() == 2; }));
    // A failed connection reports code 0. The tips have eight lines and the address appears twice
    // among the links; clicking the first opens that address.
    EXPECT_EQ(d.errorCode(), 0);
    EXPECT_EQ(d.errorMessage(), QStringLiteral("Невозможно установить соединение с сервером"));
    const QStringList tips = tipLines(d);
    ASSERT_EQ(tips.size(), 8);
    EXPECT_EQ(tips.at(6), QStringLiteral("* Проверьте из браузера доступность адреса ") + url);
    EXPECT_EQ(d.redtTips->links(), QStringList({url, url}));
    clickLink(d.redtTips, QStringLiteral("http://"));
    ASSERT_EQ(s_sink.opened.size(), 1);
    EXPECT_EQ(s_sink.opened.first().toString(), url);
}

TEST_F(RovianDialogs, WithoutProxyEditingTheFirstAttemptIsQuickAndTheOnlyAdviceIsSupport)
{
    TfmRovianConnection d;
    // Proxy editing is disallowed, so even a 3 second delay yields the 100 ms first timer.
    d.prepare(args({dead()}, 3, false));
    EXPECT_EQ(d.tmrDelay->interval(), 100);
    d.show();
    ASSERT_TRUE(waitUntil([&] { return d.showMode() == 2; }));
    EXPECT_FALSE(d.pnlProxy->isVisible());
    EXPECT_FALSE(d.edtProxyServer->isEnabled());
    // Without the proxy panel the failed state is 341 high and the advice from the fifth line on
    // is only the support line; the aborted state then stays at the connecting height of 113.
    EXPECT_EQ(d.height(), 341);
    EXPECT_EQ(tipLines(d).mid(4), QStringList{QStringLiteral("* Свяжитесь со службой технической поддержки.")});
    QTest::mouseClick(d.btnTryAgain, Qt::LeftButton);
    QTest::mouseClick(d.btnAbort, Qt::LeftButton);
    EXPECT_EQ(d.showMode(), 1);
    EXPECT_FALSE(d.pnlProxy->isVisible());
    EXPECT_EQ(d.height(), 113);
}

TEST_F(RovianDialogs, HeightChangesKeepTheOldCentreInsideTheWorkArea)
{
    TfmRovianConnection d;
    d.prepare(args({dead()}, 3));
    d.show();
    const QRect area = d.screen()->availableGeometry();
    ASSERT_GE(area.height(), 468);
    // Height of the window decorations, so frame positions can be computed from client heights.
    const int frame = d.frameGeometry().height() - d.height();

    d.move(d.x(), area.top() + 200);
    ASSERT_TRUE(waitUntil([&] { return d.frameGeometry().top() == area.top() + 200; }));
    QTest::mouseClick(d.btnAbort, Qt::LeftButton); // 113 -> 240
    // Growing by 127 keeps the centre: the top moves by (113 - 240) / 2, which C++ truncates to
    // -63.
    EXPECT_EQ(d.frameGeometry().top(), area.top() + 200 + (113 - 240) / 2);

    // Grows past the bottom: the window ends at the work area's bottom.
    const int nearBottom = area.top() + area.height() - 240 - frame - 5;
    d.move(d.x(), nearBottom);
    QTest::mouseClick(d.btnTryAgain, Qt::LeftButton); // 240 -> 113 around the centre
    // Shrinking by 127 moves the top down by 63 around the same centre.
    EXPECT_EQ(d.frameGeometry().top(), nearBottom + (240 - 113) / 2);
    // The failed state at 468 would pass the bottom, so the frame is pushed up until it ends
    // exactly at the bottom of the work area.
    ASSERT_TRUE(waitUntil([&] { return d.showMode() == 2; })); // 113 -> 468
    EXPECT_EQ(d.frameGeometry().top() + d.frameGeometry().height(), area.top() + area.height());

    // Shrinks near the top: never above the work area.
    d.move(d.x(), area.top());
    QTest::mouseClick(d.btnTryAgain, Qt::LeftButton);
    // Shrinking from a window at the work area's top never moves it above that top.
    EXPECT_GE(d.frameGeometry().top(), area.top());
    d.reject();
}

TEST_F(RovianDialogs, ImportMenuOffersTheSystemsAndTheDefaultBrowsersProxy)
{
    // The xdg-mime stub now reports Firefox, and the profile under the temporary home gives it
    // host fx.local with port 8118. With http_proxy removed the system has no proxy.
    setDefaultBrowser("firefox.desktop");
    writeFile(s_home->path() + QStringLiteral("/.mozilla/firefox/profiles.ini"),
              "[Profile0]\nName=default\nIsRelative=1\nPath=p.default\n");
    writeFile(s_home->path() + QStringLiteral("/.mozilla/firefox/p.default/prefs.js"),
              "user_pref(\"network.proxy.http\", \"fx.local\");\nuser_pref(\"network.proxy.http_port\", 8118);\n"
              "user_pref(\"network.proxy.type\", 1);\n");
    qunsetenv("http_proxy");

    TfmRovianConnection d;
    d.prepare(args({live()}, 3));
    d.show();
    // The default proxy is the default browser's. Only the Firefox and system entries are visible;
    // the system entry shows the no-proxy text.
    EXPECT_EQ(d.defaultProxy(), QStringLiteral("fx.local:8118"));
    EXPECT_TRUE(d.miFirefox->isVisible());
    EXPECT_EQ(d.miFirefox->text(), QStringLiteral("fx.local:8118"));
    EXPECT_TRUE(d.miIE->isVisible());
    EXPECT_EQ(d.miIE->text(), QStringLiteral("без прокси"));
    for (QAction *a : {d.miOpera, d.miChrome, d.miSafari})
        EXPECT_FALSE(a->isVisible()) << qPrintable(a->objectName());

    QTest::mouseClick(d.btnAbort, Qt::LeftButton);
    QTest::mouseClick(d.btnImportProxy, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.pmnuProxy->isVisible(); }));
    // Choosing the Firefox entry fills the server edit; choosing the system entry afterwards
    // clears it, since the system has no proxy.
    QTest::mouseClick(d.pmnuProxy, Qt::LeftButton, {}, d.pmnuProxy->actionGeometry(d.miFirefox).center());
    EXPECT_EQ(d.edtProxyServer->text(), QStringLiteral("fx.local:8118"));
    QTest::mouseClick(d.btnImportProxy, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d.pmnuProxy->isVisible(); }));
    QTest::mouseClick(d.pmnuProxy, Qt::LeftButton, {}, d.pmnuProxy->actionGeometry(d.miIE).center());
    EXPECT_EQ(d.edtProxyServer->text(), QString());
    d.reject();
}

TEST_F(RovianDialogs, ProxyBoxHintShowsOnlyOverTheWordItExplains)
{
    TfmRovianConnection d;
    d.prepare(args({live()}, 3));
    d.show();
    QTest::mouseClick(d.btnAbort, Qt::LeftButton);
    // Tooltip events are sent straight to the group box, inside the hint word and 40 pixels to its
    // right.
    const QRect word = d.proxyHintArea();
    ASSERT_FALSE(word.isEmpty());
    const auto hover = [&](const QPoint &p) {
        QHelpEvent e(QEvent::ToolTip, p, d.gbProxy->mapToGlobal(p));
        QApplication::sendEvent(d.gbProxy, &e);
    };
    hover(word.center());
    ASSERT_TRUE(waitUntil([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("Прокси – промежуточный компьютер")));
    hover(QPoint(word.right() + 40, word.center().y()));
    EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }, 5000));
    d.reject();
}

TEST_F(RovianDialogs, NothingReachesAnAbortedOrClosedDialogFromAStalledCall)
{
    // Run twice, once aborting the dialog and once closing and destroying it, each time with a
    // call that stalls for 15 seconds.
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "aborted");
        s_exchange->resetControl();
        fault(QStringLiteral("stall"), {{QStringLiteral("stall_ms"), QStringLiteral("15000")}});
        auto d = std::make_unique<TfmRovianConnection>();
        d->prepare(args({live()}));
        d->show();
        // Waiting for the request to reach the exchange makes sure the worker is inside the
        // stalled call.
        ASSERT_TRUE(waitUntil([&] { return !s_exchange->requests(QStringLiteral("IRovianSrv")).isEmpty(); }));
        // The shared pointer keeps the worker alive after the dialog is destroyed, so its end can
        // still be checked.
        const std::shared_ptr<Worker> worker = d->worker();
        ASSERT_NE(worker, nullptr);
        if (close) {
            d->close();
            EXPECT_EQ(d->result(), QDialog::Rejected);
            ConnectionDialogArgs out;
            EXPECT_FALSE(d->collect(out));
            EXPECT_EQ(out.errorText, QString());
            d.reset();
        } else {
            QTest::mouseClick(d->btnAbort, Qt::LeftButton);
            EXPECT_EQ(d->showMode(), 1);
            EXPECT_FALSE(d->inProcess());
        }
        // The transfer is aborted, the worker ends well before the stall would.
        ASSERT_TRUE(waitUntil([&] { return worker->finished(); }, 10000));
        // Delivers anything the worker queued, so a late result would show on the dialog's mode
        // and message.
        QCoreApplication::processEvents();
        if (d) {
            EXPECT_EQ(d->showMode(), 1);
            EXPECT_EQ(d->errorMessage(), QString());
            d->reject();
        }
    }
}

TEST_F(RovianDialogs, ServiceMenuButtonsHeightAndChoice)
{
    TfmRovianMenu two;
    // Entries are split on CRLF. A trailing separator adds no button, while an empty entry between
    // two others does, so the second menu has five buttons and Tag 5.
    two.prepare(QStringLiteral("Выбор"), QStringLiteral("Первое\r\nВторое\r\n"));
    TfmRovianMenu five;
    five.prepare(QStringLiteral("Выбор"), QStringLiteral("1\r\n2\r\n\r\n4\r\n5\r\n"));
    // Two buttons give 141; each further button adds 40, so three more add 120.
    EXPECT_EQ(two.height(), 141);
    EXPECT_EQ(two.width(), 330);
    EXPECT_EQ(five.height() - two.height(), 120);
    EXPECT_EQ(five.Tag, 5);
    ASSERT_EQ(five.buttons.size(), 5);
    EXPECT_EQ(five.buttons.at(2)->text(), QString()); // an empty entry is a button of its own
    // Buttons start at y 24 and step 40: the fifth is at 24 + 4 * 40 = 184, 265 wide and 25 high,
    // with at least 16 pixels below it.
    EXPECT_EQ(five.buttons.at(4)->geometry(), QRect(16, 24 + 4 * 40, 265, 25));
    EXPECT_EQ(five.buttons.at(4)->mapTo(&five, QPoint()).y() + 25 + 8 + 8 <= five.height(), true);

    const QRect area = five.screen()->availableGeometry();
    // Before being shown, the menu is centred vertically in the work area.
    EXPECT_EQ(five.frameGeometry().top(), (area.top() + area.top() + area.height() - five.frameGeometry().height()) / 2);

    five.show();
    QTest::mouseClick(five.buttons.at(3), Qt::LeftButton);
    // Choices are zero-based button indexes; closing without a click gives -1.
    EXPECT_EQ(five.choice(), 3);
    two.show();
    two.close();
    EXPECT_EQ(two.choice(), -1);
}

TEST_F(RovianDialogs, ExecuteRunsBothWindowsAndFillsTheResults)
{
    TRovian rovian;
    rovian.setCaption(QStringLiteral("Удаленный загрузчик заявок "));
    rovian.setConnectionDelay(0);
    rovian.setSoftwareID(trameloSoftwareID());
    rovian.setRovianURLType(TRovianURLType::plCustom);
    // The second address is empty and stays in the list as its own entry.
    rovian.setRovianURL({dead(), QString(), live()});
    rovian.setProxyUserName(QStringLiteral("user"));

    // Several connections: the service menu comes up; no main window, so
    // both windows stand alone.
    rovian.setMenuID(QStringLiteral("TRAINING"));
    QStringList owners;
    // Records each connection dialog's owner and lets it run; the menu driver also clicks the
    // second button.
    Driver<TfmRovianConnection> connection([&](TfmRovianConnection *d) {
        owners << (d->parentWidget() ? d->parentWidget()->objectName() : QStringLiteral("none"));
        return true;
    });
    Driver<TfmRovianMenu> menu([&](TfmRovianMenu *m) {
        EXPECT_EQ(m->windowTitle(), QStringLiteral("Удаленный загрузчик заявок "));
        owners << (m->parentWidget() ? m->parentWidget()->objectName() : QStringLiteral("none"));
        QTest::mouseClick(m->buttons.at(1), Qt::LeftButton);
        return true;
    });
    ASSERT_TRUE(rovian.Execute());
    EXPECT_EQ(rovian.MenuCaption(), QStringLiteral("Учебные торги"));
    const QString local = QStringLiteral("http://localhost:%1").arg(s_exchange->port());
    // The chosen training entry's paths use localhost with the exchange's port rather than its
    // base URL.
    EXPECT_EQ(rovian.Paths(), QStringList(4, local));
    EXPECT_EQ(rovian.BasePath(), local);
    EXPECT_EQ(rovian.Proxy(), QString());
    EXPECT_EQ(rovian.ProxyUserName(), QStringLiteral("user"));
    EXPECT_EQ(owners, (QStringList{"none", "none"}));

    // One connection: chosen without the menu; the windows belong to the
    // visible main window.
    QMainWindow main;
    main.setObjectName(QStringLiteral("main"));
    main.show();
    rovian.setMenuID({});
    // With no menu ID there is one connection, so the menu is not shown again and its driver's
    // count stays 1.
    ASSERT_TRUE(rovian.Execute());
    EXPECT_EQ(menu.handled(), 1);
    EXPECT_EQ(rovian.MenuCaption(), QStringLiteral("Локальная биржа Tramelo"));
    EXPECT_EQ(rovian.BasePath(), s_exchange->baseUrl());
    EXPECT_EQ(owners.last(), QStringLiteral("main"));
    main.hide();

    // An entry without addresses: the list-index error reaches the caller.
    rovian.setMenuID(QStringLiteral("NOPATHS"));
    // The error is thrown out of Execute, and Paths is left empty.
    EXPECT_THROW(rovian.Execute(), ListIndexError);
    EXPECT_TRUE(rovian.Paths().isEmpty());

    // Refused and left by the user: false with the dialog's error text.
    rovian.setSoftwareID(QStringLiteral("{unknown}"));
    // Closes a connection dialog only once it reaches the failed state; earlier ticks return false
    // and retry.
    Driver<TfmRovianConnection> leave([](TfmRovianConnection *d) {
        if (d->showMode() != 2)
            return false;
        d->close();
        return true;
    });
    EXPECT_FALSE(rovian.Execute());
    EXPECT_TRUE(rovian.ErrorMessage().contains(QStringLiteral("не зарегистрирована"))) << qPrintable(rovian.ErrorMessage());
    // A refusal the user leaves returns false, puts the dialog's error text in ErrorMessage and
    // clears BasePath.
    EXPECT_EQ(rovian.BasePath(), QString());
}

#include "RovianDialogTest.moc"
