// tramelo-cli sign, containers and login --container with a key store made
// for the test: the signature checked by the openssl tool, the login by the
// exchange against the root it was told to trust.
#include "platform/KeyStore.h"
#include "support/ExchangeProcess.h"
#include "support/Loopback.h"
#include "support/ProgramRun.h"
#include "support/TestKeys.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// Tests the tramelo-cli sign, containers and login commands against a key store that the
// CliKeyStore fixture creates in a temporary directory. The store holds one container, "trader",
// whose certificate is issued by a test root. writeFile puts data on disk, and opensslVerify runs
// the openssl command-line tool to check a detached CMS signature against that root. Each login
// starts its own exchange process, either told or not told to trust the root.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

int opensslVerify(const QString &signature, const QString &content, const QString &caFile)
{
    QProcess p;
    // -binary hashes the content bytes as they are, so CR LF and NUL in the input count. Output
    // goes to /dev/null because only the exit code matters.
    p.start(QStringLiteral("openssl"), {QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-inform"),
                                        QStringLiteral("DER"), QStringLiteral("-in"), signature,
                                        QStringLiteral("-content"), content, QStringLiteral("-binary"),
                                        QStringLiteral("-CAfile"), caFile, QStringLiteral("-out"),
                                        QStringLiteral("/dev/null")});
    // -1 when the tool has not finished within 30 seconds.
    if (!p.waitForFinished(30000))
        return -1;
    // A crash also gives -1, so any non-zero result means the signature was not accepted.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A key store with the container "trader" of the exchange's trader demo,
// issued by a root of the test's own.
class CliKeyStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ASSERT stops the test before anything is written if the temporary directory could
        // not be made.
        ASSERT_TRUE(dir.isValid());
        ks = dir.path() + QStringLiteral("/ks");
        CertificateOptions o;
        o.commonName = QStringLiteral("Демо Трейдер");
        o.organisation = QStringLiteral("ООО Демо");
        o.login = QStringLiteral("demo");
        KeyStore store(ks);
        // One container "trader" under provider "Tramelo Test CSP" of type 75, with key password
        // "1234" and a certificate issued by the test's root for the names above.
        TestKeys::addContainer(store, QStringLiteral("Tramelo Test CSP"), 75, QStringLiteral("trader"), keys.issue(o),
                               "1234");
        // The root, saved as PEM, is what openssl and the trusting exchange are given.
        rootPem = keys.writeRootPem(dir.path() + QStringLiteral("/root.pem"));
        // noCrypto points the client at this key store and at a crypto port where nothing listens.
        noCrypto = {QStringLiteral("--keystore"), ks, QStringLiteral("--crypto-port"), QString::number(freePort())};
    }

    QTemporaryDir dir;
    TestKeys keys;
    QString ks, rootPem;
    QStringList noCrypto;
};

} // namespace

TEST_F(CliKeyStore, SignGivesCmsThatOpensslAccepts)
{
    const QString in = dir.path() + QStringLiteral("/in.bin");
    const QString sig = dir.path() + QStringLiteral("/sig.p7s");
    // The explicit size 16 keeps the NUL and the bytes after it, which a plain C string would cut
    // off.
    writeFile(in, QByteArray("payload\r\n\0bytes", 16));
    ProgramRun r = runCli(QStringList{QStringLiteral("sign"), QStringLiteral("--container"), QStringLiteral("trader"),
                                      QStringLiteral("--password"), QStringLiteral("1234"), QStringLiteral("--in"), in,
                                      QStringLiteral("--out"), sig}
                          + noCrypto);
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Signer=Демо Трейдер")));
    EXPECT_EQ(opensslVerify(sig, in, rootPem), 0);
    // Changing the content must make the same detached signature fail.
    writeFile(in, "payload changed");
    EXPECT_NE(opensslVerify(sig, in, rootPem), 0);

    // The password from standard input instead of the arguments.
    r = runCli(QStringList{QStringLiteral("sign"), QStringLiteral("--container"), QStringLiteral("trader"),
                           QStringLiteral("--password-stdin"), QStringLiteral("--in"), in, QStringLiteral("--out"), sig}
                   + noCrypto,
               "1234\n");
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(opensslVerify(sig, in, rootPem), 0);

    r = runCli(QStringList{QStringLiteral("sign"), QStringLiteral("--container"), QStringLiteral("trader"),
                           QStringLiteral("--password"), QStringLiteral("4321"), QStringLiteral("--in"), in,
                           QStringLiteral("--out"), sig}
               + noCrypto);
    // A wrong password gives exit 1 and the PIN message.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Смарт-карта недоступна - указан неверный PIN-код."));

    r = runCli(QStringList{QStringLiteral("sign"), QStringLiteral("--container"), QStringLiteral("nobody"),
                           QStringLiteral("--in"), in, QStringLiteral("--out"), sig}
               + noCrypto);
    // An unknown container name gives exit 1, with the name quoted in the message.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Контейнер \"nobody\" не найден"));
}

TEST_F(CliKeyStore, ContainersListsKeyStoreContainers)
{
    const ProgramRun r = runCli(QStringList{QStringLiteral("containers"), QStringLiteral("--filter"), QStringLiteral("2")}
                                + noCrypto);
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QStringList blocks = r.out.split(QStringLiteral("\n\n"));
    // The store holds a single container, so exactly one record, with its certificate both in the
    // container and in the store.
    ASSERT_EQ(blocks.size(), 1) << qPrintable(r.out);
    for (const char *line : {"ContainerName=trader\n", "FQCN=trader\n", "ProviderName=Tramelo Test CSP\n",
                             "ProviderType=75\n", "IsCertInCont=true\n", "IsCertInStor=true\n"})
        EXPECT_TRUE(blocks[0].contains(QString::fromUtf8(line))) << line << qPrintable(blocks[0]);
}

TEST_F(CliKeyStore, LoginByContainerWhereTheExchangeTrustsTheRoot)
{
    // "TRADER" in upper case still finds the container "trader".
    const QStringList login = QStringList{QStringLiteral("login"), QStringLiteral("--container"),
                                          QStringLiteral("TRADER"), QStringLiteral("--password"), QStringLiteral("1234")}
                              + noCrypto;
    {
        // Scoped so that this exchange is stopped before the strict one starts.
        ExchangeProcess trusting({QStringLiteral("--trust-ca"), rootPem});
        const ProgramRun r = runCli(login + QStringList{QStringLiteral("--url"), trusting.baseUrl()});
        ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.outLines().value(0).startsWith(QStringLiteral("SessionKey=")));
        EXPECT_EQ(r.outLines().value(1), QStringLiteral("IDTrader=77"));
    }
    // An exchange that was not told to trust the root refuses the same signature.
    ExchangeProcess strict;
    // Same container and password, but an exchange started without --trust-ca: the signature is
    // refused and the exit code is 1.
    const ProgramRun r = runCli(login + QStringList{QStringLiteral("--url"), strict.baseUrl()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Подпись не прошла проверку"));
}
