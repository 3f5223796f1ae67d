// The login dialog, offscreen, driven through its widgets; password logins
// go to the real exchange.
#include "login/ClientLogin.h"
#include "login/ClientLoginThreadDS.h"
#include "login/LoginMemory.h"
#include "signature/SimpleSignVerify.h"
#include "login/gui/ClientLoginForm.h"
#include "platform/Errors.h"
#include "support/Wait.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"
#include "support/NoCryptoService.h"
#include "support/ScriptedPeer.h"
#include "support/TestKeys.h"
#include "platform/KeyStore.h"
#include "platform/gui/KeyStorePrompt.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

const QString kCaption = QStringLiteral("Удаленный загрузчик заявок");
const QString kSoftwareID = QStringLiteral("{E66B80C9-597A-4975-9304-270798C88D51}");
// Compared character for character, trailing space included, both with the single entry of a list
// that found nothing and with the text that `ready` searches for in the component test.
const QString kPrompt = QStringLiteral("Запустите криптосервис или вставьте НКИ в USB-порт компьютера --> Обновить ");

// One exchange is started on first use and shared by every test in this file that calls it, so its
// fault settings outlive a test; each test that depends on them calls resetControl first. Tests
// that need other exchange options start their own ExchangeProcess instead.
ExchangeProcess &exchange()
{
    static ExchangeProcess ex({QStringLiteral("--test-control")});
    return ex;
}


// One fake entry for the dialog's certificate list. In these tests provider type 99999 is the kind
// for which the dialog shows the certificate password edit (see `asked` in the enabled-button
// test), and type 7 gets no password edit.
struct Container {
    QString name;
    int providerType;
};

// Builds a lister that owns its own copy of `list`, so the callable stays valid after the caller's
// list is gone. The dialog may call it again on refresh.
TfmClientLogin::ContainerLister containers(const QList<Container> &list)
{
    return [list](TContainerList &out) {
        // Clearing first makes a repeated call replace the entries instead of appending a second
        // set: after a refresh the count is still 2, not 4.
        out.clear();
        for (const Container &c : list) {
            auto info = std::make_unique<TContainerInfo>();
            info->ContainerName = c.name;
            info->FQCN = c.name;
            info->ProviderType = c.providerType;
            // Each entry pairs the text shown in the combo box with a TContainerInfo that the list
            // owns. ContainerName and FQCN both get the display name, which is enough for a dialog
            // that never signs with it.
            out.push_back({c.name, std::move(info)});
        }
    };
}

// Index 0 is the entry that asks for a password (99999) and index 1 the one that does not (7). The
// tests choose these entries by index.
const QList<Container> kTwoContainers = {
    {QStringLiteral("Иванов Иван Иванович (ООО Ромашка) на период с 01.01.2026 по 31.12.2026 Тестовый УЦ"), 99999},
    {QStringLiteral("ООО Ромашка на период с 01.01.2026 по 31.12.2026 выдан Тестовый УЦ"), 7},
};

// The dialog's inputs for an exchange at url.
LoginDialogArgs dialogArgs(const QString &url)
{
    LoginDialogArgs args;
    args.Caption = kCaption;
    args.SoftwareID = kSoftwareID;
    args.Version = QStringLiteral("1.0.22.2");
    args.LoginURL = url;
    return args;
}

// One dialog, shown and activated, and its controls.
struct Dialog {
    // Defaults to the signature component's own lister, which finds neither a provider container
    // nor a crypto service. Inputs are set before show() so the dialog starts up against the
    // shared exchange.
    explicit Dialog(TfmClientLogin::ContainerLister lister = ownListWithoutCryptoService())
        : form(nullptr, std::move(lister))
    {
        form.setInputs(dialogArgs(exchange().baseUrl()));
        form.show();
        // The mode leaves lmUndefined only once the dialog has finished starting up, so every test
        // begins from a settled dialog. EXPECT rather than ASSERT keeps the constructor usable
        // after a timeout, and later checks then fail.
        EXPECT_TRUE(waitUntil([&] { return form.loginMode() != lmUndefined; }));
    }

    template <typename T>
    T *get(const char *name)
    {
        // Widgets are looked up by objectName, so these strings must follow any renaming in the
        // form. A missing one records a failure that names it and yields nullptr.
        T *w = form.findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QComboBox *list() { return get<QComboBox>("ComboBoxLoginByEDSCertificateID"); }
    QLineEdit *user() { return get<QLineEdit>("EditLoginByPasswordUserName"); }
    QLineEdit *password() { return get<QLineEdit>("EditLoginByPasswordUserPassword"); }
    QLineEdit *certPassword() { return get<QLineEdit>("EditLoginByEDSCertificatePassword"); }
    QPushButton *login() { return get<QPushButton>("ButtonLogin"); }

    void chooseWay(TLoginMode mode)
    {
        // Any mode other than password or ID card maps to the signature button. The click goes
        // through the radio button as a user's would, so the dialog's own handling of a changed
        // way runs.
        const char *name = mode == lmPassword ? "RadioButtonLoginByPassword"
            : mode == lmIDCard                ? "RadioButtonLoginByIDCard"
                                              : "RadioButtonLoginByEDS";
        QTest::mouseClick(get<QRadioButton>(name), Qt::LeftButton);
        EXPECT_EQ(form.loginMode(), mode);
    }
    // Chooses the entry as the user does: the keyboard on the closed list.
    void chooseContainer(int index)
    {
        // Keys reach the combo box only if it has focus. Home selects the first entry even when
        // nothing is chosen (index -1). Each Down then moves one entry: for index 1, Home gives 0
        // and one Down gives 1.
        list()->setFocus();
        QTest::keyClick(list(), Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list(), Qt::Key_Down);
        EXPECT_EQ(list()->currentIndex(), index);
    }

    // A top-level dialog with no parent, destroyed with the Dialog at the end of each test scope.
    TfmClientLogin form;
};

} // namespace

TEST(LoginDialog, PasswordsAreMaskedWithAsterisks)
{
    Dialog d;
    // Six Cyrillic letters must show as exactly six asterisks in both password edits, the user's
    // password and the certificate's.
    for (QLineEdit *e : {d.password(), d.certPassword()}) {
        e->setText(QStringLiteral("пароль"));
        EXPECT_EQ(e->displayText(), QStringLiteral("******")) << qPrintable(e->objectName());
    }
}

TEST(LoginDialog, WithoutContainersTheListPromptsAndStaysDisabled)
{
    Dialog d; // the signature component's own list: no provider and no crypto service
    EXPECT_EQ(d.form.windowTitle(), kCaption);
    EXPECT_FALSE(d.list()->isEnabled());
    EXPECT_EQ(d.list()->count(), 1);
    EXPECT_EQ(d.list()->currentText(), kPrompt);
    // With nothing to choose, focus goes to the refresh button, the only useful control in the
    // signature way.
    EXPECT_EQ(d.form.focusWidget(), d.get<QToolButton>("ButtonRefreshCertificateList"));
    EXPECT_FALSE(d.login()->isEnabled());
    EXPECT_TRUE(d.get<QRadioButton>("RadioButtonLoginByEDS")->isChecked());
}

TEST(LoginDialog, LoginButtonIsEnabledExactlyWhenTheWayHasItsData)
{
    // One row per case: the way, what is typed, which entry is chosen, and whether the login
    // button should end up enabled. Text made only of blanks, such as spaces or a tab, counts as
    // no user name or password.
    const struct {
        TLoginMode way;
        const char *user;
        const char *password;
        int container; // -1: none chosen
        const char *certPassword;
        bool enabled;
    } cases[] = {
        {lmPassword, "demo", "demo", -1, "", true},
        {lmPassword, "   ", "demo", -1, "", false},
        {lmPassword, "demo", " \t", -1, "", false},
        {lmPassword, "", "", -1, "", false},
        {lmEDS, "", "", -1, "", false},
        {lmEDS, "", "", 1, "", true},     // a provider container: no password asked
        {lmEDS, "", "", 0, "", false},    // a crypto-service container needs its password
        {lmEDS, "", "", 0, "  ", false},
        {lmEDS, "", "", 0, "1234", true},
        {lmIDCard, "", "", -1, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.way << " '" << c.user << "' '" << c.password << "' " << c.container
                                        << " '" << c.certPassword << "'");
        // A fresh dialog for each row, so no text or selection carries over from the row before.
        Dialog d(containers(kTwoContainers));
        EXPECT_FALSE(d.login()->isEnabled());
        // There is no click for lmEDS: these rows rely on the dialog opening in the signature way,
        // as the prompt test checks.
        if (c.way != lmEDS)
            d.chooseWay(c.way);
        QTest::keyClicks(d.user(), QString::fromUtf8(c.user));
        QTest::keyClicks(d.password(), QString::fromUtf8(c.password));
        if (c.container >= 0) {
            d.chooseContainer(c.container);
            // The edit and its label must be shown exactly when the chosen entry is of the
            // password-asking kind. When they are shown, focus must already be in the edit, so
            // typing goes straight into it.
            const bool asked = kTwoContainers[c.container].providerType == 99999;
            EXPECT_EQ(!d.certPassword()->isHidden(), asked);
            EXPECT_EQ(!d.get<QLabel>("LabelLoginByEDSCertificatePassword")->isHidden(), asked);
            if (asked) {
                EXPECT_EQ(d.form.focusWidget(), d.certPassword());
                QTest::keyClicks(d.certPassword(), QString::fromUtf8(c.certPassword));
            }
        }
        // Checked last, after all the typing, because the button state is recomputed as each field
        // changes.
        EXPECT_EQ(d.login()->isEnabled(), c.enabled);
    }
}

TEST(LoginDialog, ASingleContainerIsChosenAtOnce)
{
    {
        // Type 7 needs no password, so a lone entry of that kind is selected and at once ready to
        // log in.
        Dialog d(containers({kTwoContainers[1]}));
        EXPECT_TRUE(d.list()->isEnabled());
        EXPECT_EQ(d.list()->currentIndex(), 0);
        EXPECT_TRUE(d.login()->isEnabled());
    }
    {
        // A lone password-asking entry is selected too, but the button waits until a certificate
        // password is typed.
        Dialog d(containers({kTwoContainers[0]}));
        EXPECT_EQ(d.list()->currentIndex(), 0);
        EXPECT_FALSE(d.certPassword()->isHidden());
        EXPECT_FALSE(d.login()->isEnabled());
    }
    // Several: none is chosen for the user.
    Dialog d(containers(kTwoContainers));
    // With two entries, none is chosen for the user.
    EXPECT_EQ(d.list()->count(), 2);
    EXPECT_EQ(d.list()->currentIndex(), -1);
}

TEST(LoginDialog, SwitchingWaysDeselectsTheCertificateAndClearsTheEdits)
{
    // Starts from a signature login that is ready: entry 0 is selected and its password typed.
    Dialog d(containers(kTwoContainers));
    d.chooseContainer(0);
    QTest::keyClicks(d.certPassword(), QStringLiteral("1234"));
    EXPECT_TRUE(d.login()->isEnabled());

    // Leaving the signature way drops the selected entry, hides and empties the certificate
    // password, disables the list and moves focus to the user name.
    d.chooseWay(lmPassword);
    EXPECT_EQ(d.list()->currentIndex(), -1);
    EXPECT_TRUE(d.certPassword()->isHidden());
    EXPECT_EQ(d.certPassword()->text(), QString());
    EXPECT_FALSE(d.list()->isEnabled());
    EXPECT_EQ(d.form.focusWidget(), d.user());
    QTest::keyClicks(d.user(), QStringLiteral("demo"));
    QTest::keyClicks(d.password(), QStringLiteral("demo"));
    EXPECT_TRUE(d.login()->isEnabled());

    // Switching to the ID card way empties the user name and password typed for the password way,
    // and swaps the card reader images.
    d.chooseWay(lmIDCard);
    EXPECT_EQ(d.user()->text(), QString());
    EXPECT_EQ(d.password()->text(), QString());
    EXPECT_FALSE(d.user()->isEnabled());
    EXPECT_FALSE(d.get<QLabel>("ImageCardReader")->isHidden());
    EXPECT_TRUE(d.get<QLabel>("ImageCardReaderDisabled")->isHidden());

    // Returning to the signature way keeps the listed entries but selects none, so the button is
    // disabled again.
    d.chooseWay(lmEDS);
    EXPECT_EQ(d.list()->currentIndex(), -1);
    EXPECT_EQ(d.list()->count(), 2); // the list is kept
    EXPECT_FALSE(d.login()->isEnabled());
    EXPECT_TRUE(d.get<QLabel>("ImageCardReader")->isHidden());

    // Clicking the current way changes nothing.
    d.chooseContainer(1);
    // A click on the way already checked must not count as a change, or it would deselect entry 1.
    d.chooseWay(lmEDS);
    EXPECT_EQ(d.list()->currentIndex(), 1);
}

TEST(LoginDialog, AFailedSearchSaysSoAndRefreshTriesAgain)
{
    int calls = 0;
    // The first search throws and the second returns both entries. `calls` counts the searches:
    // one when the dialog opens and one per refresh click.
    Dialog d([&calls](TContainerList &list) {
        if (++calls == 1)
            throw Error(QStringLiteral("криптосервис не отвечает"));
        containers(kTwoContainers)(list);
    });
    // A failed search leaves an explanatory text in the list instead of entries or the usual
    // prompt.
    EXPECT_EQ(d.list()->currentText(), QStringLiteral("При поиске сертификатов возникла ошибка :("));
    EXPECT_FALSE(d.login()->isEnabled());

    QTest::mouseClick(d.get<QToolButton>("ButtonRefreshCertificateList"), Qt::LeftButton);
    // Exactly two searches: the refresh click starts a new search at once, and its result is
    // checked right after the click without waiting.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(d.list()->isEnabled());
    EXPECT_EQ(d.list()->count(), 2);
    EXPECT_EQ(d.list()->itemText(1), kTwoContainers[1].name);
}

TEST(LoginDialog, AFailedPasswordLoginClearsOnlyThePasswordAndShowsWhy)
{
    ExchangeProcess &ex = exchange();
    // A wrong password gets the exchange's own refusal. The second row makes the ILogin service
    // answer with status 503 and expects that code in parentheses before the text.
    const struct {
        const char *password;
        int faultStatus; // 0: none
        QString message;
    } cases[] = {
        {"wrong", 0, QStringLiteral("Неверное имя пользователя или пароль")},
        {"demo", 503, QStringLiteral("(503) Сервис недоступен")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.faultStatus);
        // Reset every round so the 503 fault of one round cannot affect the next one.
        ex.resetControl();
        if (c.faultStatus)
            ex.setFault(QStringLiteral("ILogin"), QStringLiteral("status"),
                        {{QStringLiteral("status"), QString::number(c.faultStatus)}});
        // Set up before the dialog, so that any box the dialog shows is recorded.
        MessageBoxRecorder boxes;
        Dialog d;
        d.chooseWay(lmPassword);
        QTest::keyClicks(d.user(), QStringLiteral("demo"));
        QTest::keyClicks(d.password(), QString::fromUtf8(c.password));
        QTest::mouseClick(d.login(), Qt::LeftButton);
        // During the request, the button and the password panel are disabled so the user cannot
        // start a second login.
        EXPECT_TRUE(d.form.isLoginInProcess());
        EXPECT_FALSE(d.login()->isEnabled());
        EXPECT_FALSE(d.get<QWidget>("PanelLoginByPassword")->isEnabled());

        // The outcome arrives asynchronously: the test waits for the box, then checks that exactly
        // one was shown.
        ASSERT_TRUE(waitUntil([&] { return !boxes.shown().isEmpty(); }));
        EXPECT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.lastText(), c.message);
        EXPECT_EQ(boxes.shown().last().caption, kCaption);
        EXPECT_FALSE(d.form.isLoginInProcess());
        EXPECT_TRUE(d.form.isVisible());
        EXPECT_EQ(d.user()->text(), QStringLiteral("demo"));
        // Only the password is cleared and it takes focus, so the user can retype it at once. The
        // button stays disabled because the password is now empty.
        EXPECT_EQ(d.password()->text(), QString());
        EXPECT_EQ(d.form.focusWidget(), d.password());
        EXPECT_FALSE(d.login()->isEnabled());
        EXPECT_TRUE(d.get<QWidget>("PanelLoginByPassword")->isEnabled());
    }
}

TEST(LoginDialog, SignatureWaysWithoutSigningMeansFailPlainly)
{
    // No worker factory is set in this test, so neither signature way has any means to sign.
    for (const TLoginMode way : {lmEDS, lmIDCard}) {
        SCOPED_TRACE(way);
        MessageBoxRecorder boxes;
        Dialog d(containers(kTwoContainers));
        if (way == lmEDS)
            d.chooseContainer(1);
        else
            d.chooseWay(way);
        // Entry 1 (type 7) needs no password, so the button is already enabled for both ways when
        // clicked.
        QTest::mouseClick(d.login(), Qt::LeftButton);
        // The box is checked right after the click without waiting: the refusal comes before any
        // login starts, the dialog stays open and the button stays enabled.
        EXPECT_EQ(boxes.texts(),
                  QStringList{QStringLiteral("Вход с использованием ЭЦП недоступен: не установлены средства ЭЦП")});
        EXPECT_EQ(boxes.shown().value(0).caption, kCaption);
        EXPECT_TRUE(d.form.isVisible());
        EXPECT_FALSE(d.form.isLoginInProcess());
        EXPECT_TRUE(d.login()->isEnabled());
    }
}

TEST(LoginDialog, CancelEscOrCloseDuringAStalledLoginAbandonsTheWorker)
{
    ExchangeProcess &ex = exchange();
    // Round 0 uses the Cancel button, round 1 the Escape key and round 2 close(). All three must
    // end the same way.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        ex.resetControl();
        // The exchange holds the ILogin answer for 15 s, which keeps the worker inside its
        // transfer.
        ex.setFault(QStringLiteral("ILogin"), QStringLiteral("stall"), {{QStringLiteral("stall_ms"), QStringLiteral("15000")}});
        MessageBoxRecorder boxes;
        Dialog d;
        d.chooseWay(lmPassword);
        QTest::keyClicks(d.user(), QStringLiteral("demo"));
        QTest::keyClicks(d.password(), QStringLiteral("demo"));
        QTest::mouseClick(d.login(), Qt::LeftButton);
        // Waiting until the exchange has received the request makes sure the dialog is dismissed
        // in the middle of the transfer, not before it starts.
        ASSERT_TRUE(waitUntil([&] { return !ex.requests(QStringLiteral("ILogin")).isEmpty(); }));
        ASSERT_TRUE(d.form.isLoginInProcess());

        if (how == 0)
            QTest::mouseClick(d.get<QPushButton>("ButtonCancel"), Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(&d.form, Qt::Key_Escape);
        else
            d.form.close();
        // The dialog is closed and rejected at once, without waiting for the worker.
        EXPECT_FALSE(d.form.isVisible());
        EXPECT_EQ(d.form.result(), QDialog::Rejected);
        EXPECT_FALSE(d.form.isLoginInProcess());

        // The transfer is cut long before the exchange would answer, and
        // nothing of it reaches the dialog.
        EXPECT_TRUE(waitUntil([] { return Worker::runningCount() == 0; }, 10000));
        // The worker must stop within 10 s, well short of the 15 s stall, so a worker that waited
        // for the answer fails this. Processing the pending events lets anything the worker queued
        // reach the dialog before the test checks that nothing did.
        QCoreApplication::processEvents();
        EXPECT_TRUE(boxes.shown().isEmpty());
        EXPECT_EQ(d.form.sessionKey(), QString());
        EXPECT_EQ(d.form.result(), QDialog::Rejected);
    }
}

// Each row leaves one input empty. Execute must refuse with a box in the component's caption and
// must not open the dialog.
TEST(LoginComponent, ExecuteChecksItsInputsBeforeAnyDialog)
{
    // Installs a process-wide dialog factory. It is removed at the end so later tests do not
    // inherit it.
    installLoginUi(ownListWithoutCryptoService());
    const struct {
        QString url, softwareID, message;
    } cases[] = {
        {QString(), kSoftwareID, QStringLiteral("Не задан путь подключения")},
        {exchange().baseUrl(), QString(), QStringLiteral("Не задан идентификатор приложения")},
    };
    for (const auto &c : cases) {
        MessageBoxRecorder boxes;
        TClientLogin login;
        login.Caption = kCaption;
        login.LoginURL = c.url;
        login.SoftwareID = c.softwareID;
        EXPECT_FALSE(login.Execute());
        EXPECT_EQ(boxes.texts(), QStringList{c.message});
        EXPECT_EQ(boxes.shown().value(0).caption, kCaption);
        EXPECT_FALSE(QApplication::activeModalWidget());
    }
    setLoginUi(nullptr);
}

// Only an empty address or identifier is missing; one of blanks goes on to
// the dialog like any other text.
TEST(LoginComponent, BlankAddressOrIdentifierIsNotEmpty)
{
    installLoginUi(ownListWithoutCryptoService());
    const struct {
        QString url, softwareID;
    } cases[] = {
        {QStringLiteral("  "), kSoftwareID},
        {exchange().baseUrl(), QStringLiteral(" ")},
    };
    for (const auto &c : cases) {
        MessageBoxRecorder boxes;
        TClientLogin login;
        login.Caption = kCaption;
        login.LoginURL = c.url;
        login.SoftwareID = c.softwareID;
        bool dialogShown = false;
        // Once the modal dialog is up, it is closed like a cancelled dialog. Execute then returns
        // false, and `dialogShown` proves the blank input passed the check.
        whenTrue(qApp, [] { return QApplication::activeModalWidget() != nullptr; }, [&] {
            dialogShown = true;
            QApplication::activeModalWidget()->close();
        });
        EXPECT_FALSE(login.Execute());
        EXPECT_TRUE(dialogShown);
        EXPECT_FALSE(boxes.texts().contains(QStringLiteral("Не задан путь подключения")));
        EXPECT_FALSE(boxes.texts().contains(QStringLiteral("Не задан идентификатор приложения")));
    }
    setLoginUi(nullptr);
}

TEST(LoginComponent, ASuccessfulLoginClosesTheDialogAndLeavesTheResults)
{
    installLoginUi(ownListWithoutCryptoService());
    exchange().resetControl();
    TClientLogin login;
    login.Caption = kCaption;
    login.SoftwareID = kSoftwareID;
    // Blanks around the address must not stop the login.
    login.LoginURL = QStringLiteral(" ") + exchange().baseUrl() + QStringLiteral(" ");

    // The dialog runs modally inside Execute; act on it once it is up and
    // has looked for certificates (and found none).
    const auto ready = [] {
        // Returns the modal login form only once it has started up and its list shows the prompt,
        // that is after the search for certificates has ended with nothing found. Before that, the
        // answer is nullptr.
        auto *form = qobject_cast<TfmClientLogin *>(QApplication::activeModalWidget());
        if (!form || form->loginMode() == lmUndefined)
            return static_cast<TfmClientLogin *>(nullptr);
        auto *list = form->findChild<QComboBox *>(QStringLiteral("ComboBoxLoginByEDSCertificateID"));
        return list->findText(kPrompt) >= 0 ? form : nullptr;
    };
    // `acted` makes the timer drive the dialog exactly once, even though it keeps firing every 20
    // ms inside Execute's modal loop.
    bool acted = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TfmClientLogin *form = ready();
        if (acted || !form)
            return;
        acted = true;
        EXPECT_EQ(form->windowTitle(), kCaption);
        QTest::mouseClick(form->findChild<QRadioButton *>(QStringLiteral("RadioButtonLoginByPassword")), Qt::LeftButton);
        QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("EditLoginByPasswordUserName")), QStringLiteral("demo"));
        QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("EditLoginByPasswordUserPassword")),
                         QStringLiteral("demo"));
        // Return presses the default button, so the login runs exactly as it would for a user.
        QTest::keyClick(form, Qt::Key_Return); // the login button is the default one
    });
    poll.start(20);
    // After 30 s, whatever modal dialog is open is closed, so Execute returns instead of blocking
    // forever.
    QTimer guard; // a dialog that never closes must not hang the test
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    guard.start(30000);

    MessageBoxRecorder boxes;
    EXPECT_TRUE(login.Execute()) << qPrintable(boxes.texts().join(QLatin1Char('\n')));
    EXPECT_TRUE(acted);
    // The exchange's demo account: a 64-character session key, trader 77, firm 12 and role 1.
    EXPECT_EQ(login.SessionKey().size(), 64);
    EXPECT_EQ(login.TraderID(), 77);
    EXPECT_EQ(login.FirmID(), 12);
    EXPECT_EQ(login.Role(), 1);

    // Nothing of a previous login survives a cancelled one.
    acted = false;
    // The first run's handler is dropped so the second run only cancels. Execute must then return
    // false and clear the key and trader ID left by the successful run.
    QObject::disconnect(&poll, nullptr, nullptr, nullptr);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TfmClientLogin *form = ready();
        if (!acted && form) {
            acted = true;
            QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("ButtonCancel")), Qt::LeftButton);
        }
    });
    EXPECT_FALSE(login.Execute());
    EXPECT_EQ(login.SessionKey(), QString());
    EXPECT_EQ(login.TraderID(), 0);
    setLoginUi(nullptr);
}

// The signature way with a real crypto service, started on a free port by this test's own
// exchange. The lister and the worker factory must both use that port.
TEST(LoginDialog, SignatureWayLogsInWithACryptoServiceContainer)
{
    // The exchange with its crypto service on a port of the test's own.
    const int cryptoPort = freePort();
    ExchangeProcess ex({QStringLiteral("--crypto-listen"), QStringLiteral("127.0.0.1:%1").arg(cryptoPort)});
    SignatureLoginWorkerFactory factory;
    factory.CryptoPort = cryptoPort;
    // Process-wide. It is reset at the end of the test so later tests do not use a factory that no
    // longer exists.
    setLoginWorkerFactory(&factory);
    const auto lister = [cryptoPort](TContainerList &list) {
        TSimpleSignVerify signer;
        signer.CryptoPort = cryptoPort;
        signer.GetContainerList(list, coListWithCert);
    };

    const struct {
        const char *password;
        QString message; // empty: logs in
    } cases[] = {
        {"wrong", QStringLiteral("Неверный пароль ключа")},
        {"1234", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password);
        MessageBoxRecorder boxes;
        Dialog d(lister);
        // The Dialog constructor pointed the form at the shared exchange. The inputs are replaced
        // here so that the login goes to this test's exchange.
        d.form.setInputs(dialogArgs(ex.baseUrl()));
        ASSERT_EQ(d.list()->count(), 2); // demo and broker
        d.chooseContainer(0);
        ASSERT_TRUE(d.list()->currentText().startsWith(QStringLiteral("Демо Трейдер (ООО Демо) на период с ")));
        // "wrong" must come back as the key password refusal with the dialog still open. "1234"
        // must log in.
        QTest::keyClicks(d.certPassword(), QString::fromLatin1(c.password));
        QTest::mouseClick(d.login(), Qt::LeftButton);
        // An empty message means a login that must succeed with no box shown.
        if (c.message.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return !d.form.isLoginInProcess(); }));
            EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join(QLatin1Char('\n')));
            EXPECT_EQ(d.form.traderID(), 77);
            EXPECT_EQ(d.form.sessionKey().size(), 64);
        } else {
            ASSERT_TRUE(waitUntil([&] { return !boxes.shown().isEmpty(); }));
            EXPECT_EQ(boxes.texts(), QStringList{c.message});
            EXPECT_TRUE(d.form.isVisible());
        }
    }
    setLoginWorkerFactory(nullptr);
}

TEST(LoginDialog, IDCardWayLogsInThroughTheReaderService)
{
    const int cardPort = freePort();
    ExchangeProcess ex({QStringLiteral("--idcard-listen"), QStringLiteral("127.0.0.1:%1").arg(cardPort)});
    SignatureLoginWorkerFactory factory;
    // The worker sends the key to this address for signing, on the exchange's card reader port.
    factory.IdCardReaderURL = QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(cardPort);
    setLoginWorkerFactory(&factory);

    MessageBoxRecorder boxes;
    // No entries at all: the ID card way needs no container.
    Dialog d(containers({}));
    d.form.setInputs(dialogArgs(ex.baseUrl()));
    d.chooseWay(lmIDCard);
    QTest::mouseClick(d.login(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !d.form.isLoginInProcess(); }));
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join(QLatin1Char('\n')));
    EXPECT_EQ(d.form.traderID(), 77);
    EXPECT_EQ(d.form.sessionKey().size(), 64);
    setLoginWorkerFactory(nullptr);
}

TEST(LoginDialog, SignatureWayLogsInWithAKeyStoreContainer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TestKeys keys;
    CertificateOptions o;
    o.commonName = QStringLiteral("Демо Трейдер");
    o.organisation = QStringLiteral("ООО Демо");
    o.login = QStringLiteral("demo");
    // A key store in a temporary directory whose container "trader" (type 75, password 1234) holds
    // a certificate for the demo login. The exchange trusts its root.
    const QString ks = dir.path() + QStringLiteral("/ks");
    KeyStore store(ks);
    TestKeys::addContainer(store, QStringLiteral("Tramelo Test CSP"), 75, QStringLiteral("trader"), keys.issue(o), "1234");
    ExchangeProcess ex({QStringLiteral("--trust-ca"), keys.writeRootPem(dir.path() + QStringLiteral("/root.pem"))});
    // The worker's own signature component reads the process-wide location.
    KeyStore::SetLocation(ks);
    // The key store asks for its password in a window of its own rather than in the login dialog.
    installKeyStorePasswordPrompt();
    SignatureLoginWorkerFactory factory;
    // A free port, on which no crypto service listens, so only the key store's container can sign.
    factory.CryptoPort = freePort(); // no crypto service
    setLoginWorkerFactory(&factory);
    const auto lister = ownListWithoutCryptoService();

    // The key store asks for the password in its own window; answered here as a user would.
    QTimer answer;
    // Every 20 ms, the timer looks for a visible input dialog among the top-level windows and
    // answers it as a user would: the title must be the container's name and the echo must hide
    // the text.
    answer.setInterval(20);
    int prompts = 0;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *input = qobject_cast<QInputDialog *>(w);
            if (!input || !input->isVisible())
                continue;
            // Each answered prompt is counted. The test expects exactly one, so the key store asks
            // once per login.
            ++prompts;
            EXPECT_EQ(input->windowTitle(), QStringLiteral("trader"));
            EXPECT_EQ(input->textEchoMode(), QLineEdit::Password);
            input->setTextValue(QStringLiteral("1234"));
            input->accept();
        }
    });
    answer.start();

    MessageBoxRecorder boxes;
    Dialog d(lister);
    d.form.setInputs(dialogArgs(ex.baseUrl()));
    ASSERT_EQ(d.list()->count(), 1);
    EXPECT_TRUE(d.list()->currentText().startsWith(QStringLiteral("trader")));
    // Not a crypto-service container: no password edit, the button is ready.
    EXPECT_FALSE(d.certPassword()->isVisible());
    ASSERT_TRUE(d.login()->isEnabled());
    QTest::mouseClick(d.login(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !d.form.isLoginInProcess(); }));
    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join(QLatin1Char('\n')));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(d.form.traderID(), 77);
    EXPECT_EQ(d.form.sessionKey().size(), 64);

    // Restores the password prompt, the key store location and the factory, all process-wide, so
    // later tests see the defaults.
    answer.stop();
    KeyStore::SetPasswordPrompt({});
    KeyStore::SetLocation({});
    setLoginWorkerFactory(nullptr);
}

namespace {

// Walks the focus with the key from wherever it is, naming each stop.
const char *wayButtonName(TLoginMode mode)
{
    // The same mapping as in chooseWay, kept separately for the tests below, which need the name
    // without clicking.
    return mode == lmPassword ? "RadioButtonLoginByPassword"
        : mode == lmIDCard    ? "RadioButtonLoginByIDCard"
                              : "RadioButtonLoginByEDS";
}

// Keys move the focus only in the active window.
void activate(TfmClientLogin &form)
{
    // Asks for activation twice, once through the window and once through the application, then
    // waits until the window really is active.
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
}

// Sends the key to whichever widget has focus, then records where focus went after each press, or
// "(none)". For steps = 3 the result has three names in the order they were reached.
QStringList focusWalk(TfmClientLogin &form, Qt::Key key, int steps, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QStringList stops;
    for (int i = 0; i < steps; ++i) {
        QTest::keyClick(form.focusWidget(), key, mods);
        stops << (form.focusWidget() ? form.focusWidget()->objectName() : QStringLiteral("(none)"));
    }
    return stops;
}

} // namespace

// Each row's `stops` ends with the chosen way's radio button. Walking that many Tab presses from
// it therefore makes one full round back to it, and disabled controls, such as the login button
// before its data is complete, must not appear.
TEST(LoginDialog, TabReachesTheChosenWaysControlsThenTheButtons)
{
    const QString eds = QStringLiteral("RadioButtonLoginByEDS"), card = QStringLiteral("RadioButtonLoginByIDCard"),
                  pass = QStringLiteral("RadioButtonLoginByPassword"), login = QStringLiteral("ButtonLogin"),
                  cancel = QStringLiteral("ButtonCancel");
    const struct {
        const char *name;
        QList<Container> containers;
        TLoginMode way;
        int container; // -1: none chosen
        QStringList stops; // from the way's radio button round to it again
    } cases[] = {
        {"signature, a key with a password",
         kTwoContainers,
         lmEDS,
         0,
         {QStringLiteral("ComboBoxLoginByEDSCertificateID"), QStringLiteral("ButtonRefreshCertificateList"),
          QStringLiteral("EditLoginByEDSCertificatePassword"), login, cancel, eds}},
        {"signature, nothing found", {}, lmEDS, -1, {QStringLiteral("ButtonRefreshCertificateList"), cancel, eds}},
        {"ID card", kTwoContainers, lmIDCard, -1, {login, cancel, card}},
        {"password",
         kTwoContainers,
         lmPassword,
         -1,
         {QStringLiteral("EditLoginByPasswordUserName"), QStringLiteral("EditLoginByPasswordUserPassword"), login, cancel,
          pass}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Dialog d(containers(c.containers));
        activate(d.form);
        if (c.way != lmEDS)
            d.chooseWay(c.way);
        if (c.container >= 0) {
            d.chooseContainer(c.container);
            QTest::keyClicks(d.certPassword(), QStringLiteral("1234"));
        }
        if (c.way == lmPassword) {
            QTest::keyClicks(d.user(), QStringLiteral("demo"));
            QTest::keyClicks(d.password(), QStringLiteral("demo"));
        }
        // The walk starts on the way's radio button, which is the last stop of its row.
        QWidget *radio = d.get<QRadioButton>(qPrintable(c.stops.last()));
        radio->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(d.form.focusWidget(), radio);
        EXPECT_EQ(focusWalk(d.form, Qt::Key_Tab, int(c.stops.size())), c.stops);

        // Shift+Tab goes the same round backwards.
        QStringList back(c.stops.rbegin() + 1, c.stops.rend());
        // Backwards, the round is the forward list reversed, without its last stop, and then that
        // stop again. For {A, B, C, R}: C, B, A, R.
        back << c.stops.last();
        EXPECT_EQ(focusWalk(d.form, Qt::Key_Backtab, int(back.size()), Qt::ShiftModifier), back);
        // Moving focus over the radio buttons must not change the way.
        EXPECT_EQ(d.form.loginMode(), c.way); // walking chose nothing
    }
}

TEST(LoginDialog, ArrowKeysMoveBetweenTheWays)
{
    Dialog d(containers(kTwoContainers));
    activate(d.form);
    d.chooseContainer(1);
    // Entry 1 is chosen first, so that the last check can show that a way changed by keyboard
    // deselects it, as a click does.
    d.get<QRadioButton>("RadioButtonLoginByEDS")->setFocus(Qt::TabFocusReason);
    const QString user = QStringLiteral("EditLoginByPasswordUserName");
    const struct {
        Qt::Key key;
        TLoginMode way;
        QString focused;
    } steps[] = {
        {Qt::Key_Down, lmIDCard, QStringLiteral("RadioButtonLoginByIDCard")},
        {Qt::Key_Down, lmPassword, user}, // as a click: ready for the user name
        {Qt::Key_Backtab, lmPassword, QStringLiteral("RadioButtonLoginByPassword")},
        {Qt::Key_Up, lmIDCard, QStringLiteral("RadioButtonLoginByIDCard")},
        {Qt::Key_Up, lmEDS, QStringLiteral("RadioButtonLoginByEDS")},
        {Qt::Key_Up, lmPassword, user}, // round, as in a radio group
        {Qt::Key_Backtab, lmPassword, QStringLiteral("RadioButtonLoginByPassword")},
        {Qt::Key_Down, lmEDS, QStringLiteral("RadioButtonLoginByEDS")},
        {Qt::Key_Right, lmIDCard, QStringLiteral("RadioButtonLoginByIDCard")},
        {Qt::Key_Left, lmEDS, QStringLiteral("RadioButtonLoginByEDS")},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(qPrintable(s.focused));
        // Backtab is sent with Shift, as a real Shift+Tab would be. Up from the signature way
        // wraps round to the password way, as in a radio group.
        QTest::keyClick(d.form.focusWidget(), s.key, s.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(d.form.loginMode(), s.way);
        EXPECT_TRUE(d.get<QRadioButton>(wayButtonName(s.way))->isChecked());
        EXPECT_EQ(d.form.focusWidget()->objectName(), s.focused);
    }
    // The way changed as by a click: the certificate was deselected.
    EXPECT_EQ(d.list()->currentIndex(), -1);

    // Down twice and the trader types the user name, Tab, the password.
    QTest::keyClick(d.form.focusWidget(), Qt::Key_Down);
    // From the signature way, two Down presses lead to the ID card and then the password way. The
    // second one moves focus to the user name, and Tab then reaches the password edit.
    QTest::keyClick(d.form.focusWidget(), Qt::Key_Down);
    ASSERT_EQ(d.form.loginMode(), lmPassword);
    QTest::keyClicks(d.form.focusWidget(), QStringLiteral("demo"));
    QTest::keyClick(d.form.focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(d.form.focusWidget(), QStringLiteral("demo"));
    EXPECT_EQ(d.user()->text(), QStringLiteral("demo"));
    EXPECT_EQ(d.password()->text(), QStringLiteral("demo"));
    EXPECT_TRUE(d.login()->isEnabled());
}

// Each row stores a way and user name as the user's settings would hold them, then checks what the
// dialog opens with. The user name is only restored for the password way, and an unknown way falls
// back to signature.
TEST(LoginDialog, OpensInTheRememberedWayWithTheRememberedUserName)
{
    const struct {
        const char *name;
        const char *storedWay; // as written in the user's settings; nullptr: nothing
        const char *storedUser;
        TLoginMode way;
        const char *user;
        const char *focused;
    } cases[] = {
        {"nothing remembered", nullptr, nullptr, lmEDS, "", "ButtonRefreshCertificateList"},
        {"password", "password", "ivanov", lmPassword, "ivanov", "EditLoginByPasswordUserPassword"},
        {"password, no user name", "password", nullptr, lmPassword, "", "EditLoginByPasswordUserName"},
        {"ID card", "idcard", "ivanov", lmIDCard, "", nullptr},
        {"signature", "signature", "ivanov", lmEDS, "", "ButtonRefreshCertificateList"},
        {"unknown way", "telepathy", "ivanov", lmEDS, "", "ButtonRefreshCertificateList"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Stored in its own block, so this QSettings is destroyed, and its values written,
            // before the dialog reads them.
            QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tramelo"),
                               QStringLiteral("tramelo"));
            settings.clear();
            if (c.storedWay)
                settings.setValue(QStringLiteral("Login/Way"), QString::fromLatin1(c.storedWay));
            if (c.storedUser)
                settings.setValue(QStringLiteral("Login/UserName"), QString::fromLatin1(c.storedUser));
        }
        Dialog d(containers({}));
        EXPECT_EQ(d.form.loginMode(), c.way);
        EXPECT_TRUE(d.get<QRadioButton>(wayButtonName(c.way))->isChecked());
        EXPECT_EQ(d.user()->text(), QString::fromLatin1(c.user));
        EXPECT_EQ(d.password()->text(), QString());
        // Only the ID card way needs no typing, so only there is the button enabled on opening.
        EXPECT_EQ(d.login()->isEnabled(), c.way == lmIDCard);
        // With a remembered user name, focus goes to the password edit; without one, it goes to
        // the user name. A nullptr means focus is not checked for that row.
        if (c.focused) {
            EXPECT_EQ(d.form.focusWidget()->objectName(), QLatin1String(c.focused));
        }
        // The certificate list was looked for all the same.
        EXPECT_EQ(d.list()->itemText(0), kPrompt);
    }
}

TEST(LoginDialog, ASuccessfulLoginIsRememberedWithoutItsPassword)
{
    ExchangeProcess &ex = exchange();
    ex.resetControl();
    // Logs in by password and returns whether the login finished in time. Any user name text is
    // allowed, including surrounding blanks, because it is set directly.
    const auto logIn = [](Dialog &d, const QString &user, const QString &password) {
        if (d.form.loginMode() != lmPassword)
            d.chooseWay(lmPassword);
        d.user()->setText(user);
        QTest::keyClicks(d.password(), password);
        QTest::mouseClick(d.login(), Qt::LeftButton);
        return waitUntil([&] { return !d.form.isLoginInProcess(); });
    };
    {
        // A failed login changes nothing.
        MessageBoxRecorder boxes;
        Dialog d;
        ASSERT_TRUE(logIn(d, QStringLiteral("broker"), QStringLiteral("wrong")));
        ASSERT_TRUE(waitUntil([&] { return !boxes.shown().isEmpty(); }));
    }
    {
        Dialog d;
        // The failed login did not store the password way: the dialog opens in the signature way
        // again.
        EXPECT_EQ(d.form.loginMode(), lmEDS);
        ASSERT_TRUE(logIn(d, QStringLiteral(" broker "), QStringLiteral("broker")));
        EXPECT_EQ(d.form.result(), QDialog::Accepted);
    }
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tramelo"),
                             QStringLiteral("tramelo"));
    // After the successful login, exactly these two keys are stored, and no key for the password.
    EXPECT_EQ(settings.allKeys(), (QStringList{QStringLiteral("Login/UserName"), QStringLiteral("Login/Way")}));
    QFile file(settings.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(settings.fileName());
    const QByteArray stored = file.readAll();
    // The user name and the password are both "broker", so one occurrence in the raw file shows
    // that the trimmed name was stored and the password was not.
    EXPECT_EQ(stored.count("broker"), 1) << stored.constData(); // the user name only, trimmed

    Dialog d;
    EXPECT_EQ(d.form.loginMode(), lmPassword);
    EXPECT_EQ(d.user()->text(), QStringLiteral("broker"));
    EXPECT_EQ(d.password()->text(), QString());
    // With the name remembered, focus goes straight to the password edit.
    EXPECT_EQ(d.form.focusWidget(), d.password());
    QTest::keyClicks(d.form.focusWidget(), QStringLiteral("broker"));
    EXPECT_TRUE(d.login()->isEnabled());
}
