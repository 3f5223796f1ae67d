/*
 * A client for a separate crypto service. It builds XML requests and frames each one as a type
 * byte, a four-byte little-endian length and UTF-8 XML. It sends the request over TCP, reads a
 * reply framed the same way, and parses the reply into certificate descriptions, signatures,
 * verification verdicts and SOAP or IAP payloads. TCryptoOperation runs that path for each call:
 * TRequestsCreatorForCS, then TWinsockNetworkManager, then TResponseManager. The free routines at
 * the end build a fresh operation on every call. Failures come back as false plus a message, with
 * exceptions caught and turned into prefixed texts on the way out.
 */
#include "signature/CryptoServiceClient.h"

#include "platform/AnsiCodePage.h"
#include "platform/DateTimeFields.h"
#include "platform/Errors.h"
#include "platform/TcpSocket.h"

#include <QFile>
#include <QStringList>

#include <cstring>
#include <sstream>
#include <typeinfo>

namespace tramelo {

// Writes at Position, overwriting existing bytes, and grows Data only when the write runs past its
// end. Example: with 10 bytes and Position 8, a 5-byte write resizes Data to 13 and leaves
// Position at 13.
void TMemoryStream::Write(const QByteArray &bytes)
{
    if (Position + bytes.size() > Data.size())
        Data.resize(Position + bytes.size());
    std::memcpy(Data.data() + Position, bytes.constData(), size_t(bytes.size()));
    Position += bytes.size();
}

// Gives the form "CN (O) на период с dd.MM.yyyy по dd.MM.yyyy issuer CN". The part in brackets is
// left out when there is no organization name, and an invalid validity date prints as empty text.
QString TCertificateInfo::CertSubjectName() const
{
    static const QString fmt = QStringLiteral("dd.MM.yyyy");
    QString s = SubjectCommonName;
    if (!SubjectOrganizationName.isEmpty())
        s += QStringLiteral(" (") + SubjectOrganizationName + QLatin1Char(')');
    s += QStringLiteral(" на период с ") + ValidFrom.toString(fmt) + QStringLiteral(" по ") + ValidTo.toString(fmt)
        + QLatin1Char(' ') + IssuerCommonName;
    return s;
}

// ---------------------------------------------------------------- dates

namespace {

// Writes the fields exactly as they are, with no zone conversion and no zero padding, and always
// ends with Z. With clamp, any year below 2000 gives "2000-1-1T0:0:0Z" and any year from 2128 on
// gives the last second of 2127. Both whole instants are replaced, not just the year.
QString timeText(const QDateTime &given, bool clamp, QChar timeSep)
{
    const QDateTime t = given.isValid() ? given : daysToDateTime(0); // the zero date-time
    int y = t.date().year(), mo = t.date().month(), d = t.date().day();
    int h = t.time().hour(), mi = t.time().minute(), s = t.time().second();
    if (clamp && y < 2000) {
        y = 2000, mo = 1, d = 1, h = mi = s = 0;
    } else if (clamp && y >= 2128) {
        y = 2127, mo = 12, d = 31, h = 23, mi = 59, s = 59;
    }
    const auto n = [](int v) { return QString::number(v); };
    return n(y) + QLatin1Char('-') + n(mo) + QLatin1Char('-') + n(d) + QLatin1Char('T') + n(h) + timeSep + n(mi) + timeSep
           + n(s) + QLatin1Char('Z');
}

[[noreturn]] void notADate(const QString &text)
{
    throw Error(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

// Empty text is not a number here, so an empty date or time group is rejected.
bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

} // namespace

// The form the service's SigningTime element carries: clamped, with colons.
QString TTimeManager::FormattedTimeForCS(const QDateTime &dataTime)
{
    return timeText(dataTime, true, QLatin1Char(':'));
}

// Not clamped, with underscores between the time fields.
QString TTimeManager::ConvertWithoutColon(const QDateTime &dataTime)
{
    return timeText(dataTime, false, QLatin1Char('_'));
}

// Empty input gives an invalid QDateTime and does not throw; any other malformed text throws Error
// through notADate. The accepted shape is a date of three dash-separated digit groups, optionally
// followed by T or a space and then h:m or h:m:s. A format starting with y reads the year from the
// first group; any other format reads it from the third. The month is always the middle group, and
// the rest of the format is not used.
QDateTime TTimeManager::ConvertDateTimeStringToTDateTime(const QString &strDateTime, const QString &ADateFormat)
{
    if (strDateTime.isEmpty())
        return {};
    QString s = strDateTime;
    // Only the first T is turned into a separator.
    const qsizetype t = s.indexOf(QLatin1Char('T'));
    if (t >= 0)
        s[t] = QLatin1Char(' ');
    if (s.endsWith(QLatin1Char('Z')))
        s.chop(1);
    s = s.trimmed();
    const QStringList parts = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Rejects a third space-separated part, so text such as a zone name after the time throws.
    if (parts.isEmpty() || parts.size() > 2)
        notADate(strDateTime);
    const QStringList dp = parts[0].split(QLatin1Char('-'));
    if (dp.size() != 3 || !allDigits(dp[0]) || !allDigits(dp[1]) || !allDigits(dp[2]))
        notADate(strDateTime);
    const bool yearFirst = ADateFormat.startsWith(QLatin1Char('y'), Qt::CaseInsensitive);
    int y = (yearFirst ? dp[0] : dp[2]).toInt();
    const int m = dp[1].toInt();
    const int d = (yearFirst ? dp[2] : dp[0]).toInt();
    if ((yearFirst ? dp[0] : dp[2]).size() <= 2)
        y += 2000; // two-digit years, as the locale's century window reads them today
    const QDate date(y, m, d);
    if (!date.isValid())
        notADate(strDateTime);
    QTime time(0, 0);
    if (parts.size() == 2) {
        const QStringList tp = parts[1].split(QLatin1Char(':'));
        if (tp.size() < 2 || tp.size() > 3)
            notADate(strDateTime);
        for (const QString &p : tp)
            if (!allDigits(p))
                notADate(strDateTime);
        time = QTime(tp[0].toInt(), tp[1].toInt(), tp.size() == 3 ? tp[2].toInt() : 0);
        if (!time.isValid())
            notADate(strDateTime);
    }
    return dateTimeFields(date, time);
}

// ---------------------------------------------------------------- Base64

namespace {

// Combines the runtime type name, whose exact form depends on the compiler, with the message. For
// the program's Error type, message() is used in place of what().
QString classMessage(const std::exception &e)
{
    const auto *err = dynamic_cast<const Error *>(&e);
    return QStringLiteral("Тип ошибки %1: %2")
        .arg(QString::fromLatin1(typeid(e).name()), err ? err->message() : QString::fromUtf8(e.what()));
}

} // namespace

// fromRawData wraps Input without copying. toBase64 builds a new array, so the result does not
// refer to Input once this returns. Any std::exception, such as a failed allocation, becomes the
// message rather than escaping.
bool TBase64Converter::EncodePointerToBase64(const char *Input, qint64 dwLength, QByteArray &szBase64StringZ,
                                             QString &AErrorMessage)
{
    try {
        szBase64StringZ = QByteArray::fromRawData(Input, dwLength).toBase64();
        return true;
    } catch (const std::exception &e) {
        AErrorMessage = classMessage(e);
        return false;
    }
}

// An empty stream is refused, so empty content can never be signed or enveloped. The whole of Data
// is encoded, whatever Position is.
bool TBase64Converter::EncodeMemoryStreamToBase64(const TMemoryStream &InputMemoryStream,
                                                  QByteArray &szOutBase64String, QString &AErrorMessage)
{
    if (InputMemoryStream.Data.isEmpty()) {
        AErrorMessage = QStringLiteral("Ошибка при считывании потока");
        return false;
    }
    return EncodePointerToBase64(InputMemoryStream.Data.constData(), InputMemoryStream.Data.size(), szOutBase64String,
                                 AErrorMessage);
}

// Existence is checked first, to report a missing file with its own message. An existing empty
// file encodes to an empty result and succeeds.
bool TBase64Converter::EncodeFileToBase64(const QString &strInPathToFie, QByteArray &szOutBase64String,
                                          QString &AErrorMessage)
{
    QFile f(strInPathToFie);
    if (!f.exists()) {
        AErrorMessage = QStringLiteral("Файл ") + strInPathToFie + QStringLiteral(" не найден");
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        AErrorMessage = QStringLiteral("Тип ошибки EFOpenError: ") + f.errorString();
        return false;
    }
    const QByteArray all = f.readAll();
    return EncodePointerToBase64(all.constData(), all.size(), szOutBase64String, AErrorMessage);
}

// Only the part Rest() gives is decoded. Strict decoding rejects any character outside Base64, and
// the bytes are written at the output stream's Position.
bool TBase64Converter::DecodeMemoryStreamFromBase64(const TMemoryStream &InputMemoryStream,
                                                    TMemoryStream &OutputMemoryStream, QString &AErrorMessage)
{
    const auto decoded = QByteArray::fromBase64Encoding(InputMemoryStream.Rest(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        AErrorMessage = QStringLiteral("Тип ошибки EDecodingError: неверные данные Base64");
        return false;
    }
    OutputMemoryStream.Write(*decoded);
    return true;
}

// ---------------------------------------------------------------- requests

TRequestsCreatorForCS::TRequestsCreatorForCS()
{
    // The declaration comes before the root because checkedRoot on the reply side expects the same
    // layout.
    pugi::xml_node decl = m_xmlDocument.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    m_rootNode = m_xmlDocument.append_child("OperationRequest");
}

// The text goes in as UTF-8 character data, and pugixml escapes markup characters when the
// document is saved. The Encoding attribute only labels the text; nothing is encoded here.
void TRequestsCreatorForCS::addChild(const char *name, const QString &text, bool base64Attr)
{
    pugi::xml_node n = m_rootNode.append_child(name);
    if (base64Attr)
        n.append_attribute("Encoding") = "Base64";
    n.append_child(pugi::node_pcdata).set_value(text.toUtf8().constData());
}

// Type is set on the root, added at the front when missing, and overwritten on a later call. The
// frame is one type byte, the XML length as four little-endian bytes, then the XML. Example: 300
// bytes of XML give the length bytes 2C 01 00 00.
void TRequestsCreatorForCS::finish(char type, const char *operation)
{
    pugi::xml_attribute a = m_rootNode.attribute("Type");
    if (!a)
        a = m_rootNode.prepend_attribute("Type");
    a = operation;
    std::ostringstream out;
    // format_raw writes no indentation or line breaks, so the length counts exactly the bytes
    // sent.
    m_xmlDocument.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    const std::string xml = out.str();
    m_bufferForXml = QByteArray(xml.data(), qsizetype(xml.size()));
    const quint32 n = quint32(m_bufferForXml.size());
    m_bufferForPackage.clear();
    m_bufferForPackage.append(type);
    for (int i = 0; i < 4; ++i)
        m_bufferForPackage.append(char((n >> (8 * i)) & 0xFF));
    m_bufferForPackage.append(m_bufferForXml);
}

// The mask is sent as text. Restrictions "valid" and ReturnCertType "xml" shape the reply that
// XmlBufWithCertificatesToCertificateList parses.
void TRequestsCreatorForCS::listRequest(const char *mask)
{
    addChild("KeyUsageMask", QString::fromLatin1(mask));
    addChild("Restrictions", QStringLiteral("valid"));
    addChild("ReturnCertType", QStringLiteral("xml"));
    finish(CryptoPackage::kList, "privateKeysEnumeration");
}

void TRequestsCreatorForCS::CreateBufForSignCertificateList() { listRequest("0x80"); }
void TRequestsCreatorForCS::CreateBufForAllCertificateList() { listRequest("0xFF"); }
void TRequestsCreatorForCS::CreateBufForCryptCertificateList() { listRequest("0x08"); }

void TRequestsCreatorForCS::CreateBufForSignString(const QString &AIDCertificate, const QString &APassword,
                                                   const QDateTime &ANow, const QByteArray &strForSigned)
{
    addChild("CertificateId", AIDCertificate);
    // The password is sent after throughAnsi. SigningTime uses the clamped form, and Content is
    // the Base64 bytes read as Latin-1.
    addChild("Password", throughAnsi(APassword));
    addChild("SigningTime", TTimeManager::FormattedTimeForCS(ANow));
    addChild("Content", QString::fromLatin1(strForSigned));
    addChild("ReturnCertType", QStringLiteral("xml"));
    finish(CryptoPackage::kSign, "sign");
}

void TRequestsCreatorForCS::CreateBufForVerifySignature(const QByteArray &strContentInBase64,
                                                        const TMemoryStream &ASignature)
{
    addChild("Content", QString::fromLatin1(strContentInBase64));
    // The signature bytes are read through fromAnsi before being placed in the XML.
    addChild("Signature", fromAnsi(ASignature.Data));
    addChild("ReturnCertType", QStringLiteral("xml"));
    finish(CryptoPackage::kVerify, "verify");
}

void TRequestsCreatorForCS::CreateBufForEnvelopSubscriberString(const QString &AIDCertificate, const QString &APassword,
                                                                const QDateTime &ANow, const QByteArray &strForSigned)
{
    addChild("CertificateId", AIDCertificate);
    addChild("Password", throughAnsi(APassword));
    addChild("SigningTime", TTimeManager::FormattedTimeForCS(ANow));
    // Only Subscriber carries Encoding="Base64"; the other children go without it.
    addChild("Subscriber", QString::fromLatin1(strForSigned), true);
    finish(CryptoPackage::kEnvelop, "envelopSubscriber");
}

void TRequestsCreatorForCS::CreateBufForCreateIapString(const QByteArray &strForSoap)
{
    addChild("SOAP", QString::fromLatin1(strForSoap), true);
    finish(CryptoPackage::kCreateIAP, "createIAP");
}

// ---------------------------------------------------------------- exchange

TWinsockNetworkManager::TWinsockNetworkManager(const QString &host, int port, int timeoutForSendInSec,
                                               int timeoutForReciveInSec)
    : m_host(host), m_port(port), m_dwSendTimeout(timeoutForSendInSec * 1000),
      m_dwReciveTimeout(timeoutForReciveInSec * 1000)
{
}

// m_recivXmlBuffer is emptied first, so after any failure XmlBufferFromCS gives nothing. The
// timeouts were turned from seconds into milliseconds by the constructor. A port outside 1 to
// 65535 fails before any connection is tried.
bool TWinsockNetworkManager::SendRequstAndReciveResponse(char bExpectedPackage, const QByteArray &bufForSend,
                                                         QString &AErrorMessage)
{
    m_recivXmlBuffer.clear();
    TcpSocket sock;
    // Only dotted literals: host names are not resolved.
    if (m_port <= 0 || m_port > 65535 || !sock.connectTo(m_host, m_port)) {
        AErrorMessage = QStringLiteral("Winsock НЕ удалось установить связь с CryptoServise");
        return false;
    }
    sock.setSendTimeout(m_dwSendTimeout);
    if (!sock.sendAll(bufForSend.constData(), bufForSend.size())) {
        AErrorMessage = QStringLiteral("НЕ удалось передать пакет CryptoServise");
        return false;
    }
    sock.setReceiveTimeout(m_dwReciveTimeout);
    const QString failed = QStringLiteral("НЕ удалось получить пакет от CryptoServise");
    char type = 0;
    // The reply type must be the expected type or kAnyReply; any other type byte fails the
    // exchange.
    if (!sock.receiveAll(&type, 1) || (type != bExpectedPackage && type != CryptoPackage::kAnyReply)) {
        AErrorMessage = failed;
        return false;
    }
    unsigned char len[4] = {};
    quint32 n = 0;
    // When the length bytes cannot be read, n stays 0 and the check below fails. Example: bytes 2C
    // 01 00 00 give n = 0x12C = 300.
    if (sock.receiveAll(reinterpret_cast<char *>(len), 4))
        n = quint32(len[0]) | quint32(len[1]) << 8 | quint32(len[2]) << 16 | quint32(len[3]) << 24;
    // An empty reply or one longer than kMaxReplyLength is refused before the buffer is allocated,
    // so the announced length cannot force a huge allocation.
    if (n == 0 || n > CryptoPackage::kMaxReplyLength) {
        AErrorMessage = failed;
        return false;
    }
    QByteArray buf(qsizetype(n), Qt::Uninitialized);
    if (!sock.receiveAll(buf.data(), n)) {
        AErrorMessage = failed;
        return false;
    }
    m_recivXmlBuffer = buf;
    return true;
}

// ---------------------------------------------------------------- replies

namespace {

// The element's text: its first child node's value, with line feeds and tabs
// trimmed at both ends unless nothing else is left, through the ANSI code page.
QString textOf(pugi::xml_node n)
{
    if (!n)
        return {};
    std::string_view v = n.first_child().value();
    const auto strip = [](char c) { return c == '\n' || c == '\t'; };
    size_t b = 0, e = v.size();
    while (b < e && strip(v[b]))
        ++b;
    while (e > b && strip(v[e - 1]))
        --e;
    if (b < e)
        v = v.substr(b, e - b);
    return throughAnsi(QString::fromUtf8(v.data(), qsizetype(v.size())));
}

// Lets lookups chain through missing elements; a null parent yields a null node, and textOf then
// gives empty text.
pugi::xml_node childNamed(pugi::xml_node parent, const char *name)
{
    return parent ? parent.child(name) : pugi::xml_node();
}

// Skips comments, declarations and character data, returning the first real element or a null
// node.
pugi::xml_node firstElement(pugi::xml_node parent)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return c;
    return {};
}

// The element name is not checked. Each child element that has an attribute named Oid (matched in
// any case) with a value equal to oid (matched exactly) qualifies, and the first such child wins.
// Nested elements are not searched.
QString oidText(pugi::xml_node parent, const char *oid)
{
    if (!parent)
        return {};
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute())
            if (qstricmp(a.name(), "Oid") == 0 && std::strcmp(a.value(), oid) == 0)
                return textOf(c);
    }
    return {};
}

// The format only decides which date group is the year; see ConvertDateTimeStringToTDateTime.
QDateTime toDate(const QString &text, const char *format)
{
    return TTimeManager::ConvertDateTimeStringToTDateTime(text, QString::fromLatin1(format));
}

// Marks failures whose own text should reach the caller; guarded tells them apart from every other
// exception by this type.
class ParseFailure : public Error {
public:
    using Error::Error;
};

// Loads the reply and runs the error-report check; returns the root. A reply
// that is not a whole document (one cut short, say) fails with the caller's
// wrapper text: what arrived of it is not read. An element whose text is only
// white space keeps it.
pugi::xml_node checkedRoot(pugi::xml_document &doc, const QByteArray &xml)
{
    const pugi::xml_parse_result loaded =
        doc.load_buffer(xml.constData(), size_t(xml.size()),
                        pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!loaded)
        throw Error(QString::fromUtf8(loaded.description()));
    // The root is taken as the node after the first child, which parse_declaration keeps as the
    // declaration. A reply that has nothing after its first node fails here.
    pugi::xml_node first = doc.first_child();
    pugi::xml_node root = first ? first.next_sibling() : pugi::xml_node();
    if (!root)
        throw ParseFailure(QStringLiteral("НЕ удалось получить корневой элемент из xml: "));
    if (std::strcmp(root.name(), "OperationResponse") != 0)
        throw ParseFailure(QStringLiteral("НЕ удалось найти тэг: OperationResponse"));
    pugi::xml_attribute type = root.attribute("Type");
    if (!type)
        throw ParseFailure(QStringLiteral("НЕ удалось определить тип ответа от CryptoService"));
    // The service reports its own errors as replies of type errorReport. The first child element's
    // text becomes the message the caller sees.
    if (std::strcmp(type.value(), "errorReport") == 0) {
        pugi::xml_node c = firstElement(root);
        throw ParseFailure(c ? textOf(c) : QStringLiteral("НЕ удалось прочесть ошибку от CryptoService"));
    }
    return root;
}

// Runs a parse: its own failures keep their texts, anything else gets the
// wrapper's.
template <typename F>
bool guarded(QString &error, const QString &wrapper, F &&f)
{
    // ParseFailure must be caught before std::exception, or the wrapper text would replace its
    // message. Exceptions not derived from std::exception are not caught here.
    try {
        f();
        return true;
    } catch (const ParseFailure &e) {
        error = e.message();
    } catch (const std::exception &) {
        error = wrapper;
    }
    return false;
}

// Writes at the stream's current Position and then rewinds it to 0, so the stream can be read back
// from the start.
void writeText(TMemoryStream &target, const QString &text)
{
    target.Write(toAnsi(text));
    target.Position = 0;
}

} // namespace

// Absent elements leave empty strings and invalid dates. A date that is present but malformed
// throws, and the caller's guard turns that into its wrapper text. Several fields try alternatives
// in order and stop at the first non-empty one: PassportSerial and UNP try OIDs, IncorporationForm
// tries an OID and then a person element's Description, and the credential fields try the
// extensions, then contact-Procuration, then Procuration.
void TResponseManager::ParseCertificate(pugi::xml_node certificate, TCertificateInfo &info)
{
    pugi::xml_node validity = childNamed(certificate, "CertificateValidity");
    info.ValidFrom = toDate(textOf(childNamed(validity, "NotBefore")), "yyyy-mm-dd");
    info.ValidTo = toDate(textOf(childNamed(validity, "NotAfter")), "yyyy-mm-dd");

    pugi::xml_node subject = childNamed(certificate, "Subject");
    info.SubjectCommonName = oidText(subject, "2.5.4.3");
    info.SubjectOrganizationName = oidText(subject, "2.5.4.10");
    info.SubjectCountryName = oidText(subject, "2.5.4.6");
    info.SubjectCity = oidText(subject, "2.5.4.7");
    info.SubjectRegion = oidText(subject, "2.5.4.8");
    info.SubjectDistrict = oidText(subject, "1.3.6.1.4.1.12156.2.2.5");
    info.SubjectStreet = oidText(subject, "2.5.4.9");
    info.SubjectZip = oidText(subject, "2.5.4.17");
    info.SubjectTitle = oidText(subject, "2.5.4.12");
    info.SubjectOrganizationUnit = oidText(subject, "2.5.4.11");
    info.SubjectSurName = oidText(subject, "2.5.4.4");
    info.SubjectSubjectName = oidText(subject, "2.5.4.41");
    info.PassportInfo = oidText(subject, "1.3.6.1.4.1.12156.2.2.17");

    pugi::xml_node issuer = childNamed(certificate, "Issuer");
    info.IssuerCommonName = oidText(issuer, "2.5.4.3");
    info.IssuerOrganizationName = oidText(issuer, "2.5.4.10");
    info.IssuerCountryName = oidText(issuer, "2.5.4.6");
    info.IssuerCity = oidText(issuer, "2.5.4.7");
    info.IssuerRegion = oidText(issuer, "2.5.4.8");
    info.IssuerStreet = oidText(issuer, "2.5.4.9");
    info.IssuerMail = oidText(issuer, "1.2.840.113549.1.9.1");

    pugi::xml_node ext = childNamed(certificate, "Extensions");
    info.IDCertificate = oidText(ext, "2.5.29.14");
    // The key identifier is the same value as IDCertificate.
    info.Keyldentifier = info.IDCertificate;
    info.IssuerKeyldentifier = oidText(ext, "2.5.29.35");
    info.KeyUsage = oidText(ext, "2.5.29.15");
    info.PassportSerial = oidText(ext, "1.3.6.1.4.1.12656.5.3");
    if (info.PassportSerial.isEmpty())
        info.PassportSerial = oidText(ext, "1.2.112.1.2.1.1.1.1.1");
    info.IncorporationForm = oidText(ext, "1.2.643.6.3.1.2.1");
    if (info.IncorporationForm.isEmpty()) {
        pugi::xml_node status = childNamed(ext, "LegalStatus");
        if (!status)
            status = childNamed(ext, "ExtKeyUsage");
        pugi::xml_node person = childNamed(status, "ArtificalPerson");
        if (!person)
            person = childNamed(status, "PrivatePerson");
        if (!person)
            person = childNamed(status, "SmallUndertaker");
        if (person)
            info.IncorporationForm = throughAnsi(QString::fromUtf8(person.attribute("Description").value()));
    }
    for (const char *oid : {"1.3.6.1.4.1.12156.2.2.18", "1.3.6.1.4.1.12656.104.3", "1.2.112.1.3.1.1.1.4.1",
                            "1.2.112.1.2.1.1.1.1.2"}) {
        info.UNP = oidText(ext, oid);
        if (!info.UNP.isEmpty())
            break;
    }
    info.SubjectType = oidText(ext, "2.5.29.19");
    info.ExtendedKeyUsage = oidText(ext, "2.5.29.37");
    info.IsCanBeVisitor = bool(childNamed(childNamed(ext, "ZARN-TradePermissions"), "ZARN-VisitorPermission"));

    pugi::xml_node p = childNamed(ext, "contact-Procuration");
    pugi::xml_node q = childNamed(ext, "Procuration");
    // Order: the OID directly under Extensions, then under contact-Procuration, then the named
    // child of Procuration.
    const auto text3 = [&](const char *oid, const char *qChild) {
        QString v = oidText(ext, oid);
        if (v.isEmpty())
            v = oidText(p, oid);
        if (v.isEmpty())
            v = textOf(childNamed(q, qChild));
        return v;
    };
    // Values found by OID are read day-first; the Procuration child is read year-first. An empty
    // result gives an invalid date.
    const auto date3 = [&](const char *oid, const char *qChild) {
        QString v = oidText(ext, oid);
        if (v.isEmpty())
            v = oidText(p, oid);
        if (!v.isEmpty())
            return toDate(v, "dd-mm-yyyy");
        return toDate(textOf(childNamed(q, qChild)), "yyyy-mm-dd");
    };
    info.SubjectCredentialDocum = text3("1.3.6.1.4.1.12156.2.2.2.1", "ProcurationType");
    info.SubjectCredentialNum = text3("1.3.6.1.4.1.12156.2.2.2.2", "ProcurationNumber");
    info.SubjectCredentialDate = date3("1.3.6.1.4.1.12156.2.2.2.3", "ProcurationIssueDate");
    info.SubjectCredentialDateBegin = date3("1.3.6.1.4.1.12156.2.2.2.4", "PrivilegesStartTime");
    info.SubjectCredentialDateEnd = date3("1.3.6.1.4.1.12156.2.2.2.5", "PrivilegesEndTime");

    pugi::xml_node keyInfo = childNamed(certificate, "SubjectPublicKeyInfo");
    pugi::xml_node key = childNamed(keyInfo, "PublicKey");
    if (!key)
        key = childNamed(keyInfo, "SignPublicKey");
    info.PublicKey = textOf(key);
}

// The list is sized by ValidAmount, not by the number of elements found. Extra Certificate
// elements are ignored, and slots with no element stay default-constructed. Example:
// ValidAmount="3" with two Certificate elements fills slots 0 and 1 and leaves slot 2 empty.
bool TResponseManager::XmlBufWithCertificatesToCertificateList(const QByteArray &xml,
                                                               TArrayCertificateInfo &ACetificateList,
                                                               QString &AErrorMessage)
{
    ACetificateList.clear();
    const bool ok = guarded(AErrorMessage, QStringLiteral("Ошибка при получении списка сертификатов из xml-буфера. "), [&] {
        pugi::xml_document doc;
        pugi::xml_node root = checkedRoot(doc, xml);
        pugi::xml_node certs = firstElement(root);
        if (!certs)
            throw ParseFailure(QStringLiteral("НЕ удалось найти тэг: Certificates"));
        pugi::xml_attribute amount = certs.attribute("ValidAmount");
        if (!amount)
            throw ParseFailure(QStringLiteral("НЕ удалось найти aтрибут: ValidAmountв тэге: Certificates"));
        bool numeric = false;
        const int count = QString::fromUtf8(amount.value()).toInt(&numeric);
        // A non-numeric or negative count throws a plain Error, so the caller sees the wrapper
        // text.
        if (!numeric || count < 0)
            throw Error(QStringLiteral("not a count"));
        // The announced count sizes the array; refuse counts no document could carry.
        if (count > xml.size())
            throw Error(QStringLiteral("count beyond the document"));
        ACetificateList.resize(size_t(count));
        try {
            size_t next = 0;
            for (pugi::xml_node c = certs.first_child(); c && next < ACetificateList.size(); c = c.next_sibling()) {
                if (c.type() != pugi::node_element || std::strcmp(c.name(), "Certificate") != 0)
                    continue;
                auto info = std::make_unique<TCertificateInfo>();
                ParseCertificate(c, *info);
                ACetificateList[next++] = std::move(info);
            }
        } catch (const std::exception &) {
            ACetificateList.clear();
            throw ParseFailure(QStringLiteral("Ошибка при заполнении списка сертификатов"));
        }
    });
    // The list is cleared on every failure, so a partly filled list never reaches the caller.
    if (!ok)
        ACetificateList.clear();
    return ok;
}

namespace {

// The reply's certificate element; a reply without one is broken.
pugi::xml_node requiredCertificate(pugi::xml_node root)
{
    // Only a direct child of the root counts.
    pugi::xml_node cert = root.child("Certificate");
    if (!cert)
        throw ParseFailure(QStringLiteral("НЕ удалось найти тэг: Certificate"));
    return cert;
}

// A "yes"/"no" verdict and, when it is no, the reason the service gives.
void readValidity(pugi::xml_node root, const char *name, const char *descriptionName, const QString &missing,
                  bool &valid, QString &description)
{
    const QString text = textOf(root.child(name));
    if (text.isEmpty())
        throw ParseFailure(missing);
    valid = text != QLatin1String("no");
    if (!valid)
        description = textOf(root.child(descriptionName));
}

} // namespace

bool TResponseManager::GetSignatureAndCertificateInfoFromXmlBuff(const QByteArray &xml, TMemoryStream &ASignature,
                                                                 TCertificateInfo &ACertificateInfo,
                                                                 QString &AErrorMessage)
{
    return guarded(AErrorMessage,
                   QStringLiteral("Ошибка при получении подписи и информации о сертификате из xml-буфера"), [&] {
                       pugi::xml_document doc;
                       pugi::xml_node root = checkedRoot(doc, xml);
                       ParseCertificate(requiredCertificate(root), ACertificateInfo);
                       const QString signature = textOf(root.child("Signature"));
                       if (signature.isEmpty())
                           throw ParseFailure(QStringLiteral("НЕ удалось извлечь подпись из ответа CryptoService "));
                       // Written at ASignature's Position; SignStream and SignFile clear the
                       // stream first.
                       writeText(ASignature, signature);
                   });
}

bool TResponseManager::GetVerifyInfoAndCertificateInfoFromXmlBuff(const QByteArray &xml, TVerifyInfo &AVerifyInfo,
                                                                  TCertificateInfo &ACertificateInfo,
                                                                  QString &AErrorMessage)
{
    return guarded(AErrorMessage,
                   QStringLiteral("Ошибка при получении подписи и информации о сертификате из xml-буфера"), [&] {
                       pugi::xml_document doc;
                       pugi::xml_node root = checkedRoot(doc, xml);
                       ParseCertificate(requiredCertificate(root), ACertificateInfo);
                       readValidity(root, "CertificateValid", "CertificateValidDescription",
                                    QStringLiteral("НЕ удалось извлечь валидность сертификата из ответа CryptoService "),
                                    AVerifyInfo.CertificateValid, AVerifyInfo.CertificateValidDescription);
                       readValidity(root, "SignatureValid", "SignatureValidDescription",
                                    QStringLiteral("НЕ удалось извлечь валидность подписи из ответа CryptoService "),
                                    AVerifyInfo.SignatureValid, AVerifyInfo.SignatureValidDescription);
                       // An absent SigningTime gives an invalid date; a malformed one fails the
                       // whole parse with the wrapper text.
                       AVerifyInfo.SigningDate = toDate(textOf(root.child("SigningTime")), "yyyy-mm-dd");
                   });
}

namespace {

// The element must be present, non-empty and marked Encoding="Base64", compared exactly with case.
// The text is stored still encoded; the caller decodes it.
void base64Payload(pugi::xml_node root, const char *name, const QString &missing, TMemoryStream &target)
{
    pugi::xml_node n = root.child(name);
    const QString text = textOf(n);
    if (!n || text.isEmpty())
        throw ParseFailure(missing);
    if (std::strcmp(n.attribute("Encoding").value(), "Base64") != 0)
        throw ParseFailure(QStringLiteral("НЕизвестная кодировка контента"));
    writeText(target, text);
}

} // namespace

bool TResponseManager::GetSoapFromXmlBuff(const QByteArray &xml, TMemoryStream &ASoap, QString &AErrorMessage)
{
    return guarded(AErrorMessage, QStringLiteral("Ошибка при получении Soap из xml-буфера"), [&] {
        pugi::xml_document doc;
        base64Payload(checkedRoot(doc, xml), "SOAP", QStringLiteral("НЕ удалось извлечь soap из ответа CryptoService "),
                      ASoap);
    });
}

bool TResponseManager::GetIapFromXmlBuff(const QByteArray &xml, TMemoryStream &AIap, QString &ASignPublicKey,
                                         QString &ACrptPublicKey, QString &AErrorMessage)
{
    return guarded(AErrorMessage, QStringLiteral("Ошибка при получении Iap из xml-буфера"), [&] {
        pugi::xml_document doc;
        pugi::xml_node root = checkedRoot(doc, xml);
        base64Payload(root, "IAP", QStringLiteral("НЕ удалось извлечь iap из ответа CryptoService "), AIap);
        // With PublicKey present, ACrptPublicKey is left untouched. Only the SignPublicKey form
        // also carries CrptPublicKey, and that form requires SignPublicKey to be present.
        ASignPublicKey = textOf(root.child("PublicKey"));
        if (ASignPublicKey.isEmpty()) {
            ASignPublicKey = textOf(root.child("SignPublicKey"));
            if (ASignPublicKey.isEmpty())
                throw ParseFailure(QStringLiteral("НЕ удалось извлечь SignPublicKey из ответа CryptoService "));
            ACrptPublicKey = textOf(root.child("CrptPublicKey"));
        }
    });
}

// ---------------------------------------------------------------- operations

TCryptoOperation::TCryptoOperation(const QString &hostCriptoservise, int portCryptoservise, int sendTimeout,
                                   int reciveTimeout)
    : m_hostCS(hostCriptoservise), m_portCS(portCryptoservise), m_sendTimeout(sendTimeout),
      m_reciveTimeout(reciveTimeout)
{
}

namespace {

// The operation's exception guard: the held message gets the operation's prefix.
template <typename F>
bool operationGuard(QString &error, const QString &prefix, F &&f)
{
    // Only exceptions get the prefix. A false return passes the error text through unchanged. On
    // an exception, an error already set keeps its text behind the prefix; otherwise the
    // exception's message is used. Example: an Error "x" with an empty error text gives the prefix
    // followed by "x".
    try {
        return f();
    } catch (const std::exception &e) {
        const auto *err = dynamic_cast<const Error *>(&e);
        error = prefix + (error.isEmpty() ? (err ? err->message() : QString::fromUtf8(e.what())) : error);
        return false;
    }
}

} // namespace

// This always asks for the signing-certificate list and opens a new connection for the exchange.
bool TCryptoOperation::GetCertificateList(TArrayCertificateInfo &ACetificateList, QString &AErrorMessage)
{
    ACetificateList.clear();
    AErrorMessage.clear();
    return operationGuard(AErrorMessage, QStringLiteral("Ошибка при выполнении криптооперации"), [&] {
        m_requestCreator.CreateBufForSignCertificateList();
        TWinsockNetworkManager net(m_hostCS, m_portCS, m_sendTimeout, m_reciveTimeout);
        if (!net.SendRequstAndReciveResponse(CryptoPackage::kList, m_requestCreator.BufferForPackage(), AErrorMessage))
            return false;
        TResponseManager parser;
        return parser.XmlBufWithCertificatesToCertificateList(net.XmlBufferFromCS(), ACetificateList, AErrorMessage);
    });
}

bool TCryptoOperation::signBase64(const QString &id, const QString &password, const QDateTime &now,
                                  const QByteArray &base64, TMemoryStream &signature, TCertificateInfo &info,
                                  QString &error)
{
    return operationGuard(error, QStringLiteral("Ошибка подписи. "), [&] {
        m_requestCreator.CreateBufForSignString(id, password, now, base64);
        TWinsockNetworkManager net(m_hostCS, m_portCS, m_sendTimeout, m_reciveTimeout);
        if (!net.SendRequstAndReciveResponse(CryptoPackage::kSign, m_requestCreator.BufferForPackage(), error))
            return false;
        TResponseManager parser;
        return parser.GetSignatureAndCertificateInfoFromXmlBuff(net.XmlBufferFromCS(), signature, info, error);
    });
}

bool TCryptoOperation::SignStream(const QString &AIDCertificate, const QString &APassword, const QDateTime &ANow,
                                  const TMemoryStream &AContent, TMemoryStream &ASignature,
                                  TCertificateInfo &ACertificateInfo, QString &AErrorMessage)
{
    // Outputs are reset before anything can fail. A Base64 failure of the content is returned as
    // it is, without the prefix, because it happens before signBase64's guard.
    ASignature.Clear();
    ACertificateInfo = TCertificateInfo();
    AErrorMessage.clear();
    QByteArray base64;
    if (!TBase64Converter::EncodeMemoryStreamToBase64(AContent, base64, AErrorMessage))
        return false;
    return signBase64(AIDCertificate, APassword, ANow, base64, ASignature, ACertificateInfo, AErrorMessage);
}

bool TCryptoOperation::SignFile(const QString &AIDCertificate, const QString &APassword, const QDateTime &ANow,
                                const QString &AFileName, TMemoryStream &ASignature, TCertificateInfo &ACertificateInfo,
                                QString &AErrorMessage)
{
    ASignature.Clear();
    ACertificateInfo = TCertificateInfo();
    AErrorMessage.clear();
    QByteArray base64;
    if (!TBase64Converter::EncodeFileToBase64(AFileName, base64, AErrorMessage))
        return false;
    return signBase64(AIDCertificate, APassword, ANow, base64, ASignature, ACertificateInfo, AErrorMessage);
}

bool TCryptoOperation::VerifySignature(const TMemoryStream &AContent, const TMemoryStream &ASignature,
                                       TVerifyInfo &AVerifyInfo, TCertificateInfo &ACertificateInfo,
                                       QString &AErrorMessage)
{
    AVerifyInfo = TVerifyInfo();
    ACertificateInfo = TCertificateInfo();
    AErrorMessage.clear();
    // Encoding runs inside the guard here, unlike SignStream, but its failures still come back
    // unprefixed as a false return.
    return operationGuard(AErrorMessage, QStringLiteral("Ошибка при проверке подписи. "), [&] {
        QByteArray base64;
        if (!TBase64Converter::EncodeMemoryStreamToBase64(AContent, base64, AErrorMessage))
            return false;
        m_requestCreator.CreateBufForVerifySignature(base64, ASignature);
        TWinsockNetworkManager net(m_hostCS, m_portCS, m_sendTimeout, m_reciveTimeout);
        if (!net.SendRequstAndReciveResponse(CryptoPackage::kVerify, m_requestCreator.BufferForPackage(),
                                             AErrorMessage))
            return false;
        TResponseManager parser;
        return parser.GetVerifyInfoAndCertificateInfoFromXmlBuff(net.XmlBufferFromCS(), AVerifyInfo, ACertificateInfo,
                                                                 AErrorMessage);
    });
}

bool TCryptoOperation::envelopBase64(const QString &id, const QString &password, const QDateTime &now,
                                     const QByteArray &base64, TMemoryStream &soap, QString &error)
{
    // The reply's Base64 text lands in scratch with Position 0, from writeText. It is decoded into
    // soap only when the exchange and the parse both succeeded, and decoding failures carry no
    // prefix.
    TMemoryStream scratch;
    const bool ok = operationGuard(error, QStringLiteral("Ошибка envelop subscriber. "), [&] {
        m_requestCreator.CreateBufForEnvelopSubscriberString(id, password, now, base64);
        TWinsockNetworkManager net(m_hostCS, m_portCS, m_sendTimeout, m_reciveTimeout);
        if (!net.SendRequstAndReciveResponse(CryptoPackage::kEnvelop, m_requestCreator.BufferForPackage(), error))
            return false;
        TResponseManager parser;
        return parser.GetSoapFromXmlBuff(net.XmlBufferFromCS(), scratch, error);
    });
    return ok && TBase64Converter::DecodeMemoryStreamFromBase64(scratch, soap, error);
}

bool TCryptoOperation::EnvelopSubscriberStream(const QString &AIDCertificate, const QString &APassword,
                                               const QDateTime &ANow, const TMemoryStream &ASubscriber,
                                               TMemoryStream &ASoap, QString &AErrorMessage)
{
    ASoap.Clear();
    AErrorMessage.clear();
    // Two guards are nested: envelopBase64's guard adds its own prefix to an exception, and this
    // outer one catches only what still escapes.
    return operationGuard(AErrorMessage, QStringLiteral("Ошибка EnvelopSubscriberStream. "), [&] {
        QByteArray base64;
        return TBase64Converter::EncodeMemoryStreamToBase64(ASubscriber, base64, AErrorMessage)
               && envelopBase64(AIDCertificate, APassword, ANow, base64, ASoap, AErrorMessage);
    });
}

bool TCryptoOperation::EnvelopSubscriberFile(const QString &AIDCertificate, const QString &APassword,
                                             const QDateTime &ANow, const QString &ASubscriberFileName,
                                             TMemoryStream &ASoap, QString &AErrorMessage)
{
    ASoap.Clear();
    AErrorMessage.clear();
    return operationGuard(AErrorMessage, QStringLiteral("Ошибка EnvelopSubscriberFile. "), [&] {
        QByteArray base64;
        return TBase64Converter::EncodeFileToBase64(ASubscriberFileName, base64, AErrorMessage)
               && envelopBase64(AIDCertificate, APassword, ANow, base64, ASoap, AErrorMessage);
    });
}

bool TCryptoOperation::iapBase64(const QByteArray &base64, TMemoryStream &iap, QString &signKey, QString &crptKey,
                                 QString &error)
{
    TMemoryStream scratch;
    const bool ok = operationGuard(error, QStringLiteral("Ошибка iap. "), [&] {
        m_requestCreator.CreateBufForCreateIapString(base64);
        TWinsockNetworkManager net(m_hostCS, m_portCS, m_sendTimeout, m_reciveTimeout);
        if (!net.SendRequstAndReciveResponse(CryptoPackage::kCreateIAP, m_requestCreator.BufferForPackage(), error))
            return false;
        TResponseManager parser;
        return parser.GetIapFromXmlBuff(net.XmlBufferFromCS(), scratch, signKey, crptKey, error);
    });
    // scratch is empty when the parse failed; the && below stops before decoding in that case.
    scratch.Position = 0;
    return ok && TBase64Converter::DecodeMemoryStreamFromBase64(scratch, iap, error);
}

bool TCryptoOperation::CreateIAPFromStream(const TMemoryStream &ASoap, TMemoryStream &AIap, QString &ASignPublicKey,
                                           QString &ACrptPublicKey, QString &AErrorMessage)
{
    AIap.Clear();
    ASignPublicKey.clear();
    ACrptPublicKey.clear();
    AErrorMessage.clear();
    // The prefix for failures outside the exchange is ours to choose.
    return operationGuard(AErrorMessage, QStringLiteral("Ошибка CreateIAPFromStream. "), [&] {
        QByteArray base64;
        return TBase64Converter::EncodeMemoryStreamToBase64(ASoap, base64, AErrorMessage)
               && iapBase64(base64, AIap, ASignPublicKey, ACrptPublicKey, AErrorMessage);
    });
}

bool TCryptoOperation::CreateIAPFromFile(const QString &ASoapFileName, TMemoryStream &AIap, QString &ASignPublicKey,
                                         QString &ACrptPublicKey, QString &AErrorMessage)
{
    AIap.Clear();
    ASignPublicKey.clear();
    ACrptPublicKey.clear();
    AErrorMessage.clear();
    return operationGuard(AErrorMessage, QStringLiteral("Ошибка CreateIAPFromFile. "), [&] {
        QByteArray base64;
        return TBase64Converter::EncodeFileToBase64(ASoapFileName, base64, AErrorMessage)
               && iapBase64(base64, AIap, ASignPublicKey, ACrptPublicKey, AErrorMessage);
    });
}

// ---------------------------------------------------------------- free routines

namespace {

// Catches every exception, including types not derived from std::exception. The fixed message
// replaces any text gathered so far.
template <typename F>
bool routine(QString &error, const QString &message, F &&f)
{
    try {
        return f();
    } catch (...) {
        error = message;
        return false;
    }
}

} // namespace

bool GetCertificateListFromCS(const QString &host, int port, int sendTimeout, int reciveTimeout,
                              TArrayCertificateInfo &ACetificateList, QString &AErrorMessage)
{
    return routine(AErrorMessage, QStringLiteral("Ошибка при получении списка сертификатов"), [&] {
        // Each routine builds its own operation and connection, so nothing is kept between calls.
        TCryptoOperation op(host, port, sendTimeout, reciveTimeout);
        return op.GetCertificateList(ACetificateList, AErrorMessage);
    });
}

bool SignStreamByCS(const QString &host, int port, int sendTimeout, int reciveTimeout, const QString &AIDCertificate,
                    const QString &APassword, const QDateTime &ANow, const TMemoryStream &AContent,
                    TMemoryStream &ASignature, TCertificateInfo &ACertificateInfo, QString &AErrorMessage)
{
    return routine(AErrorMessage, QStringLiteral("Ошибка при подписи потока"), [&] {
        TCryptoOperation op(host, port, sendTimeout, reciveTimeout);
        return op.SignStream(AIDCertificate, APassword, ANow, AContent, ASignature, ACertificateInfo, AErrorMessage);
    });
}

bool VerifySignatureByCS(const QString &host, int port, int sendTimeout, int reciveTimeout,
                         const TMemoryStream &AContent, const TMemoryStream &ASignature, TVerifyInfo &AVerifyInfo,
                         TCertificateInfo &ACertificateInfo, QString &AErrorMessage)
{
    return routine(AErrorMessage, QStringLiteral("Ошибка при проверки подписи"), [&] {
        TCryptoOperation op(host, port, sendTimeout, reciveTimeout);
        return op.VerifySignature(AContent, ASignature, AVerifyInfo, ACertificateInfo, AErrorMessage);
    });
}

bool CreateIAPByCS(const QString &host, int port, int sendTimeout, int reciveTimeout, const TMemoryStream &ASoap,
                   TMemoryStream &AIap, QString &ASignPublicKey, QString &ACrptPublicKey, QString &AErrorMessage)
{
    return routine(AErrorMessage, QStringLiteral("Ошибка CreateIAP потока"), [&] {
        TCryptoOperation op(host, port, sendTimeout, reciveTimeout);
        return op.CreateIAPFromStream(ASoap, AIap, ASignPublicKey, ACrptPublicKey, AErrorMessage);
    });
}

} // namespace tramelo
