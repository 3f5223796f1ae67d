// The crypto-service client against a scripted TCP peer (framing and reply
// cases) and against the exchange's own crypto service (real signing).
#include "login/ClientLoginThreadDS.h"
#include "login/LoginClasses.h"
#include "login/LoginIntf.h"
#include "platform/DateTimeFields.h"
#include "signature/CryptoServiceClient.h"
#include "signature/SimpleSignVerify.h"
#include "support/ExchangeProcess.h"
#include "support/ScriptedPeer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo;
using namespace tramelo::test;

namespace {

// A numeric address, because the client does not resolve host names (see the localhost case
// further down).
const QString kLoopback = QStringLiteral("127.0.0.1");
// The one message every framing or type-byte failure is expected to report, whatever the
// operation.
const QString kBroken = QStringLiteral("НЕ удалось получить пакет от CryptoServise");

// A test passes an explicit announced length only to make the frame's stated size disagree with
// its body: a 5-byte body announced as 100, or an empty body announced as one byte over the
// ceiling.
QByteArray package(char type, const QByteArray &xml, qint64 announced = -1)
{
    return cryptoPackage(type, xml, announced);
}

// A certificate shared by the sign, list and verify replies. The second subject attribute spells
// "oid" in lower case to show that attribute names match in any case. The extension text is
// wrapped in a line feed and a tab that the parser trims to AB12. The NotBefore and NotAfter dates
// become the "02.10.2023" and "02.10.2025" in CertSubjectName.
const char *kCert = "<Certificate><CertificateValidity><NotBefore>2023-10-02T00:00:00Z</NotBefore>"
                    "<NotAfter>2025-10-02T00:00:00Z</NotAfter></CertificateValidity>"
                    "<Subject><A Oid=\"2.5.4.3\">Иванов</A><A oid=\"2.5.4.10\">ООО Ромашка</A></Subject>"
                    "<Issuer><A Oid=\"2.5.4.3\">УЦ</A></Issuer>"
                    "<Extensions><E Oid=\"2.5.29.14\">\n\tAB12\n</E></Extensions></Certificate>";

// The default signature text is what the sign tests expect back, byte for byte, in the output
// stream's Data.
QByteArray signReply(const char *signature = "U0lH")
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><OperationResponse Type=\"sign\">") + kCert
           + "<Signature>" + signature + "</Signature></OperationResponse>";
}

// ValidAmount is inserted as raw text, so a test can pass a non-number. The number of certificates
// is independent of it, so the two can disagree. An unrelated <Other/> child comes first inside
// Certificates.
QByteArray listReply(const char *amount, int certificates)
{
    QByteArray x("<?xml version=\"1.0\"?><OperationResponse Type=\"privateKeysEnumeration\"><Certificates ValidAmount=\"");
    x += amount;
    x += "\"><Other/>";
    for (int i = 0; i < certificates; ++i)
        x += kCert;
    return x + "</Certificates></OperationResponse>";
}

// QByteArray::replace swaps every match, but that date occurs only in NotBefore, so only the start
// of validity changes. The description is always "отозван"; the verify tests expect it kept only
// when the certificate is judged invalid.
QByteArray verifyReply(const char *certValid, const char *notBefore = "2023-10-02T00:00:00Z")
{
    QByteArray cert(kCert);
    cert.replace("2023-10-02T00:00:00Z", notBefore);
    return QByteArray("<?xml version=\"1.0\"?><OperationResponse Type=\"verify\">") + cert + "<CertificateValid>"
           + certValid + "</CertificateValid><CertificateValidDescription>отозван</CertificateValidDescription>"
           + "<SignatureValid>yes</SignatureValid><SigningTime>2024-01-05T10:11:12Z</SigningTime></OperationResponse>";
}

// Every client call takes its input as a TMemoryStream; only Data is set here.
TMemoryStream streamOf(const QByteArray &bytes)
{
    TMemoryStream s;
    s.Data = bytes;
    return s;
}

} // namespace

// FormattedTimeForCS writes each field without leading zeros and drops milliseconds without
// rounding (6:51:7.999 gives 6:51:7). It clamps the result to 2000-1-1T0:0:0Z at the low end and
// 2127-12-31T23:59:59Z at the high end.
TEST(CryptoServiceTime, FormattedTimeForCSDropsLeadingZerosAndClampsYears)
{
    const struct {
        QDateTime in;
        const char *cs;
    } cases[] = {
        {dateTimeFields(QDate(2023, 10, 2), QTime(6, 51, 7, 999)), "2023-10-2T6:51:7Z"},
        {dateTimeFields(QDate(1999, 12, 31), QTime(23, 0, 0)), "2000-1-1T0:0:0Z"},
        {dateTimeFields(QDate(2128, 1, 1), QTime(0, 0, 0)), "2127-12-31T23:59:59Z"},
        {dateTimeFields(QDate(2127, 5, 6), QTime(1, 2, 3)), "2127-5-6T1:2:3Z"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TTimeManager::FormattedTimeForCS(c.in), QString::fromLatin1(c.cs)) << c.cs;
    // ConvertWithoutColon uses the same unpadded fields with underscores in place of colons, and
    // does not clamp: 1999 stays 1999.
    EXPECT_EQ(TTimeManager::ConvertWithoutColon(dateTimeFields(QDate(1999, 1, 2), QTime(3, 4, 5))),
              QStringLiteral("1999-1-2T3_4_5Z"));
}

TEST(CryptoServiceTime, ConvertDateTimeStringReadsBothOrdersAndRefusesOtherText)
{
    const auto conv = TTimeManager::ConvertDateTimeStringToTDateTime;
    // The "yyyy-mm-dd" form ignores a trailing time of zero, accepts an unpadded day, and reads a
    // time part when one is present. "dd-mm-yyyy" reads the reversed order.
    EXPECT_EQ(conv(QStringLiteral("2023-10-02T00:00:00Z"), QStringLiteral("yyyy-mm-dd")),
              dateTimeFields(QDate(2023, 10, 2), QTime(0, 0)));
    EXPECT_EQ(conv(QStringLiteral("2023-10-2"), QStringLiteral("yyyy-mm-dd")), dateTimeFields(QDate(2023, 10, 2), QTime(0, 0)));
    EXPECT_EQ(conv(QStringLiteral("05-03-2024"), QStringLiteral("dd-mm-yyyy")), dateTimeFields(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(conv(QStringLiteral("2024-01-05T10:11:12Z"), QStringLiteral("yyyy-mm-dd")),
              dateTimeFields(QDate(2024, 1, 5), QTime(10, 11, 12)));
    // An empty string gives an invalid QDateTime without throwing. Any other text that does not
    // parse throws Error: an out-of-range month or hour, or slash separators.
    EXPECT_FALSE(conv(QString(), QStringLiteral("yyyy-mm-dd")).isValid());
    for (const char *bad : {"not a date", "2023-13-01", "2023-10-02T25:00:00Z", "2023/10/02"})
        EXPECT_THROW(conv(QString::fromLatin1(bad), QStringLiteral("yyyy-mm-dd")), Error) << bad;
}

TEST(CryptoServiceRequest, SignPackageCarriesTypeLengthAndElementsInOrder)
{
    // ScriptedPeer answers one connection with the given bytes and keeps what it received in
    // request. The reply's type byte has to match the sign request's, which is compared at the
    // end.
    ScriptedPeer peer(package(0x62, signReply()));
    TCryptoOperation op(kLoopback, peer.port(), 5, 5);
    TMemoryStream sig;
    TCertificateInfo info;
    QString error;
    // The 1999 signing time must go out clamped to 2000-1-1T0:0:0Z, and the content "key" must go
    // out as Base64 a2V5.
    ASSERT_TRUE(op.SignStream(QStringLiteral("AB12"), QStringLiteral("пароль"),
                              dateTimeFields(QDate(1999, 5, 5), QTime(1, 2, 3)), streamOf("key"), sig, info, error))
        << qPrintable(error);
    // The whole frame is compared byte for byte, so the element order must stay as it is:
    // CertificateId, Password, SigningTime, Content, ReturnCertType. Any added whitespace or
    // reordering fails the test.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><OperationRequest Type=\"sign\">"
                           "<CertificateId>AB12</CertificateId><Password>пароль</Password>"
                           "<SigningTime>2000-1-1T0:0:0Z</SigningTime><Content>a2V5</Content>"
                           "<ReturnCertType>xml</ReturnCertType></OperationRequest>";
    EXPECT_EQ(peer.request, package(0x62, xml));
    // The Signature text is stored as it arrived, not Base64-decoded, and the stream is left
    // rewound to position 0.
    EXPECT_EQ(sig.Data, QByteArray("U0lH"));
    EXPECT_EQ(sig.Position, 0);
    EXPECT_EQ(info.IDCertificate, QStringLiteral("AB12")); // line feeds and tabs trimmed
    EXPECT_EQ(info.SubjectOrganizationName, QStringLiteral("ООО Ромашка")); // "oid" in any case
    // Expected order of the parts: subject common name, organization in parentheses, validity as
    // dd.MM.yyyy, then the issuer's common name.
    EXPECT_EQ(info.CertSubjectName(), QStringLiteral("Иванов (ООО Ромашка) на период с 02.10.2023 по 02.10.2025 УЦ"));
}

TEST(CryptoServiceRequest, ListAndVerifyRequests)
{
    {
        ScriptedPeer peer(package(0x61, listReply("0", 0)));
        TArrayCertificateInfo list;
        QString error;
        // Only the tail of the frame is checked, since the type byte, length and declaration come
        // before it. The list request asks for key usage mask 0x80, valid certificates only, and
        // XML certificates.
        EXPECT_TRUE(GetCertificateListFromCS(kLoopback, peer.port(), 5, 5, list, error)) << qPrintable(error);
        EXPECT_TRUE(peer.request.endsWith("<OperationRequest Type=\"privateKeysEnumeration\"><KeyUsageMask>0x80"
                                          "</KeyUsageMask><Restrictions>valid</Restrictions><ReturnCertType>xml"
                                          "</ReturnCertType></OperationRequest>"));
    }
    {
        // The signature text read back from a sign reply goes out byte for byte.
        ScriptedPeer peer(package(0x63, verifyReply("yes")));
        TVerifyInfo verify;
        TCertificateInfo info;
        QString error;
        // The content "abc" goes out Base64-encoded as YWJj. The signature stream is copied
        // verbatim, including its '+', '/' and '=' characters.
        EXPECT_TRUE(VerifySignatureByCS(kLoopback, peer.port(), 5, 5, streamOf("abc"), streamOf("MIIB+/=="), verify,
                                        info, error));
        EXPECT_TRUE(peer.request.contains("<Content>YWJj</Content><Signature>MIIB+/==</Signature>"));
        // The reply's SigningTime text is parsed into SigningDate.
        EXPECT_EQ(verify.SigningDate, dateTimeFields(QDate(2024, 1, 5), QTime(10, 11, 12)));
    }
}

TEST(CryptoServiceRequest, EnvelopRequestAndItsReplies)
{
    // Builds an envelop-type frame around a response whose Type defaults to envelopSubscriber; the
    // error-report case overrides the Type.
    const auto reply = [](const QByteArray &inner, const char *type = "envelopSubscriber") {
        return package(0x64, QByteArray("<?xml version=\"1.0\"?><OperationResponse Type=\"") + type + "\">" + inner
                                 + "</OperationResponse>");
    };
    // The reply carries the envelope in Base64; on success the client is expected to decode it
    // back to the raw soap bytes.
    const QByteArray envelope = QByteArray("<soap>конверт</soap>").toBase64();
    // replace(0, 1, ...) overwrites the frame's first byte, the type byte. A grave accent is
    // accepted where the envelop type is expected, and the sign type is refused. The Encoding
    // attribute is matched case-sensitively, so "base64" is refused. An errorReport's E text
    // becomes the error itself.
    const struct {
        const char *name;
        QByteArray reply;
        bool ok;
        QString error;
    } cases[] = {
        {"Base64 envelope, line feeds trimmed", reply("<SOAP Encoding=\"Base64\">\n" + envelope + "\n</SOAP>"), true, {}},
        {"grave accent type accepted", QByteArray(reply("<SOAP Encoding=\"Base64\">" + envelope + "</SOAP>")).replace(0, 1, "\x60"),
         true, {}},
        {"sign reply type", QByteArray(reply("<SOAP Encoding=\"Base64\">" + envelope + "</SOAP>")).replace(0, 1, "\x62"),
         false, kBroken},
        {"no SOAP", reply("<IAP Encoding=\"Base64\">" + envelope + "</IAP>"), false,
         QStringLiteral("НЕ удалось извлечь soap из ответа CryptoService ")},
        {"empty SOAP", reply("<SOAP Encoding=\"Base64\"/>"), false,
         QStringLiteral("НЕ удалось извлечь soap из ответа CryptoService ")},
        {"other encoding", reply("<SOAP Encoding=\"base64\">" + envelope + "</SOAP>"), false,
         QStringLiteral("НЕизвестная кодировка контента")},
        {"error report", reply("<E>Ключ не найден</E>", "errorReport"), false,
         QStringLiteral("Ключ не найден")},
    };
    for (const auto &c : cases) {
        ScriptedPeer peer(c.reply);
        TCryptoOperation op(kLoopback, peer.port(), 5, 5);
        TMemoryStream soap;
        QString error;
        const bool ok = op.EnvelopSubscriberStream(QStringLiteral("AB12"), QStringLiteral("пароль"),
                                                   dateTimeFields(QDate(2023, 10, 2), QTime(6, 51, 7)), streamOf("rec"),
                                                   soap, error);
        EXPECT_EQ(ok, c.ok) << c.name << ": " << qPrintable(error);
        if (c.ok)
            EXPECT_EQ(soap.Data, QByteArray("<soap>конверт</soap>")) << c.name;
        else
            EXPECT_EQ(error, c.error) << c.name;
        // The request is identical in every case, since it is written before any reply is read. It
        // carries Base64 cmVj for "rec" and, unlike the sign request, no ReturnCertType.
        EXPECT_EQ(peer.request,
                  package(0x64, "<?xml version=\"1.0\" encoding=\"utf-8\"?><OperationRequest Type=\"envelopSubscriber\">"
                                "<CertificateId>AB12</CertificateId><Password>пароль</Password>"
                                "<SigningTime>2023-10-2T6:51:7Z</SigningTime>"
                                "<Subscriber Encoding=\"Base64\">cmVj</Subscriber></OperationRequest>"))
            << c.name;
    }
}

TEST(CryptoServiceExchange, RepliesThatFailOrPass)
{
    // Announces one byte more than CryptoPackage::kMaxReplyLength while sending no body; the case
    // expects the framing failure.
    const QByteArray bigLength = package(0x62, "", qint64(CryptoPackage::kMaxReplyLength) + 1);
    const QString unreadable = QStringLiteral("Ошибка при получении подписи и информации о сертификате из xml-буфера");
    // A reply with a longer signature, used to cut the document inside the signature and again
    // just before the closing root tag. Both cuts must fail with the unreadable-buffer message,
    // since parsing needs a whole document.
    const QByteArray whole = signReply("U0lHTkFUVVJF");
    const struct {
        const char *name;
        QByteArray reply;
        bool ok;
        QString error; // the signature's bytes when ok
    } cases[] = {
        {"grave accent type accepted", package(0x60, signReply()), true, QStringLiteral("U0lH")},
        // Line feeds and tabs around the text go; a text of nothing else stays.
        {"signature between line breaks", package(0x62, signReply("\n\tU0lH\n")), true, QStringLiteral("U0lH")},
        {"signature of line breaks only", package(0x62, signReply("\n\t\n")), true, QStringLiteral("\n\t\n")},
        // A reply that is not a whole document is no signature, however much of it came.
        {"cut inside the signature", package(0x62, whole.left(whole.indexOf("TkFU"))), false, unreadable},
        {"cut after the signature", package(0x62, whole.left(whole.indexOf("</OperationResponse>"))), false, unreadable},
        {"other operation's type", package(0x61, signReply()), false, kBroken},
        {"zero length", package(0x62, ""), false, kBroken},
        {"closed after the type byte", QByteArray(1, 0x62), false, kBroken},
        {"short length", QByteArray("\x62\x10\x00", 3), false, kBroken},
        {"body shorter than announced", package(0x62, "<?xml", 100), false, kBroken},
        {"length beyond the ceiling", bigLength, false, kBroken},
        {"no XML declaration", package(0x62, signReply().mid(QByteArray(signReply()).indexOf("<Op"))), false,
         QStringLiteral("НЕ удалось получить корневой элемент из xml: ")},
        {"wrong root", package(0x62, "<?xml version=\"1.0\"?><Other Type=\"sign\"/>"), false,
         QStringLiteral("НЕ удалось найти тэг: OperationResponse")},
        {"no Type", package(0x62, "<?xml version=\"1.0\"?><OperationResponse/>"), false,
         QStringLiteral("НЕ удалось определить тип ответа от CryptoService")},
        {"error report",
         package(0x62, "<?xml version=\"1.0\"?><OperationResponse Type=\"errorReport\"><E>Ключ не найден</E>"
                       "</OperationResponse>"),
         false, QStringLiteral("Ключ не найден")},
        {"error report without text", package(0x62, "<?xml version=\"1.0\"?><OperationResponse Type=\"errorReport\"/>"),
         false, QStringLiteral("НЕ удалось прочесть ошибку от CryptoService")},
        {"no certificate",
         package(0x62, "<?xml version=\"1.0\"?><OperationResponse Type=\"sign\"><Signature>x</Signature>"
                       "</OperationResponse>"),
         false, QStringLiteral("НЕ удалось найти тэг: Certificate")},
        {"empty signature", package(0x62, signReply("")), false,
         QStringLiteral("НЕ удалось извлечь подпись из ответа CryptoService ")},
    };
    // An empty password and the current time are enough here; these cases exercise only how the
    // reply is framed and parsed.
    for (const auto &c : cases) {
        ScriptedPeer peer(c.reply);
        TMemoryStream sig;
        TCertificateInfo info;
        QString error;
        const bool ok = SignStreamByCS(kLoopback, peer.port(), 5, 5, QStringLiteral("AB12"), QString(),
                                       QDateTime::currentDateTime(), streamOf("x"), sig, info, error);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (!c.ok) {
            // Failure cases must also leave the output stream empty, never part-filled.
            EXPECT_EQ(error, c.error) << c.name; // returned failures carry no operation prefix
            EXPECT_TRUE(sig.Data.isEmpty()) << c.name;
        } else {
            // The expected signature bytes are the Latin-1 form of the case's text field.
            EXPECT_EQ(sig.Data, c.error.toLatin1()) << c.name;
        }
    }
}

TEST(CryptoServiceExchange, ConnectFailuresAndEmptyContent)
{
    const QString noLink = QStringLiteral("Winsock НЕ удалось установить связь с CryptoServise");
    TMemoryStream sig;
    TCertificateInfo info;
    QString error;
    {
        // A host name is not resolved, even with a service answering on loopback.
        ScriptedPeer peer(package(0x62, signReply()));
        // The same sig, info and error objects are reused across the three calls in this test;
        // each call overwrites error.
        EXPECT_FALSE(SignStreamByCS(QStringLiteral("localhost"), peer.port(), 5, 5, QStringLiteral("id"), QString(),
                                    QDateTime::currentDateTime(), streamOf("x"), sig, info, error));
        EXPECT_EQ(error, noLink);
        // No byte reached the peer, so the failure happens at connection time.
        EXPECT_TRUE(peer.request.isEmpty());
    }
    // A loopback port with no listener must give the same connect message as an unresolved host.
    EXPECT_FALSE(SignStreamByCS(kLoopback, freePort(), 5, 5, QStringLiteral("id"), QString(),
                                QDateTime::currentDateTime(), streamOf("x"), sig, info, error));
    EXPECT_EQ(error, noLink);
    // An empty content fails before any connection.
    EXPECT_FALSE(SignStreamByCS(QStringLiteral("localhost"), 1, 5, 5, QStringLiteral("id"), QString(),
                                QDateTime::currentDateTime(), TMemoryStream(), sig, info, error));
    // localhost on port 1 would otherwise fail with the connect message, so getting the
    // read-stream message instead shows that the empty-content check runs before any connection
    // attempt.
    EXPECT_EQ(error, QStringLiteral("Ошибка при считывании потока"));
}

TEST(CryptoServiceReply, CertificateListSlotsFollowValidAmount)
{
    // The slot count equals ValidAmount, and the filled slots are the lesser of ValidAmount and
    // the certificates present. With "3" and 2 certificates there are 3 slots and 2 filled,
    // leaving one empty. With "1" and 2 there is 1 slot, and the extra certificate is dropped.
    const struct {
        const char *amount;
        int present;
        size_t slotCount;
        size_t filled;
    } cases[] = {{"3", 2, 3, 2}, {"1", 2, 1, 1}, {"0", 2, 0, 0}, {"2", 2, 2, 2}};
    for (const auto &c : cases) {
        TResponseManager parser;
        TArrayCertificateInfo list;
        QString error;
        ASSERT_TRUE(parser.XmlBufWithCertificatesToCertificateList(listReply(c.amount, c.present), list, error))
            << qPrintable(error);
        ASSERT_EQ(list.size(), c.slotCount) << c.amount;
        size_t filled = 0;
        for (const auto &slot : list)
            filled += slot ? 1 : 0;
        EXPECT_EQ(filled, c.filled) << c.amount;
    }
    TResponseManager parser;
    TArrayCertificateInfo list;
    QString error;
    // A non-numeric ValidAmount fails with the general list-extraction message.
    EXPECT_FALSE(parser.XmlBufWithCertificatesToCertificateList(listReply("x", 1), list, error));
    EXPECT_EQ(error, QStringLiteral("Ошибка при получении списка сертификатов из xml-буфера. "));
    // With no ValidAmount attribute, the message names both the attribute and the tag, run
    // together without a space.
    EXPECT_FALSE(parser.XmlBufWithCertificatesToCertificateList(
        "<?xml version=\"1.0\"?><OperationResponse Type=\"x\"><Certificates/></OperationResponse>", list, error));
    EXPECT_EQ(error, QStringLiteral("НЕ удалось найти aтрибут: ValidAmountв тэге: Certificates"));
    // Dropping the last 30 bytes leaves an unclosed document, which gives the same extraction
    // message as a bad amount.
    EXPECT_FALSE(parser.XmlBufWithCertificatesToCertificateList(listReply("2", 2).chopped(30), list, error));
    EXPECT_EQ(error, QStringLiteral("Ошибка при получении списка сертификатов из xml-буфера. "));
    QByteArray badDate = listReply("1", 1);
    badDate.replace("2023-10-02T00:00:00Z", "never");
    // A certificate whose NotBefore does not parse fails while the list is being filled, a
    // different message from the extraction failures above.
    EXPECT_FALSE(parser.XmlBufWithCertificatesToCertificateList(badDate, list, error));
    EXPECT_EQ(error, QStringLiteral("Ошибка при заполнении списка сертификатов"));
    // After a failed fill the list holds no slots at all.
    EXPECT_TRUE(list.empty());
}

// Only the exact word "no" marks a certificate invalid: "No" and "yes" both count as valid, and an
// empty text fails the parse. A NotBefore that does not parse fails the whole reply with the
// unreadable-buffer message.
TEST(CryptoServiceReply, VerifyValidityWordsAndDates)
{
    const struct {
        QByteArray xml;
        bool ok;
        bool certValid;
        QString error;
    } cases[] = {
        {verifyReply("no"), true, false, {}},
        {verifyReply("No"), true, true, {}},
        {verifyReply("yes"), true, true, {}},
        {verifyReply(""), false, false, QStringLiteral("НЕ удалось извлечь валидность сертификата из ответа CryptoService ")},
        {verifyReply("yes", "not a date"), false, false,
         QStringLiteral("Ошибка при получении подписи и информации о сертификате из xml-буфера")},
    };
    for (const auto &c : cases) {
        TResponseManager parser;
        TVerifyInfo verify;
        TCertificateInfo info;
        QString error;
        EXPECT_EQ(parser.GetVerifyInfoAndCertificateInfoFromXmlBuff(c.xml, verify, info, error), c.ok) << c.xml.data();
        if (c.ok) {
            EXPECT_EQ(verify.CertificateValid, c.certValid);
            // The description is kept only for an invalid certificate and is cleared otherwise.
            EXPECT_EQ(verify.CertificateValidDescription, c.certValid ? QString() : QStringLiteral("отозван"));
            // ValidFrom comes from the certificate's NotBefore.
            EXPECT_EQ(info.ValidFrom, dateTimeFields(QDate(2023, 10, 2), QTime(0, 0)));
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

// --- against the exchange's crypto service

class LocalCryptoService : public ::testing::Test {
protected:
    // One exchange process serves every test in this suite. Its crypto service listens on a
    // loopback port found free at start-up and is given the key password that the later tests pass
    // when signing.
    static void SetUpTestSuite()
    {
        s_port = freePort();
        s_exchange = new ExchangeProcess({QStringLiteral("--crypto-listen"), QStringLiteral("127.0.0.1:%1").arg(s_port),
                                          QStringLiteral("--crypto-password"), QStringLiteral("секрет")});
    }
    // Clearing the pointer after delete leaves the static null, as it was before set-up.
    static void TearDownTestSuite()
    {
        delete s_exchange;
        s_exchange = nullptr;
    }
    // The facade is not copyable: each test gets its own.
    static std::unique_ptr<TSimpleSignVerify> signer()
    {
        // Each facade is pointed at the suite's port, with send and receive timeouts of 5.
        auto s = std::make_unique<TSimpleSignVerify>();
        s->CryptoPort = s_port;
        s->CryptoSendTimeOut = 5;
        s->CryptoReciveTimeOut = 5;
        return s;
    }
    // Lists the certificate containers and returns the one whose label starts with the demo
    // trader's name, or nullptr. The pointer refers into the caller's list, so it stays valid only
    // while that list lives. That is why every caller passes a list of its own.
    static const TContainerInfo *demoContainer(TContainerList &list)
    {
        // The temporary facade dies after this call; the entries it wrote stay in the list.
        signer()->GetContainerList(list, coListWithCert);
        for (const auto &e : list)
            if (e.text.startsWith(QStringLiteral("Демо Трейдер (ООО Демо) на период с ")))
                return e.info.get();
        return nullptr;
    }
    static inline ExchangeProcess *s_exchange = nullptr;
    static inline int s_port = 0;
};

TEST_F(LocalCryptoService, ListsItsCertificatesAsContainers)
{
    TContainerList list;
    const TContainerInfo *demo = demoContainer(list);
    // The service offers exactly two containers, one of them the demo trader's.
    ASSERT_EQ(list.size(), 2u);
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->ProviderType, 99999);
    EXPECT_EQ(demo->ProviderName, QStringLiteral("Contact"));
    EXPECT_TRUE(demo->IsPasswordSet);
    EXPECT_EQ(demo->FQCN.size(), 40); // the subject key identifier, hex
    bool live = false;
    QString message;
    // The liveness check reports through its out-parameters; the message is printed only if the
    // check fails.
    signer()->CheckIsCryptoServiceLive(live, message);
    EXPECT_TRUE(live) << qPrintable(message);
}

TEST_F(LocalCryptoService, SignsAndVerifiesItsOwnSignature)
{
    TContainerList list;
    const TContainerInfo *demo = demoContainer(list);
    ASSERT_TRUE(demo);
    const auto sOwner = signer();
    TSimpleSignVerify &s = *sOwner;
    // A stream that held something before: the signature replaces it, rewound.
    TMemoryStream sig = streamOf("stale bytes");
    sig.Position = 5;
    TCertInfo info;
    // The signing time is given explicitly so that verification can compare it at the end.
    s.SignByCont(*demo, QStringLiteral("секрет"), streamOf("0123ABCD"), sig, &info,
                 dateTimeFields(QDate(2024, 2, 3), QTime(4, 5, 6)));
    EXPECT_EQ(sig.Position, 0);
    EXPECT_FALSE(sig.Data.contains("stale")) << sig.Data.constData();
    EXPECT_EQ(info.SubjectFieldByOIDName(QStringLiteral("2.5.4.3")), QStringLiteral("Демо Трейдер"));
    EXPECT_EQ(info.IssuerFieldByX500Name(QStringLiteral("cn")), QStringLiteral("Tramelo test CA"));
    EXPECT_EQ(info.ProviderType, 99999);
    // The container's FQCN also appears as the certificate's SerialNumber.
    EXPECT_EQ(info.SerialNumber, demo->FQCN);
    EXPECT_TRUE(info.CertName.startsWith(QStringLiteral("Демо Трейдер (ООО Демо) на период с ")));

    TVerifyInfo verify;
    TCertificateInfo signerInfo;
    QString error;
    // The signature stream produced by SignByCont goes straight back to the service as the
    // signature to check.
    ASSERT_TRUE(VerifySignatureByCS(kLoopback, s_port, 5, 5, streamOf("0123ABCD"), sig, verify, signerInfo, error))
        << qPrintable(error);
    EXPECT_TRUE(verify.SignatureValid);
    EXPECT_TRUE(verify.CertificateValid);
    EXPECT_EQ(verify.SigningDate, dateTimeFields(QDate(2024, 2, 3), QTime(4, 5, 6)));
    // Changing the last content byte still returns true: an invalid signature is reported in
    // verify as data, not as a failed call.
    ASSERT_TRUE(VerifySignatureByCS(kLoopback, s_port, 5, 5, streamOf("0123ABCE"), sig, verify, signerInfo, error));
    EXPECT_FALSE(verify.SignatureValid);

    // A wrong password makes SignByCont throw Error carrying the service's own wording.
    try {
        s.SignByCont(*demo, QStringLiteral("wrong"), streamOf("x"), sig, nullptr, {});
        FAIL() << "a wrong password signs nothing";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Неверный пароль ключа"));
    }
    // Empty content also throws, though the message is not checked here.
    EXPECT_THROW(s.SignByCont(*demo, QStringLiteral("секрет"), TMemoryStream(), sig, nullptr, {}), Error);
}

TEST_F(LocalCryptoService, EnvelopsASubscriberRecordFromAStreamOrAFile)
{
    TContainerList list;
    const TContainerInfo *demo = demoContainer(list);
    ASSERT_TRUE(demo);
    const QByteArray record("<Subscriber><Name>Демо Трейдер</Name><UNP>190000001</UNP></Subscriber>");
    const QDateTime when = dateTimeFields(QDate(2024, 2, 3), QTime(4, 5, 6));
    // The directory and the file in it go away when dir is destroyed at the end of the test.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("subscriber.xml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(record);
    }

    // The stream and file paths must produce the same envelope, so both run through the same
    // checks.
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "stream");
        TCryptoOperation op(kLoopback, s_port, 5, 5);
        // Output that already holds bytes must end up holding only the envelope.
        TMemoryStream soap = streamOf("stale");
        QString error;
        const bool ok = fromFile ? op.EnvelopSubscriberFile(demo->FQCN, QStringLiteral("секрет"), when, path, soap, error)
                                 : op.EnvelopSubscriberStream(demo->FQCN, QStringLiteral("секрет"), when,
                                                              streamOf(record), soap, error);
        ASSERT_TRUE(ok) << qPrintable(error);
        // The reply's SOAP text is Base64; the caller gets the envelope itself.
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(soap.Data.constData(), size_t(soap.Data.size()))) << soap.Data.constData();
        // The expected path is soap:Envelope, then soap:Body, then Subscriber. Data holds the
        // record in Base64, and Signature holds the signature text.
        const pugi::xml_node subscriber = doc.child("soap:Envelope").child("soap:Body").child("Subscriber");
        ASSERT_TRUE(subscriber) << soap.Data.constData();
        EXPECT_EQ(QByteArray::fromBase64(subscriber.child("Data").text().get()), record);

        // The signature in the envelope is the key's, over the record, at the time given.
        TVerifyInfo verify;
        TCertificateInfo signerInfo;
        // The envelope's Signature text is handed back as the signature stream, with the raw
        // record as the content.
        ASSERT_TRUE(VerifySignatureByCS(kLoopback, s_port, 5, 5, streamOf(record),
                                        streamOf(subscriber.child("Signature").text().get()), verify, signerInfo,
                                        error))
            << qPrintable(error);
        EXPECT_TRUE(verify.SignatureValid);
        EXPECT_EQ(verify.SigningDate, when);
        // The signer is identified by the same FQCN used to request the envelope.
        EXPECT_EQ(signerInfo.IDCertificate, demo->FQCN);
    }

    // Refusals come back as the service words them, with nothing enveloped.
    const struct {
        const char *name;
        QString id;
        QString password;
        QString error;
    } refusals[] = {
        {"wrong password", demo->FQCN, QStringLiteral("wrong"), QStringLiteral("Неверный пароль ключа")},
        {"unknown certificate", QStringLiteral("00"), QStringLiteral("секрет"),
         QStringLiteral("Сертификат с таким идентификатором не найден")},
    };
    for (const auto &r : refusals) {
        TCryptoOperation op(kLoopback, s_port, 5, 5);
        TMemoryStream soap = streamOf("stale");
        QString error;
        EXPECT_FALSE(op.EnvelopSubscriberStream(r.id, r.password, when, streamOf(record), soap, error)) << r.name;
        EXPECT_EQ(error, r.error) << r.name;
        // On refusal the output holds nothing, not even the "stale" it started with.
        EXPECT_TRUE(soap.Data.isEmpty()) << r.name;
    }
    TCryptoOperation op(kLoopback, s_port, 5, 5);
    TMemoryStream soap;
    QString error;
    const QString absent = dir.filePath(QStringLiteral("absent.xml"));
    EXPECT_FALSE(op.EnvelopSubscriberFile(demo->FQCN, QStringLiteral("секрет"), when, absent, soap, error));
    // The message quotes the file's full path between its two fixed parts.
    EXPECT_EQ(error, QStringLiteral("Файл ") + absent + QStringLiteral(" не найден"));
}

TEST_F(LocalCryptoService, CreatesAKeyRequest)
{
    TMemoryStream iap;
    QString signKey, crptKey, error;
    // The request content here is a bare "<soap/>" stream.
    ASSERT_TRUE(CreateIAPByCS(kLoopback, s_port, 5, 5, streamOf("<soap/>"), iap, signKey, crptKey, error))
        << qPrintable(error);
    EXPECT_EQ(uchar(iap.Data.at(0)), 0x30); // a DER certificate request
    EXPECT_FALSE(signKey.isEmpty());
    // A sign key comes back, but no encryption key.
    EXPECT_TRUE(crptKey.isEmpty());
}

TEST_F(LocalCryptoService, SignatureLoginEndToEnd)
{
    TContainerList list;
    const TContainerInfo *demo = demoContainer(list);
    ASSERT_TRUE(demo);
    const auto sOwner = signer();
    TSimpleSignVerify &s = *sOwner;
    SignatureLoginInputs in;
    in.ContainerInfo = demo;
    in.Password = QStringLiteral("секрет");
    in.SoftwareID = QStringLiteral("{E66B80C9-597A-4975-9304-270798C88D51}");
    in.Version = QStringLiteral("1.0.22.2");
    // The login goes to the exchange process started for this suite, which is expected to answer
    // with trader 77 and firm 12.
    in.LoginURL = s_exchange->baseUrl();
    int code = -1;
    const LoginResult r = TClienLoginThreadDS::Login(in, s, &code, {});
    EXPECT_EQ(r.TraderID, 77);
    EXPECT_EQ(r.FirmID, 12);
    EXPECT_FALSE(r.SessionKey.isEmpty());

    // A wrong password: the signing step's error, without an error code.
    in.Password = QStringLiteral("wrong");
    try {
        TClienLoginThreadDS::Login(in, s, &code, {});
        FAIL();
    } catch (const Error &e) {
        // When the signing step fails, code is set to 0 and the service's message is rethrown
        // unchanged.
        EXPECT_EQ(code, 0);
        EXPECT_EQ(e.message(), QStringLiteral("Неверный пароль ключа"));
    }

    // A crypto service that is not running.
    const auto goneOwner = signer();
    TSimpleSignVerify &gone = *goneOwner;
    // A second facade on a port with no listener, while the first keeps working.
    gone.CryptoPort = freePort();
    in.Password = QStringLiteral("секрет");
    try {
        TClienLoginThreadDS::Login(in, gone, &code, {});
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(code, 0);
        // A dead crypto service surfaces as a thrown Error with the same connect message the
        // client functions return.
        EXPECT_EQ(e.message(), QStringLiteral("Winsock НЕ удалось установить связь с CryptoServise"));
    }
}

TEST_F(LocalCryptoService, ExchangeRefusesReusedKeysAndForeignSignatures)
{
    TContainerList list;
    const TContainerInfo *demo = demoContainer(list);
    ASSERT_TRUE(demo);
    ILogin service(s_exchange->baseUrl());
    QString key;
    // Each GetTempKey call issues a fresh one-time key.
    service.GetTempKey(key);
    TMemoryStream sig;
    signer()->SignByCont(*demo, QStringLiteral("секрет"), streamOf(key.toLatin1()), sig, nullptr, {});
    QString encoded;
    // Every attempt below sends the "99999!!!" prefix, matching the demo container's ProviderType,
    // followed by this encoded signature.
    TSimpleSignVerify::EncodeMIME(sig, encoded);

    // Returns "ok <trader id>" on success, or the exchange's error message, so each outcome can be
    // compared as one string.
    const auto attempt = [&](const QString &tempKey, const QString &signature) {
        TAuthorisationDataEDS request;
        request.TempKey = tempKey;
        request.TempKeySignature = signature;
        request.IDApplication = QStringLiteral("{E66B80C9-597A-4975-9304-270798C88D51}");
        request.ApplicationVersion = QStringLiteral("1.0.22.2");
        TAuthorizedUserData user;
        TSignerCertificateData signerData;
        try {
            service.LoginByElectronicSignature(request, user, signerData);
            return QStringLiteral("ok %1").arg(user.IDTrader);
        } catch (const Error &e) {
            return e.message();
        }
    };
    QString other;
    service.GetTempKey(other);
    // Signed over another key: refused, and that key is spent.
    EXPECT_EQ(attempt(other, QStringLiteral("99999!!!") + encoded), QStringLiteral("Подпись не прошла проверку"));
    EXPECT_EQ(attempt(other, QStringLiteral("99999!!!") + encoded),
              QStringLiteral("Одноразовый ключ не выдавался или уже использован"));
    EXPECT_EQ(attempt(key, QStringLiteral("99999!!!") + encoded), QStringLiteral("ok 77"));
    EXPECT_EQ(attempt(key, QStringLiteral("99999!!!") + encoded),
              QStringLiteral("Одноразовый ключ не выдавался или уже использован"));
}

TEST_F(LocalCryptoService, BatchSigningAndKeyRequests)
{
    TContainerList list;
    const TContainerInfo *demo = demoContainer(list);
    ASSERT_TRUE(demo);
    const auto sOwner = signer();
    TSimpleSignVerify &s = *sOwner;
    QString signatures;
    TCertInfo info;
    // Items are joined by "@!@!@!" on the way in; the result uses the same separator, one entry
    // per item.
    s.SignStringArrayByCont(*demo, QStringLiteral("секрет"), QStringLiteral("a@!@!@!b"), signatures, &info, {}, false);
    const QStringList entries = signatures.split(QStringLiteral("@!@!@!"));
    ASSERT_EQ(entries.size(), 2);
    const QByteArray items[] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        // Each entry starts with the 8-character "99999!!!", which mid(8) strips before
        // Base64-decoding the signature.
        ASSERT_TRUE(entries[i].startsWith(QStringLiteral("99999!!!")));
        // Each entry is Base64 of the service's signature text over its own item.
        TMemoryStream sig;
        sig.Data = QByteArray::fromBase64(entries[i].mid(8).toLatin1());
        TVerifyInfo verify;
        TCertificateInfo signerInfo;
        QString error;
        ASSERT_TRUE(VerifySignatureByCS(kLoopback, s_port, 5, 5, streamOf(items[i]), sig, verify, signerInfo, error));
        EXPECT_TRUE(verify.SignatureValid) << i;
    }
    // The certificate details are filled from the batch as well.
    EXPECT_EQ(info.SubjectFieldByOIDName(QStringLiteral("2.5.4.3")), QStringLiteral("Демо Трейдер"));

    const auto failure = [&](const TContainerInfo &c, const QString &list) {
        try {
            s.SignStringArrayByCont(c, QStringLiteral("секрет"), list, signatures, nullptr, {}, true);
            return QString();
        } catch (const Error &e) {
            return e.message();
        }
    };
    TContainerInfo other;
    // A container with ProviderType 75 is refused for batch signing before anything is sent.
    other.ProviderType = 75;
    EXPECT_EQ(failure(other, QStringLiteral("YQ==")),
              QStringLiteral("Пакетное подписание доступно только для криптографического ПО ЗАО \"НТЦ Контакт\" и ЗАО \"Авест\""));
    // An empty list and a list ending in a separator (which yields an empty item) are refused with
    // different messages.
    EXPECT_EQ(failure(*demo, QString()), QStringLiteral("Не передан объект для подписания"));
    EXPECT_EQ(failure(*demo, QStringLiteral("YQ==@!@!@!")), QStringLiteral("Нельзя подписывать пустые файлы"));

    TMemoryStream request;
    QString signKey, crptKey;
    // The facade's key generation gives a request of the same DER shape as CreateIAPByCS, along
    // with a sign key.
    s.GenerateContactKeys(streamOf("<soap/>"), request, signKey, crptKey);
    EXPECT_EQ(uchar(request.Data.at(0)), 0x30);
    EXPECT_FALSE(signKey.isEmpty());
}
