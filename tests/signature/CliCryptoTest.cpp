// tramelo-cli crypto-certs, crypto-sign and login --container against the
// exchange's crypto service.
#include "support/ExchangeProcess.h"
#include "support/Loopback.h"
#include "support/ProgramRun.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo::test;

// Runs the tramelo-cli program against a spawned exchange process, whose crypto service or ID-card
// reader listens on a free loopback port, and checks the program's text output and exit codes. The
// first test lists certificates and takes the first one's 40-hex-digit id. It then uses that id
// for containers, for crypto-sign and as the login container. The second test feeds the key
// password on standard input and checks that the password never shows in any output. The third
// signs and logs in through the ID-card reader endpoint. Output is KEY=value lines, with records
// separated by a blank line.
TEST(CliCrypto, CertificatesSigningAndSignatureLogin)
{
    // The port is picked before the exchange binds it; the same number goes to the exchange's
    // crypto listener and to every client command.
    const QString port = QString::number(freePort());
    ExchangeProcess ex({QStringLiteral("--crypto-listen"), QStringLiteral("127.0.0.1:") + port});
    // crypto-certs and crypto-sign take the service address as --host and --port; containers and
    // login take only --crypto-port.
    const QStringList at = {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), port};

    ProgramRun r = runCli(QStringList{QStringLiteral("crypto-certs")} + at);
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    // Records are separated by a blank line, so splitting on an empty line must give exactly two
    // pieces.
    const QStringList blocks = r.out.split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 2) << qPrintable(r.out);
    EXPECT_TRUE(blocks[0].startsWith(QStringLiteral("IDCertificate=")));
    EXPECT_TRUE(blocks[0].contains(QStringLiteral("\nSubjectCommonName=Демо Трейдер\n")));
    EXPECT_TRUE(blocks[0].contains(QStringLiteral("\nIssuerCommonName=Tramelo test CA\n")));
    // The id is the uppercase hex run after IDCertificate= at the very start of the first record.
    const QString id = QRegularExpression(QStringLiteral("^IDCertificate=([0-9A-F]+)")).match(blocks[0]).captured(1);
    ASSERT_EQ(id.size(), 40);

    r = runCli({QStringLiteral("containers"), QStringLiteral("--crypto-port"), port});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QStringList containers = r.out.split(QStringLiteral("\n\n"));
    ASSERT_EQ(containers.size(), 2) << qPrintable(r.out);
    EXPECT_TRUE(containers[0].startsWith(QStringLiteral("ContainerName=Демо Трейдер (ООО Демо) на период с ")));
    // The container's FQCN is the same id, which is why login --container id works further down.
    EXPECT_TRUE(containers[0].contains(QStringLiteral("\nFQCN=") + id + QStringLiteral("\n")));
    // ProviderType 99999 is followed directly by CertContName, so these fields appear in this
    // order.
    EXPECT_TRUE(containers[0].contains(QStringLiteral("\nProviderType=99999\nCertContName=")));

    // --valid-amount 1 limits the listing to a single certificate.
    r = runCli(QStringList{QStringLiteral("crypto-certs")} + at + QStringList{QStringLiteral("--valid-amount"), QStringLiteral("1")});
    EXPECT_EQ(r.out.count(QStringLiteral("IDCertificate=")), 1);

    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("content.txt"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bid");
    f.close();
    r = runCli(QStringList{QStringLiteral("crypto-sign")} + at
               + QStringList{QStringLiteral("--cert"), id, QStringLiteral("--password"), QStringLiteral("1234"),
                             QStringLiteral("--in"), in});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    // On success the only output is one Signature= line of at least 100 base64 characters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Signature=[A-Za-z0-9+/=]{100,}\n$")).match(r.out).hasMatch())
        << qPrintable(r.out);
    // The same signing without any password fails with the key-password message and a non-zero
    // exit.
    r = runCli(QStringList{QStringLiteral("crypto-sign")} + at
               + QStringList{QStringLiteral("--cert"), id, QStringLiteral("--in"), in});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Неверный пароль ключа"));

    r = runCli({QStringLiteral("login"), QStringLiteral("--url"), ex.baseUrl(), QStringLiteral("--container"), id,
                QStringLiteral("--password"), QStringLiteral("1234"), QStringLiteral("--crypto-port"), port});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    // Logging in with the certificate's id as the container gives trader 77 of firm 12.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nIDTrader=77\nIDFirm=12\n"))) << qPrintable(r.out);

    // A service that is not there: the client's own text, non-zero exit.
    r = runCli({QStringLiteral("crypto-certs"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                QStringLiteral("--port"), QString::number(freePort())});
    // A fresh free port has nothing listening, so the client reports that it cannot reach the
    // service; the text is checked exactly as printed.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Winsock НЕ удалось установить связь с CryptoServise"));
}

// The key password from the first line of standard input, never echoed.
TEST(CliCrypto, PasswordsFromStandardInput)
{
    // A non-ASCII password, so its UTF-8 bytes must reach the service intact.
    const QString password = QStringLiteral("пароль из ввода");
    const QString port = QString::number(freePort());
    // The exchange is started with this password, so "1234" is the wrong password in this test.
    ExchangeProcess ex({QStringLiteral("--crypto-listen"), QStringLiteral("127.0.0.1:") + port,
                        QStringLiteral("--crypto-password"), password});
    const QStringList at = {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), port};
    ProgramRun r = runCli(QStringList{QStringLiteral("crypto-certs")} + at);
    const QString id = QRegularExpression(QStringLiteral("^IDCertificate=([0-9A-F]+)")).match(r.out).captured(1);
    ASSERT_EQ(id.size(), 40) << qPrintable(r.out);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("content.txt"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bid");
    f.close();

    const QStringList sign = QStringList{QStringLiteral("crypto-sign")} + at
                             + QStringList{QStringLiteral("--cert"), id, QStringLiteral("--in"), in,
                                           QStringLiteral("--password-stdin")};
    const QStringList login = {QStringLiteral("login"), QStringLiteral("--url"), ex.baseUrl(), QStringLiteral("--container"),
                               id, QStringLiteral("--crypto-port"), port, QStringLiteral("--password-stdin")};
    // Only the first input line counts: CR LF is stripped, anything after the line break is
    // ignored, and input that ends without a line break is used whole. Giving both --password and
    // --password-stdin is a usage error with exit code 2.
    const struct {
        const char *name;
        QStringList args;
        QByteArray input;
        QString out; // the start of standard output, or of standard error on failure
        int exitCode;
    } cases[] = {
        {"sign", sign, password.toUtf8() + "\n", QStringLiteral("Signature="), 0},
        {"sign, CR LF", sign, password.toUtf8() + "\r\nnext line\n", QStringLiteral("Signature="), 0},
        {"sign, no line break", sign, password.toUtf8(), QStringLiteral("Signature="), 0},
        {"sign, wrong password", sign, "1234\n", QStringLiteral("Неверный пароль ключа"), 1},
        {"login", login, password.toUtf8() + "\n", QStringLiteral("SessionKey="), 0},
        {"both ways of giving it", sign + QStringList{QStringLiteral("--password"), password}, password.toUtf8() + "\n",
         QStringLiteral("tramelo-cli crypto-sign: --password and --password-stdin exclude each other"), 2},
    };
    // Each case runs with its own standard input. A success is judged by the start of stdout, a
    // failure by the start of stderr, and the password must appear in neither.
    for (const auto &c : cases) {
        r = runCli(c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << qPrintable(r.err);
        EXPECT_TRUE((c.exitCode == 0 ? r.out : r.err).startsWith(c.out)) << c.name << ": " << qPrintable(r.out + r.err);
        EXPECT_FALSE((r.out + r.err).contains(password)) << c.name;
    }
}

TEST(CliIdCard, SignsAndLogsInThroughTheReader)
{
    const QString port = QString::number(freePort());
    ExchangeProcess ex({QStringLiteral("--idcard-listen"), QStringLiteral("127.0.0.1:") + port});
    // The reader is an HTTP endpoint on the same port as the exchange's ID-card listener.
    const QString reader = QStringLiteral("http://127.0.0.1:%1/sign_kta_cms").arg(port);

    ProgramRun r = runCli({QStringLiteral("idcard-sign"), QStringLiteral("--url"), reader, QStringLiteral("--data"),
                           QStringLiteral("ключ")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Signature=[A-Za-z0-9+/=]{100,}\n$")).match(r.out).hasMatch())
        << qPrintable(r.out);

    r = runCli({QStringLiteral("login"), QStringLiteral("--url"), ex.baseUrl(), QStringLiteral("--idcard"),
                QStringLiteral("--idcard-url"), reader});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nIDTrader=77\nIDFirm=12\n"))) << qPrintable(r.out);

    // Empty --data leaves nothing to sign: an error text and a non-zero exit.
    r = runCli({QStringLiteral("idcard-sign"), QStringLiteral("--url"), reader, QStringLiteral("--data"), QString()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Нет подписанных данных"));
}
