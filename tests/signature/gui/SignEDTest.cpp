// The signing component with its two dialogs, offscreen: the exchange's crypto
// service and a key store of the test's own supply the containers.
#include "platform/AnsiCodePage.h"
#include "platform/DateTimeFields.h"
#include "platform/Errors.h"
#include "platform/KeyStore.h"
#include "signature/SimpleSignVerify.h"
#include "signature/gui/ChooseSignerForm.h"
#include "signature/gui/EnterPasswordForm.h"
#include "signature/gui/SignED.h"
#include "support/ExchangeProcess.h"
#include "support/ScriptedPeer.h"
#include "support/ShowWatch.h"
#include "support/TestSignatures.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace tramelo;
using namespace tramelo::test;

namespace {

const QString kDemo = QStringLiteral("Демо Трейдер (ООО Демо) на период с ");

// Wraps raw bytes in the stream type that both SignBuffer and Verify take.
TMemoryStream streamOf(const QByteArray &bytes)
{
    TMemoryStream s;
    s.Data = bytes;
    return s;
}

// The exchange's crypto service (two certificates, password "1234"), shared by
// the tests of this program.
int cryptoPort()
{
    // Both statics are set up on the first call only, so every test in the program shares one port
    // and one exchange process, which lives until the program exits.
    static const int port = freePort();
    static ExchangeProcess exchange({QStringLiteral("--crypto-listen"), QStringLiteral("127.0.0.1:%1").arg(port)});
    return port;
}

// Each test gets a fresh temporary directory as its key store, a facade aimed at the shared crypto
// service, and a signer linked to that facade. Members are destroyed in reverse order, so m_signer
// goes before the m_facade it points to, and the directory is removed last.
class SignEDTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory must exist before its path is handed to the facade; a failed assertion
        // here ends SetUp, and the test body is skipped.
        ASSERT_TRUE(m_store.isValid());
        m_facade.KeyStorePath = m_store.path();
        m_facade.CryptoPort = cryptoPort();
        m_facade.CryptoSendTimeOut = 5;
        m_facade.CryptoReciveTimeOut = 5;
        // Without this link SignBuffer raises the SignED1 error that RefusalsWithTheirTexts
        // checks.
        m_signer.SimpleSignVerify = &m_facade;
    }

    // The signing time the crypto service reads back from a signature.
    QDateTime signedAt(const QByteArray &content, const TMemoryStream &signature)
    {
        TEDInfo ed;
        TCertInfo cert;
        // A null time is passed to Verify, and the signature is checked against the same content
        // bytes that were signed, so a content mismatch shows up as ed.Valid being false.
        m_facade.Verify(streamOf(content), signature, ed, cert, kCryptoServiceProviderType, QDateTime());
        EXPECT_TRUE(ed.Valid) << qPrintable(ed.CertTrustStatusErrorDescription);
        return cert.SigningTime;
    }

    QTemporaryDir m_store;
    TSimpleSignVerify m_facade;
    TSignED m_signer;
};

} // namespace

TEST_F(SignEDTest, ChoosingASignerAndItsPasswordAdvancesTheSigningTime)
{
    // Stays -1 unless onShow finds the signer's timer, so the EXPECT_GE check below fails if that
    // hook never ran.
    int ticks = -1;
    ShowWatch<TChooseSignerForm> choose([](TChooseSignerForm *form) {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Выберите сертификат для подписи:"));
        EXPECT_EQ(form->size(), QSize(428, 119));
        EXPECT_EQ(form->lblCertName->text(), QStringLiteral("Владелец:"));
        // The shared exchange serves exactly two certificates, and the demo certificate is one of
        // them.
        ASSERT_EQ(form->edtCertName->count(), 2);
        EXPECT_TRUE(form->edtCertName->itemText(0).startsWith(kDemo) || form->edtCertName->itemText(1).startsWith(kDemo));
        // The button stays disabled until an entry is selected, which is why keys are sent before
        // clicking.
        EXPECT_FALSE(form->btnChoose->isEnabled());
        EXPECT_TRUE(form->btnChoose->isDefault());
        const int demo = form->edtCertName->itemText(0).startsWith(kDemo) ? 0 : 1;
        // Down selects the first entry, twice the second.
        for (int i = 0; i <= demo; ++i)
            QTest::keyClick(form->edtCertName, Qt::Key_Down);
        EXPECT_TRUE(form->btnChoose->isEnabled());
        EXPECT_EQ(form->edtCertName->toolTip(), form->edtCertName->currentText());
        QTest::mouseClick(form->btnChoose, Qt::LeftButton);
    });
    // The signer owns a running QTimer while its dialogs are up; counting that timer's timeouts
    // here lets the test know how many seconds the signer adds to the signing time.
    choose.onShow = [&](TChooseSignerForm *) {
        // Count the component's seconds alongside it from the first dialog on.
        QTimer *timer = m_signer.findChild<QTimer *>();
        ASSERT_TRUE(timer);
        ASSERT_TRUE(timer->isActive());
        ticks = 0;
        QObject::connect(timer, &QTimer::timeout, [&ticks] { ++ticks; });
    };
    ShowWatch<TEnterPasswordForm> password([&](TEnterPasswordForm *form) {
        EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Введите пароль для доступа к контейнеру \"") + kDemo))
            << qPrintable(form->windowTitle());
        EXPECT_TRUE(form->windowTitle().endsWith(QLatin1Char('"')));
        EXPECT_EQ(form->edtPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form->btnOk->text(), QStringLiteral("Ввод"));
        QTest::keyClicks(form->edtPassword, QStringLiteral("1234"));
        // The user lingers for two seconds.
        whenTrue(form, [&] { return ticks >= 2; }, [form] { QTest::mouseClick(form->btnOk, Qt::LeftButton); });
    });

    // A fixed time, so the expected signing time is exact: with ticks 2, the time read back is
    // 12:00:02.
    const QDateTime t = dateTimeFields(QDate(2026, 6, 1), QTime(12, 0, 0));
    TMemoryStream signature;
    TCertInfo cert;
    // Returns only after both dialogs have been driven by the callbacks above, so the shown counts
    // and ticks are final here.
    ASSERT_TRUE(m_signer.SignBuffer(streamOf("bid"), signature, &cert, t));
    EXPECT_EQ(choose.shown, 1);
    EXPECT_EQ(password.shown, 1);
    EXPECT_GE(ticks, 2);
    EXPECT_EQ(m_signer.Password, QStringLiteral("1234"));
    EXPECT_TRUE(m_signer.ContainerNameAsContId().startsWith(kDemo));
    EXPECT_TRUE(cert.CertName.startsWith(kDemo));
    // The signing time is t plus the counted seconds, for example t.addSecs(3) if the user
    // lingered for three ticks.
    EXPECT_EQ(signedAt("bid", signature), t.addSecs(ticks));
    EXPECT_FALSE(m_signer.findChild<QTimer *>()); // freed on the way out

    // Silent: the held choice and password, no dialog, no time added; a null
    // time is the local clock.
    m_signer.SilentMode = true;
    // Silent signing reuses the container and the password "1234" kept from the first call, so
    // neither dialog opens.
    TMemoryStream again;
    ASSERT_TRUE(m_signer.SignBuffer(streamOf("bid 2"), again, nullptr, t));
    EXPECT_EQ(signedAt("bid 2", again), t);
    TMemoryStream now;
    const QDateTime before = nowFields().addSecs(-1);
    ASSERT_TRUE(m_signer.SignBuffer(streamOf("bid 3"), now, nullptr, QDateTime()));
    const QDateTime stamped = signedAt("bid 3", now);
    EXPECT_GE(stamped, before.addMSecs(-before.time().msec()));
    // The upper bound is read only after signing, so the local clock can only have moved past
    // stamped.
    EXPECT_LE(stamped, nowFields());
    EXPECT_EQ(choose.shown, 1);
    EXPECT_EQ(password.shown, 1);
}

TEST_F(SignEDTest, CancellingEitherDialogSignsNothing)
{
    // Preset so the second block can show that cancelling the password dialog leaves the held
    // password unchanged.
    m_signer.Password = QStringLiteral("kept");
    {
        ShowWatch<TChooseSignerForm> choose(
            [](TChooseSignerForm *form) { QTest::mouseClick(form->btnCancel, Qt::LeftButton); });
        TMemoryStream signature;
        EXPECT_FALSE(m_signer.SignBuffer(streamOf("x"), signature, nullptr, QDateTime()));
        EXPECT_EQ(choose.shown, 1);
        EXPECT_TRUE(signature.Data.isEmpty());
    }
    {
        ShowWatch<TChooseSignerForm> choose([](TChooseSignerForm *form) {
            // One Down selects the first entry and enables the default button, so Return picks it.
            QTest::keyClick(form->edtCertName, Qt::Key_Down);
            QTest::keyClick(form, Qt::Key_Return); // the default button
        });
        ShowWatch<TEnterPasswordForm> password([](TEnterPasswordForm *form) {
            QTest::keyClicks(form->edtPassword, QStringLiteral("typed"));
            QTest::mouseClick(form->btnCancel, Qt::LeftButton);
        });
        TMemoryStream signature;
        EXPECT_FALSE(m_signer.SignBuffer(streamOf("x"), signature, nullptr, QDateTime()));
        EXPECT_EQ(password.shown, 1);
        EXPECT_TRUE(signature.Data.isEmpty());
        // The text typed before Cancel is not stored.
        EXPECT_EQ(m_signer.Password, QStringLiteral("kept"));
    }
}

TEST_F(SignEDTest, OneCertificateIsTakenWithoutAChoice)
{
    // A crypto service that lists one certificate and then goes away.
    ScriptedPeer peer(cryptoPackage(
        0x61, "<?xml version=\"1.0\"?><OperationResponse Type=\"privateKeysEnumeration\"><Certificates ValidAmount=\"1\">"
              "<Certificate><IDCertificate>AB12</IDCertificate><CertificateValidity><NotBefore>2026-01-01T00:00:00Z"
              "</NotBefore><NotAfter>2027-01-01T00:00:00Z</NotAfter></CertificateValidity><Subject>"
              "<A Oid=\"2.5.4.3\">Один</A></Subject><Issuer><A Oid=\"2.5.4.3\">УЦ</A></Issuer></Certificate>"
              "</Certificates></OperationResponse>"));
    m_facade.CryptoPort = peer.port();
    ShowWatch<TChooseSignerForm> choose([](TChooseSignerForm *form) { form->reject(); });
    QString caption;
    ShowWatch<TEnterPasswordForm> password([&](TEnterPasswordForm *form) {
        caption = form->windowTitle();
        QTest::keyClick(form, Qt::Key_Escape);
    });
    TMemoryStream signature;
    EXPECT_FALSE(m_signer.SignBuffer(streamOf("x"), signature, nullptr, QDateTime()));
    EXPECT_EQ(choose.shown, 0);
    EXPECT_EQ(password.shown, 1);
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Введите пароль для доступа к контейнеру \"Один")))
        << qPrintable(caption);
    EXPECT_TRUE(m_signer.ContainerNameAsContId().startsWith(QStringLiteral("Один")));
}

TEST_F(SignEDTest, SilentSigningWithAKeyStoreContainer)
{
    // Issues a certificate with the given common name and stores it as container "quiet" under
    // provider type 75, protected by the ANSI-encoded password.
    TestKeys keys;
    CertificateOptions o;
    o.commonName = QStringLiteral("Тихий");
    const TestCertificate key = keys.issue(o);
    KeyStore store(m_store.path());
    TestKeys::addContainer(store, QStringLiteral("Test CSP"), 75, QStringLiteral("quiet"), key,
                           toAnsi(QStringLiteral("пароль")), true, false);

    m_signer.SilentMode = true;
    // The silent caller names the container and its provider type.
    auto held = std::make_unique<TContainerInfo>();
    held->ProviderType = 75;
    m_signer.setContainerInfo(std::move(held));
    m_signer.setContainerNameAsContId(QStringLiteral("quiet"));
    m_signer.Password = QStringLiteral("пароль");
    // Counts every dialog shown, to prove that silent signing opens none.
    ShowWatch<QDialog> anyDialog;
    // Within the certificate's validity; signing times are UTC fields.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The current UTC time cut to whole seconds, so it falls within the certificate's validity and
    // compares exactly with the signing time read back.
    const QDateTime t = dateTimeFields(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    TMemoryStream signature;
    TCertInfo cert;
    ASSERT_TRUE(m_signer.SignBuffer(streamOf("silent"), signature, &cert, t));
    EXPECT_EQ(anyDialog.shown, 0);
    // The signer fills the container name into the description it holds.
    ASSERT_TRUE(m_signer.ContainerInfo());
    EXPECT_EQ(m_signer.ContainerInfo()->ContainerName, QStringLiteral("quiet"));
    EXPECT_EQ(cert.SubjectFieldByOIDName(QStringLiteral("2.5.4.3")), QStringLiteral("Тихий"));

    TEDInfo ed;
    TCertInfo verified;
    // Trusts the test root and points the CRL settings at the test's files and key store, so the
    // chain issued by TestKeys verifies.
    m_facade.ExtraTrustedRoots = {keys.root().der()};
    m_facade.SiteCRL = scFile;
    m_facade.DirectoryCRL = m_store.path();
    m_facade.Verify(streamOf("silent"), signature, ed, verified, 75, QDateTime());
    EXPECT_TRUE(ed.Valid) << qPrintable(ed.CertTrustStatusErrorDescription);
    EXPECT_EQ(verified.SigningTime, t);

    // A new name that is not the held description's forgets it.
    m_signer.setContainerNameAsContId(QStringLiteral("other"));
    m_signer.setContainerNameAsContId(QStringLiteral("quiet"));
    EXPECT_FALSE(m_signer.ContainerInfo());
}

TEST_F(SignEDTest, RefusalsWithTheirTexts)
{
    // Returns the message of the Error that f raised, or a sentinel text if nothing was raised, so
    // a missing refusal shows as a readable mismatch.
    const auto raised = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const Error &e) {
            return e.message();
        }
        return QStringLiteral("(nothing raised)");
    };
    TMemoryStream signature;

    // A signer with no facade linked.
    TSignED unlinked;
    EXPECT_EQ(raised([&] { unlinked.SignBuffer(streamOf("x"), signature, nullptr, QDateTime()); }),
              QStringLiteral("SignED1: Не заданно свойство SimpleSignVerify "));

    m_signer.SilentMode = true;
    // In silent mode a name made only of spaces counts as no container name.
    m_signer.setContainerNameAsContId(QStringLiteral("  "));
    EXPECT_EQ(raised([&] { m_signer.SignBuffer(streamOf("x"), signature, nullptr, QDateTime()); }),
              QStringLiteral("Не задано имя контейнера."));

    m_signer.SilentMode = false;
    // An unused port leaves no crypto service to list certificates, and the temporary key store is
    // empty, so there is nothing to choose from.
    m_facade.CryptoPort = freePort(); // no crypto service, an empty key store
    EXPECT_EQ(raised([&] { m_signer.SignBuffer(streamOf("x"), signature, nullptr, QDateTime()); }),
              QStringLiteral("Нет ни одного подходящего сертификата.\r\nЕсли у вас есть носитель ключевой информации, "
                             "вставьте его в USB-порт компьютера.\r\nЕсли носителя нет, убедитесь, что CryptoService "
                             "запущен и повторите операцию"));

    // This file does not exist; the expected message has its path filled in through %1.
    const QString missing = m_store.filePath(QStringLiteral("absent.xml"));
    EXPECT_EQ(raised([&] { m_signer.SignFile(missing, signature, nullptr, QDateTime()); }),
              QStringLiteral("Выполнение операции невозможно, т.к. файл %1 используется другим процессом.").arg(missing));
    // None of the refused calls wrote into the shared output stream.
    EXPECT_TRUE(signature.Data.isEmpty());
}
