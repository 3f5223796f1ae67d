#include "support/ExchangeProcess.h"
#include <QCoreApplication>
#include "platform/ProcessSetup.h"
#include "platform/Worker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // Exchanges kept in statics end while the application object exists.
    tramelo::test::ExchangeProcess::stopAll();
    // Every worker a test started ends before the program does.
    tramelo::Worker::waitForAll();
    return rc;
}
