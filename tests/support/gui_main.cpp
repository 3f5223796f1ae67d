#include "support/ExchangeProcess.h"
#include "app/gui/GuardedApplication.h"
#include "platform/ProcessSetup.h"
#include "platform/Worker.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <QDir>

#include <gtest/gtest.h>

namespace {

// What the program keeps for the user (the remembered login) goes to a folder
// of the run's own, emptied before every test so that no test sees what an
// earlier one left.
class UserSettingsReset : public ::testing::EmptyTestEventListener {
public:
    explicit UserSettingsReset(const QString &path) : m_path(path) {}
    void OnTestStart(const ::testing::TestInfo &) override
    {
        QDir(m_path).removeRecursively();
        QDir().mkpath(m_path);
    }

private:
    QString m_path;
};

} // namespace

int main(int argc, char **argv)
{
    tramelo::prepareProcess();
    // Loopback traffic never goes through a proxy the environment may name.
    const QByteArray noProxy = qgetenv("no_proxy");
    qputenv("no_proxy", "127.0.0.1,localhost,::1" + (noProxy.isEmpty() ? QByteArray() : "," + noProxy));
    // Tests and the programs they start never read the user's own key store;
    // a test that needs one points KeyStore (or TRAMELO_KEYSTORE) at its own.
    qputenv("TRAMELO_KEYSTORE", QDir::tempPath().toLocal8Bit() + "/tramelo-tests-no-keystore-"
                                    + QByteArray::number(QCoreApplication::applicationPid()));
    // Nor the user's own journal of sends and drafts: the run's own store,
    // removed at the end.
    const QTemporaryDir storeDir;
    qputenv("TRAMELO_STORE", QFile::encodeName(storeDir.filePath(QStringLiteral("store.sqlite"))));
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // The program's own application object: exceptions escaping an event
    // handler reach the default error box as they do in the program.
    tramelo::GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const QTemporaryDir userSettings;
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, userSettings.path());
    ::testing::UnitTest::GetInstance()->listeners().Append(new UserSettingsReset(userSettings.path()));
    const int rc = RUN_ALL_TESTS();
    // Exchanges kept in statics end while the application object exists.
    tramelo::test::ExchangeProcess::stopAll();
    // Every worker a test started ends before the program does.
    tramelo::Worker::waitForAll();
    return rc;
}
