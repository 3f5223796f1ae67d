/*
 * Runs a local TCP service that answers framed XML requests using the keys of a TestKeyring: it
 * lists certificates, makes and checks CMS signatures, wraps a signed subscriber record in SOAP
 * and issues certificate requests. listen binds the socket and starts a thread running serve,
 * which accepts connections one after another and passes each to handle; stop raises the flag and
 * joins that thread. handle reads a five-byte header (type byte, little-endian length), passes the
 * body to answer and sends back the same type byte, the reply length and the reply. answer
 * dispatches on the type byte together with the Type attribute of OperationRequest and builds an
 * OperationResponse document; the failures it checks for and thrown Error values both become an
 * errorReport document.
 */
#include "exchange/CryptoService.h"

#include "platform/Errors.h"
#include "platform/TcpSocket.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <pugixml.hpp>

#include <cstring>
#include <sstream>

namespace tramelo::exchange {

namespace {

// Upper bound on a request body; handle closes the connection without a reply when the header
// announces more than this, or zero.
constexpr quint32 kMaxRequest = 64u * 1024 * 1024;
// Per-connection receive and send timeout in seconds; handle converts it to milliseconds.
constexpr int kIoTimeoutSec = 10;

// Empty text when OpenSSL cannot convert the time. tm_year counts from 1900 and tm_mon from 0, so
// tm_year 123 with tm_mon 9 gives 2023-10, written in UTC in the same pattern the verify reply
// uses.
QString asn1Time(const ASN1_TIME *t)
{
    struct tm tm {};
    if (ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ"));
}

// Emits one Attribute per name entry, in the name's own order, with the OID in dotted form (flag 1
// of OBJ_obj2txt) and the value as UTF-8; an entry whose value cannot be converted is skipped.
void nameEntries(pugi::xml_node parent, X509_NAME *name)
{
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        X509_NAME_ENTRY *e = X509_NAME_get_entry(name, i);
        char oid[80];
        OBJ_obj2txt(oid, sizeof oid, X509_NAME_ENTRY_get_object(e), 1);
        unsigned char *utf8 = nullptr;
        const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(e));
        if (n < 0)
            continue;
        pugi::xml_node a = parent.append_child("Attribute");
        a.append_attribute("Oid") = oid;
        a.text().set(std::string(reinterpret_cast<char *>(utf8), size_t(n)).c_str());
        OPENSSL_free(utf8);
    }
}

// DER encoding of the certificate's SubjectPublicKeyInfo as upper-case hex; empty when encoding
// fails.
QByteArray publicKeyHex(X509 *cert)
{
    unsigned char *der = nullptr;
    const int n = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
    QByteArray out = n > 0 ? QByteArray(reinterpret_cast<char *>(der), n).toHex().toUpper() : QByteArray();
    OPENSSL_free(der);
    return out;
}

// Shared by the listing, sign and verify replies, so all three describe a certificate with the
// same elements: validity, subject, issuer, extensions and public key.
void certificateElement(pugi::xml_node parent, X509 *cert)
{
    pugi::xml_node c = parent.append_child("Certificate");
    pugi::xml_node v = c.append_child("CertificateValidity");
    v.append_child("NotBefore").text().set(asn1Time(X509_get0_notBefore(cert)).toUtf8().constData());
    v.append_child("NotAfter").text().set(asn1Time(X509_get0_notAfter(cert)).toUtf8().constData());
    nameEntries(c.append_child("Subject"), X509_get_subject_name(cert));
    nameEntries(c.append_child("Issuer"), X509_get_issuer_name(cert));
    pugi::xml_node ext = c.append_child("Extensions");
    const auto hexOf = [](const ASN1_OCTET_STRING *s) {
        return s ? QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s))
                       .toHex()
                       .toUpper()
                 : QByteArray();
    };
    // Extensions whose value is empty are left out, so a certificate without key identifiers gets
    // no element for them.
    const auto add = [&](const char *oid, const QByteArray &value) {
        if (value.isEmpty())
            return;
        pugi::xml_node e = ext.append_child("Extension");
        e.append_attribute("Oid") = oid;
        e.text().set(value.constData());
    };
    add("2.5.29.14", hexOf(X509_get0_subject_key_id(cert)));
    add("2.5.29.35", hexOf(X509_get0_authority_key_id(cert)));
    // Key usage bits as lower-case hex; basic constraints on the next line are reduced to the text
    // CA or End Entity.
    add("2.5.29.15", QByteArray::number(X509_get_key_usage(cert), 16));
    add("2.5.29.19", QByteArray(X509_check_ca(cert) ? "CA" : "End Entity"));
    c.append_child("SubjectPublicKeyInfo").append_child("PublicKey").text().set(publicKeyHex(cert).constData());
}

// Writes the document without indentation as UTF-8; the declaration appears only because replyRoot
// adds one.
QByteArray serialise(const pugi::xml_document &doc)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    const std::string s = out.str();
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Every reply begins with an XML declaration followed by an OperationResponse root whose Type
// names the operation.
pugi::xml_node replyRoot(pugi::xml_document &doc, const char *type)
{
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = doc.append_child("OperationResponse");
    root.append_attribute("Type") = type;
    return root;
}

QByteArray errorReport(const QString &text)
{
    pugi::xml_document doc;
    replyRoot(doc, "errorReport").append_child("Error").text().set(text.toUtf8().constData());
    return serialise(doc);
}

// Trimmed text of a direct child; a missing child gives an empty value, which the callers' checks
// then reject.
QByteArray text(pugi::xml_node root, const char *name)
{
    return QByteArray(root.child(name).text().get()).trimmed();
}

// "2023-10-2T6:51:7Z" as the client writes it.
QDateTime signingTimeOf(const QByteArray &t)
{
    // The pattern accepts unpadded fields, so "2023-10-2T6:51:7Z" yields 2 October 2023 06:51:07
    // UTC; an out-of-range part makes the date or time invalid, and the caller reports a bad
    // signing time.
    static const QRegularExpression re(QStringLiteral("^(\\d+)-(\\d+)-(\\d+)T(\\d+):(\\d+):(\\d+)Z$"));
    const auto m = re.match(QString::fromLatin1(t));
    if (!m.hasMatch())
        return {};
    return QDateTime(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                     QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()), Qt::UTC);
}

} // namespace

// The keyring is held by reference and must outlive the service.
CryptoService::CryptoService(const TestKeyring &keyring) : m_keyring(keyring) {}

CryptoService::~CryptoService()
{
    // The serving thread uses this object, so it is joined before any member is destroyed.
    stop();
}

// On failure the message is written through error, which must then be non-null, and no thread is
// started.
bool CryptoService::listen(const QString &host, int port, QString *error)
{
    m_listener = std::make_unique<TcpSocket>();
    if (!m_listener->bind(host, port, true) || !m_listener->listen(16)) {
        *error = QStringLiteral("crypto service cannot listen on %1:%2: %3").arg(host).arg(port).arg(TcpSocket::lastError());
        m_listener.reset();
        return false;
    }
    // Reading the bound port back records the real one when the system chose it.
    m_port = m_listener->localPort();
    m_thread = std::thread([this] { serve(); });
    return true;
}

void CryptoService::stop()
{
    // serve tests the flag after each wait of at most 200 ms, so stop returns after that wait and
    // any connection being handled, the latter bounded by the I/O timeouts.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_listener.reset();
}

void CryptoService::serve()
{
    while (!m_stop) {
        if (!m_listener->waitReadable(200))
            continue;
        TcpSocket c = m_listener->accept();
        if (!c.isOpen())
            continue;
        // One connection at a time: a test service, and each exchange is short.
        handle(c);
    }
}

void CryptoService::handle(TcpSocket &c) const
{
    c.setReceiveTimeout(kIoTimeoutSec * 1000);
    c.setSendTimeout(kIoTimeoutSec * 1000);
    unsigned char head[5];
    if (!c.receiveAll(reinterpret_cast<char *>(head), 5))
        return;
    // Bytes 1 to 4 hold the body length least significant first: 10 00 00 00 gives 16.
    const quint32 n = quint32(head[1]) | quint32(head[2]) << 8 | quint32(head[3]) << 16 | quint32(head[4]) << 24;
    if (n == 0 || n > kMaxRequest)
        return;
    QByteArray body(qsizetype(n), Qt::Uninitialized);
    if (!c.receiveAll(body.data(), n))
        return;
    // The reply is framed like the request, echoing its type byte with a four-byte little-endian
    // length.
    const QByteArray reply = answer(char(head[0]), body);
    QByteArray package;
    package.append(char(head[0]));
    const quint32 m = quint32(reply.size());
    for (int i = 0; i < 4; ++i)
        package.append(char((m >> (8 * i)) & 0xFF));
    package.append(reply);
    if (!c.sendAll(package.constData(), package.size()))
        return;
    // Closing the sending side tells the client the reply is complete.
    c.shutdown(TcpSocket::Direction::Send);
}

QByteArray CryptoService::answer(char type, const QByteArray &request) const
{
    pugi::xml_document in;
    // A body that is not XML still gets a reply, an error report, rather than a closed connection.
    if (!in.load_buffer(request.constData(), size_t(request.size()), pugi::parse_default, pugi::encoding_utf8))
        return errorReport(QStringLiteral("Запрос не является документом XML"));
    pugi::xml_node req = in.child("OperationRequest");
    const QByteArray op = req.attribute("Type").value();
    pugi::xml_document out;
    try {
        // The type byte and the operation name must agree; any other pairing ends in the
        // unknown-request error.
        if (type == 0x61 && op == "privateKeysEnumeration") {
            pugi::xml_node certs = replyRoot(out, "privateKeysEnumeration").append_child("Certificates");
            certs.append_attribute("ValidAmount") = int(m_keyring.keys().size());
            for (const TestKey &k : m_keyring.keys())
                certificateElement(certs, k.cert.get());
        } else if ((type == 0x62 && op == "sign") || (type == 0x64 && op == "envelopSubscriber")) {
            // Signing and enveloping share the key lookup, password and signing-time checks and
            // differ only in the field signed and in the shape of the reply.
            const TestKey *key = m_keyring.findById(QString::fromLatin1(text(req, "CertificateId")));
            if (!key)
                return errorReport(QStringLiteral("Сертификат с таким идентификатором не найден"));
            if (QString::fromUtf8(req.child("Password").text().get()) != key->password)
                return errorReport(QStringLiteral("Неверный пароль ключа"));
            const QDateTime when = signingTimeOf(text(req, "SigningTime"));
            if (!when.isValid())
                return errorReport(QStringLiteral("Неверный формат времени подписи"));
            const char *field = type == 0x62 ? "Content" : "Subscriber";
            // With AbortOnBase64DecodingErrors invalid Base64 makes the result test false, which
            // is reported together with empty content.
            const auto content = QByteArray::fromBase64Encoding(text(req, field), QByteArray::AbortOnBase64DecodingErrors);
            if (!content || content.decoded.isEmpty())
                return errorReport(QStringLiteral("Пустое или неверное содержимое"));
            // signCms may throw Error; the handler below turns it into an error report.
            const QByteArray cms = m_keyring.signCms(*key, *content, when);
            if (type == 0x62) {
                pugi::xml_node root = replyRoot(out, "sign");
                certificateElement(root, key->cert.get());
                root.append_child("Signature").text().set(cms.toBase64().constData());
            } else {
                // The subscriber record and its signature in a SOAP envelope.
                pugi::xml_document soap;
                pugi::xml_node body = soap.append_child("soap:Envelope");
                body.append_attribute("xmlns:soap") = "http://schemas.xmlsoap.org/soap/envelope/";
                pugi::xml_node s = body.append_child("soap:Body").append_child("Subscriber");
                s.append_child("Data").text().set(content.decoded.toBase64().constData());
                s.append_child("Signature").text().set(cms.toBase64().constData());
                pugi::xml_node e = replyRoot(out, "envelopSubscriber").append_child("SOAP");
                e.append_attribute("Encoding") = "Base64";
                e.text().set(serialise(soap).toBase64().constData());
            }
        } else if (type == 0x63 && op == "verify") {
            const auto content =
                QByteArray::fromBase64Encoding(text(req, "Content"), QByteArray::AbortOnBase64DecodingErrors);
            const auto sig =
                QByteArray::fromBase64Encoding(text(req, "Signature"), QByteArray::AbortOnBase64DecodingErrors);
            if (!content || !sig)
                return errorReport(QStringLiteral("Содержимое или подпись не в Base64"));
            QString login, error;
            std::shared_ptr<X509> signer;
            QDateTime when;
            const bool ok = m_keyring.verifyCms(*sig, *content, &login, &error, &signer, &when);
            // A full verify reply is built whenever a signer certificate came back, even when
            // verification failed; then both validity flags read no with the same error text.
            // Without a signer only the error is reported.
            if (!signer)
                return errorReport(error);
            pugi::xml_node root = replyRoot(out, "verify");
            certificateElement(root, signer.get());
            root.append_child("CertificateValid").text().set(ok ? "yes" : "no");
            root.append_child("CertificateValidDescription").text().set(ok ? "" : error.toUtf8().constData());
            root.append_child("SignatureValid").text().set(ok ? "yes" : "no");
            root.append_child("SignatureValidDescription").text().set(ok ? "" : error.toUtf8().constData());
            // An invalid signing time formats as empty text.
            root.append_child("SigningTime").text().set(when.toString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ")).toUtf8().constData());
        } else if (type == 0x65 && op == "createIAP") {
            // The decoded SOAP document must be non-empty.
            const auto soap = QByteArray::fromBase64Encoding(text(req, "SOAP"), QByteArray::AbortOnBase64DecodingErrors);
            if (!soap || soap.decoded.isEmpty())
                return errorReport(QStringLiteral("Пустой или неверный документ SOAP"));
            // A certificate request for a fresh key, its subject taken from no input.
            EVP_PKEY *key = EVP_EC_gen("P-256");
            X509_REQ *csr = X509_REQ_new();
            X509_REQ_set_pubkey(csr, key);
            X509_REQ_sign(csr, key, EVP_sha256());
            unsigned char *der = nullptr;
            const int n = i2d_X509_REQ(csr, &der);
            const QByteArray iap(reinterpret_cast<char *>(der), n > 0 ? n : 0);
            OPENSSL_free(der);
            unsigned char *pub = nullptr;
            const int pn = i2d_PUBKEY(key, &pub);
            const QByteArray pubHex = QByteArray(reinterpret_cast<char *>(pub), pn > 0 ? pn : 0).toHex().toUpper();
            OPENSSL_free(pub);
            X509_REQ_free(csr);
            // The generated key lives only for this reply: it is freed once the request and its
            // public key have been encoded.
            EVP_PKEY_free(key);
            pugi::xml_node root = replyRoot(out, "createIAP");
            pugi::xml_node i = root.append_child("IAP");
            i.append_attribute("Encoding") = "Base64";
            i.text().set(iap.toBase64().constData());
            root.append_child("PublicKey").text().set(pubHex.constData());
        } else {
            return errorReport(QStringLiteral("Неизвестный тип запроса"));
        }
    } catch (const Error &e) {
        // Only Error is caught here; other exception types leave answer.
        return errorReport(e.message());
    }
    return serialise(out);
}

} // namespace tramelo::exchange
