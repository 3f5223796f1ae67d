// tramelo-cli verify over signatures, roots and revocation lists made here.
#include "platform/KeyStore.h"
#include "support/ProgramRun.h"
#include "support/TestSignatures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo::test;

namespace {

// Runs tramelo-cli verify on a detached signature made here with TestKeys and signDetached, and
// checks the verdict lines and exit codes. Exit code 0 means a valid signature. Exit code 1 means
// a broken hash, an incomplete chain, a revoked certificate or an unknown provider type. Exit code
// 2 means bad arguments. The root is passed per run with --ca-file, and revocation lists come from
// the --crl-dir directory. writeFile puts each input into a temporary directory and returns its
// path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(CliVerify, VerdictTextsAndExitCodes)
{
    // dir holds the inputs, crls starts empty, and store is the key store the client reads through
    // TRAMELO_KEYSTORE.
    QTemporaryDir dir, crls, store;
    // Nothing of the user's own trust stores takes part; the store has a
    // provider of the type the signatures name.
    qputenv("TRAMELO_KEYSTORE", store.path().toUtf8());
    // Provider type 75 is installed so that --provider-type 75 is accepted.
    tramelo::KeyStore(store.path()).AddProvider(QStringLiteral("Tramelo Test CSP"), 75);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TestKeys keys;
    const TestCertificate &ca = keys.root();
    CertificateOptions named;
    named.commonName = QStringLiteral("Подписант");
    named.surname = QStringLiteral("Петров");
    named.givenName = QStringLiteral("Пётр");
    const TestCertificate signer = keys.issue(named);
    const QString in = writeFile(dir, QStringLiteral("bid.xml"), "<bid/>");
    const QString changed = writeFile(dir, QStringLiteral("changed.xml"), "<bid />");
    // The signing time is five seconds before now, already in the past when verify runs.
    const QString sig = writeFile(dir, QStringLiteral("bid.p7s"), signDetached(signer, "<bid/>", now.addSecs(-5)));
    const QString root = writeFile(dir, QStringLiteral("root.der"), ca.der());
    const QStringList base = {QStringLiteral("verify"), QStringLiteral("--in"), in, QStringLiteral("--sig"), sig,
                              QStringLiteral("--crl-dir"), crls.path(), QStringLiteral("--provider-type"),
                              QStringLiteral("75")};

    ProgramRun r = runCli(base + QStringList{QStringLiteral("--ca-file"), root});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err + r.out);
    QStringList lines = r.outLines();
    // One KEY=value line per field, checked by position.
    ASSERT_GE(lines.size(), 10) << qPrintable(r.out);
    EXPECT_EQ(lines[0], QStringLiteral("Valid=true"));
    EXPECT_EQ(lines[2], QStringLiteral("CertValid=true"));
    EXPECT_EQ(lines[3], QStringLiteral("CertTrustStatusErrorDescription="));
    // CR LF inside a value is printed as the four characters \r\n, so each value stays on one
    // line.
    EXPECT_EQ(lines[4], QStringLiteral("CertTrustStatusInfoDescription=\\r\\nСертификат или цепочка сертификатов имеют "
                                       "предпочитаемого издателя.\\r\\n"));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("CertName=Петров Пётр (ООО Тест) на период с "))) << qPrintable(lines[6]);
    EXPECT_EQ(lines[9], QStringLiteral("ProviderType=75"));

    // A provider type nothing installed has (421 when not given): no verdict.
    r = runCli(base.mid(0, base.size() - 2) + QStringList{QStringLiteral("--ca-file"), root});
    // With --provider-type and its value dropped from base, the run stops before any verdict with
    // exit 1 and the provider-type error.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Указан неверный тип криптопровайдера. (NTE_BAD_PROV_TYPE)"));

    // The root given for one run is not remembered.
    r = runCli(base);
    // Without --ca-file the chain ends short of a root: exit 1 and an incomplete-chain
    // description.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("CertTrustStatusErrorDescription=Цепочка сертификатов не является законченной.\\r\\n")))
        << qPrintable(r.out);

    // A CRL signed by the root and valid from yesterday to tomorrow. It lists the signer's serial
    // as revoked a minute ago with reason 1, which the output names as key compromise.
    writeFile(crls, QStringLiteral("ca.crl"), makeTestCrl(ca, {{serialOf(signer), now.addSecs(-60), 1}}, now.addDays(-1), now.addDays(1)));
    r = runCli(base + QStringList{QStringLiteral("--ca-file"), root});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Причина : Компрометация ключа\\r\\nВремя : "))) << qPrintable(r.out);

    // Content differing by one space breaks the hash: exit 1, CRYPT_E_HASH_VALUE on stderr, and
    // Valid=false first on stdout.
    r = runCli(QStringList{QStringLiteral("verify"), QStringLiteral("--in"), changed, QStringLiteral("--sig"), sig,
                           QStringLiteral("--ca-file"), root, QStringLiteral("--provider-type"), QStringLiteral("75")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("(CRYPT_E_HASH_VALUE)"))) << qPrintable(r.err);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Valid=false\n")));

    // A missing --sig is a usage error with exit 2, as is a --ca-file that holds no certificate.
    r = runCli({QStringLiteral("verify"), QStringLiteral("--in"), in});
    EXPECT_EQ(r.exitCode, 2);
    r = runCli(base + QStringList{QStringLiteral("--ca-file"), in});
    EXPECT_EQ(r.exitCode, 2);
    // Unset so that later tests use the default key store.
    qunsetenv("TRAMELO_KEYSTORE");
}
