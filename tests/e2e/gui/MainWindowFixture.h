#pragma once

// The real main window against the local exchange, as the end-to-end tests
// drive it: settings pointing path discovery at the exchange, connecting with
// the password way, choosing a session in a look-up list.
#include "app/gui/main_Form.h"
#include "discovery/gui/RovianDialogs.h"
#include "login/gui/ClientLoginForm.h"
#include "notices/gui/MessageBoardForm.h"
#include "remote/DataSource.h"
#include "remote/data_Unit.h"
#include "support/ExchangeProcess.h"
#include "support/MessageBoxRecorder.h"
#include "support/NoCryptoService.h"
#include "support/ShowWatch.h"
#include "update/gui/FormSplashMebrun.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tramelo::test {

// One exchange per test program (ctest runs each test in its own).
inline ExchangeProcess &e2eExchange()
{
    static ExchangeProcess ex;
    return ex;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installRovianUi();
        installUpdateUi();
        installLoginUi(ownListWithoutCryptoService());
        installMessageBoardUi();
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        QFile f(m_program.path() + QStringLiteral("/Tramelo.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Rovian]\nRovianURLType=2\nRovianURL=%1/scripts/RovianSrv.dll\nAllowSetProxy=0\n")
                    .arg(e2eExchange().baseUrl())
                    .toUtf8());
        f.close();
        form.setExePath(m_program.path() + QStringLiteral("/tramelo"));
        form.onTerminate = [] {};
        form.resize(1366, 768);
        form.show();
    }
    void TearDown() override
    {
        form.close();
        qputenv("XDG_DATA_HOME", m_oldData);
    }

    // Connects through the menu, logging in by password (user = password).
    void connectAs(const QString &user)
    {
        ShowWatch<TfmClientLogin> login([user](TfmClientLogin *d) {
            QTest::mouseClick(d->findChild<QRadioButton *>(QStringLiteral("RadioButtonLoginByPassword")), Qt::LeftButton);
            QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("EditLoginByPasswordUserName")), user);
            QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("EditLoginByPasswordUserPassword")), user);
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("ButtonLogin")), Qt::LeftButton);
        });
        ShowWatch<TfmMessageBoard> notices([](TfmMessageBoard *w) { w->reject(); });
        form.Connect_DB->trigger();
        ASSERT_EQ(form.active_connect, 1) << qPrintable(boxes.texts().join(QLatin1Char('|')));
    }

    // Opens a look-up list, chooses the record with that session and closes it.
    static void choose(TLookupCombo *combo, int key)
    {
        combo->showPopup();
        const int row = combo->source()->rowOf(u"ID_SESSION", key);
        ASSERT_GE(row, 0) << key;
        // As the list does it: it hides, then the choice is applied.
        combo->hidePopup();
        combo->chooseRow(row);
        QCoreApplication::processEvents();
    }

    MessageBoxRecorder boxes;
    QTemporaryDir m_program;
    QTemporaryDir m_data;
    QByteArray m_oldData;
    Tdata_Mod dm;
    Tmain_Form form{dm};
};

} // namespace tramelo::test
