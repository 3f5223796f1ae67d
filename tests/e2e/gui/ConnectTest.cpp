// The connect command end to end: the real main window and every window of
// the sequence against the local exchange.
#include "app/gui/main_Form.h"
#include "discovery/gui/RovianConnection.h"
#include "discovery/gui/RovianDialogs.h"
#include "login/gui/ClientLoginForm.h"
#include "notices/gui/MessageBoardForm.h"
#include "platform/KeyboardLayout.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"
#include "support/NoCryptoService.h"
#include "support/ShowWatch.h"
#include "support/Wait.h"
#include "update/gui/FormSplashMebrun.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace tramelo;
using test::ShowWatch;

namespace {

// The exchange process is a function-local static, so every test in this file shares one process,
// started on the first call and kept until the test program exits. Because it runs with test
// control, a fault set by one test would reach the next unless it is cleared.
test::ExchangeProcess &exchange()
{
    static test::ExchangeProcess ex({QStringLiteral("--test-control")});
    return ex;
}

// Each test gets a fresh data module, main window and pair of temporary directories, so no
// connection state carries over between tests; only the shared exchange does.
class Connect : public ::testing::Test {
protected:
    // The dialog factories are installed before the window is shown, because the connect sequence
    // opens those dialogs from inside the click.
    void SetUp() override
    {
        installRovianUi();
        installUpdateUi();
        installLoginUi(test::ownListWithoutCryptoService());
        installMessageBoardUi();
        // Clears faults left on the shared exchange by an earlier test; AFailedStepEndsTheProgram
        // also clears its own fault at its end.
        exchange().resetControl();
        // The previous value is kept so TearDown can put it back; meanwhile anything written under
        // the data path lands in this test's temporary directory.
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        // An empty MenuID is the default; a test that needs a particular menu entry calls writeIni
        // again before connecting.
        writeIni({});
        // The program path lies in the same temporary directory that holds Tramelo.ini.
        form.setExePath(m_program.path() + QStringLiteral("/tramelo"));
        // The test goes on after a failed connection: it only records the request.
        form.onTerminate = [] {};
        form.show();
    }
    void TearDown() override
    {
        // The window is closed before the environment is restored; the first test relies on
        // closing to put back the keyboard layout it changed.
        form.close();
        qputenv("XDG_DATA_HOME", m_oldData);
    }

    // Rewrites the whole file on each call, pointing discovery at the shared exchange's base URL.
    // A failed open ends only this helper, since ASSERT returns from the enclosing void function
    // and the test goes on.
    void writeIni(const QString &menuId)
    {
        QFile f(m_program.path() + QStringLiteral("/Tramelo.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Rovian]\nRovianURLType=2\nRovianURL=%1/scripts/RovianSrv.dll\nAllowSetProxy=0\nMenuID=%2\n")
                    .arg(exchange().baseUrl(), menuId)
                    .toUtf8());
    }

    // Answers the login dialog with a user name and password.
    static std::function<void(TfmClientLogin *)> logInAs(const QString &user, const QString &password)
    {
        // User name and password are captured by value, so the returned callable stays valid after
        // the caller's strings are gone. The password method is chosen before the fields are typed
        // into.
        return [user, password](TfmClientLogin *d) {
            QTest::mouseClick(d->findChild<QRadioButton *>(QStringLiteral("RadioButtonLoginByPassword")), Qt::LeftButton);
            QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("EditLoginByPasswordUserName")), user);
            QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("EditLoginByPasswordUserPassword")), password);
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("ButtonLogin")), Qt::LeftButton);
        };
    }

    // Clicks the toolbar's own widget for the action, as a user would; other tests take the menu
    // path by triggering Connect_DB.
    void clickConnectButton() { QTest::mouseClick(form.ToolBar1->widgetForAction(form.tool_connect_TB), Qt::LeftButton); }

    // Row 0 is the participant row that connecting fills.
    QString participantCell(int column) const { return form.cxGrid1TableView1->item(0, column)->text(); }

    // The recorder is declared before the form, so it is in place for any box the form raises.
    test::MessageBoxRecorder boxes;
    QTemporaryDir m_program;
    QTemporaryDir m_data;
    QByteArray m_oldData;
    // Declared before the form, so it is constructed before form{dm} takes it and destroyed after
    // the form.
    Tdata_Mod dm;
    Tmain_Form form{dm};
};

TEST_F(Connect, TheButtonTakesATraderFromIdleToConnected)
{
    ShowWatch<TfmClientLogin> login(logInAs(QStringLiteral("demo"), QStringLiteral("demo")));
    QString noticesTitle;
    ShowWatch<TfmMessageBoard> notices([&noticesTitle](TfmMessageBoard *w) {
        noticesTitle = w->windowTitle();
        w->reject();
    });
    // Taken before the click, to compare with the layout the form remembers in LKL and with the
    // one restored on close.
    const QString layoutBefore = KeyboardLayout::activeName();

    // The checks below run straight after the click, so the whole sequence, the login and notices
    // windows included, completes inside it.
    clickConnectButton();
    // The notices' window is titled in Russian, without a Latin abbreviation.
    EXPECT_EQ(noticesTitle, QStringLiteral("Доска объявлений биржи"));

    EXPECT_TRUE(boxes.texts().isEmpty()) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    EXPECT_FALSE(form.terminateRequested());
    EXPECT_EQ(login.shown, 1);
    EXPECT_EQ(notices.shown, 1); // offered once right after connecting
    EXPECT_EQ(form.active_connect, 1);
    // The values the local exchange returns for the demo account.
    EXPECT_EQ(form.id_trader, 77);
    EXPECT_EQ(form.id_firm, 12);
    EXPECT_FALSE(form.firm_is_broker);
    EXPECT_FALSE(form.reg_number_broker.isEmpty());
    EXPECT_FALSE(dm.ClientLogin1.SessionKey().isEmpty());

    // Both channels of the bid-loading service at the discovered address.
    const QString endpoint = exchange().baseUrl() + QStringLiteral("/soap/Ivosk_Loader");
    EXPECT_EQ(dm.HTTPRIO1.url(), endpoint);
    EXPECT_EQ(dm.SoapConnection1.url(), endpoint);

    // The participant row and the firm's branches.
    EXPECT_EQ(participantCell(Tmain_Form::FIOColumn), QStringLiteral("Ковалев Андрей Николаевич"));
    EXPECT_EQ(participantCell(Tmain_Form::TrRegNumColumn), QStringLiteral("ТР-000077"));
    EXPECT_EQ(participantCell(Tmain_Form::FirmRegNumColumn), form.reg_number_broker);
    EXPECT_FALSE(participantCell(Tmain_Form::FirmColumn).isEmpty());
    EXPECT_FALSE(form.cxGrid1TableView1->isColumnHidden(Tmain_Form::FirmBranchColumn));
    // With the branch column shown, the grid is 264 wider than the base width; the broker test,
    // whose column is hidden, sees the base width.
    EXPECT_EQ(form.cxGrid1TableView1->width(), Tmain_Form::kParticipantGridWidth + 264);
    QStringList branches;
    for (int i = 0; i < form.FirmBranchComboBox->count(); ++i)
        branches.append(form.FirmBranchComboBox->itemText(i));
    // An empty first entry precedes the two branches, and no branch is chosen yet.
    EXPECT_EQ(branches, (QStringList{QString(), QStringLiteral("Филиал \"Мозырская нефтебаза\""),
                                     QStringLiteral("Филиал \"Речицкий АЗК\"")}));
    EXPECT_TRUE(form.vid_firm_branch.isNull());
    // The wider grid is laid out whole, not cut by the session panel.
    EXPECT_TRUE(test::waitUntil([&] { return form.participant_Panel->width() >= form.cxGrid1TableView1->width(); }, 5000))
        << form.participant_Panel->width() << " < " << form.cxGrid1TableView1->width();
    EXPECT_LE(form.participant_Panel->geometry().right(), form.session_Panel->geometry().left());

    // The window's state after connecting.
    EXPECT_FALSE(form.tool_connect_TB->isEnabled());
    EXPECT_FALSE(form.Connect_DB->isEnabled());
    EXPECT_TRUE(form.tbNotice->isEnabled());
    EXPECT_TRUE(form.name_session_LookCombo->isEnabled());
    EXPECT_TRUE(form.cxPageControl1->isVisible());
    EXPECT_EQ(form.cxPageControl1->currentIndex(), 0);
    EXPECT_EQ(form.LKL, layoutBefore);
    EXPECT_EQ(KeyboardLayout::activeName(), QLatin1String(KeyboardLayout::kRussian));

    // The notice button offers the board again.
    QTest::mouseClick(form.ToolBar1->widgetForAction(form.tbNotice), Qt::LeftButton);
    // The first showing came during connecting, so a second one proves the button reopens the
    // board.
    EXPECT_EQ(notices.shown, 2);

    // Closing restores the layout the button replaced.
    form.close();
    EXPECT_EQ(KeyboardLayout::activeName(), layoutBefore);
}

TEST_F(Connect, ABrokerThroughTheMenuKeepsTheKeyboardLayout)
{
    ShowWatch<TfmClientLogin> login(logInAs(QStringLiteral("broker"), QStringLiteral("broker")));
    ShowWatch<TfmMessageBoard> notices([](TfmMessageBoard *w) { w->reject(); });
    // Starts the activation record empty, so an empty list afterwards means connecting switched no
    // layout for the broker.
    KeyboardLayout::clearActivations();

    form.Connect_DB->trigger();

    EXPECT_EQ(form.active_connect, 1);
    EXPECT_EQ(form.id_trader, 88);
    EXPECT_TRUE(form.firm_is_broker);
    EXPECT_TRUE(form.LKL.isEmpty());
    EXPECT_TRUE(KeyboardLayout::activations().isEmpty());
    EXPECT_FALSE(form.Connect_DB->isEnabled());
    EXPECT_FALSE(form.tool_connect_TB->isEnabled());
    // A firm without branches keeps the branch column hidden.
    EXPECT_TRUE(form.cxGrid1TableView1->isColumnHidden(Tmain_Form::FirmBranchColumn));
    EXPECT_EQ(form.cxGrid1TableView1->width(), Tmain_Form::kParticipantGridWidth);
    EXPECT_EQ(form.FirmBranchComboBox->count(), 0);
}

TEST_F(Connect, AFailedStepEndsTheProgram)
{
    // The connection dialog left in its error state.
    {
        // The connection service's refuse call is made to fail, so discovery stops in the
        // connection dialog.
        exchange().setFault(QStringLiteral("IRovianSrv"), QStringLiteral("refuse"), {{QStringLiteral("count"), QStringLiteral("-1")}});
        ShowWatch<TfmRovianConnection> connection([](TfmRovianConnection *d) {
            // The QPointer becomes null if the dialog is deleted, so neither the condition nor the
            // close ever touches a freed dialog.
            const QPointer<TfmRovianConnection> p(d);
            // The dialog is closed only once it reaches the show mode the condition tests for.
            test::whenTrue(d, [p] { return !p || p->showMode() == 2; }, [p] {
                if (p)
                    p->close();
            });
        });
        // No callback: the watch only counts showings, and zero proves the sequence stopped before
        // the login.
        ShowWatch<TfmClientLogin> login;
        form.Connect_DB->trigger();
        EXPECT_EQ(connection.shown, 1);
        EXPECT_EQ(login.shown, 0);
        EXPECT_TRUE(form.terminateRequested());
        EXPECT_EQ(form.active_connect, 0);
        EXPECT_TRUE(boxes.texts().isEmpty());
        // The command can be given only once per run.
        EXPECT_FALSE(form.Connect_DB->isEnabled());
        EXPECT_TRUE(participantCell(Tmain_Form::FIOColumn).isEmpty());
        // Clears the fault here too, so the next test does not depend on SetUp alone to undo it.
        exchange().resetControl();
    }
}

TEST_F(Connect, ACancelledLoginEndsTheProgram)
{
    ShowWatch<TfmClientLogin> login(
        [](TfmClientLogin *d) { QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("ButtonCancel")), Qt::LeftButton); });
    ShowWatch<TfmMessageBoard> notices;
    clickConnectButton();
    EXPECT_EQ(login.shown, 1);
    EXPECT_EQ(notices.shown, 0);
    EXPECT_TRUE(form.terminateRequested());
    EXPECT_EQ(form.active_connect, 0);
    EXPECT_TRUE(dm.ClientLogin1.SessionKey().isEmpty());
}

TEST_F(Connect, AnEntryWithoutAddressesIsReportedAndEndsTheProgram)
{
    // The service offers an entry without a line of addresses: discovery
    // raises, the message is shown and the empty base path stops the sequence.
    writeIni(QStringLiteral("NOPATHS"));
    ShowWatch<TfmClientLogin> login;
    form.Connect_DB->trigger();
    // The count is asserted first, so first() below is reached only when exactly one box was
    // shown.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.lastText().startsWith(QLatin1String("List index out of bounds"))) << qPrintable(boxes.lastText());
    EXPECT_EQ(boxes.shown().first().icon, MsgIcon::Information);
    EXPECT_EQ(login.shown, 0);
    EXPECT_TRUE(form.terminateRequested());
}

} // namespace
