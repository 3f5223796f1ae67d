/*
 * Implements the ILogin SOAP operations over the Database: it hands out one-time keys, checks
 * either a password or a CMS signature of such a key, and stores a session key for the matched
 * trader. Both logins first check the application identifier against login_applications and end in
 * authorizedUser, which reads the first login_credentials row and writes a new row to
 * session_keys. The signature login consumes its one-time key in login_temp_keys before checking
 * the signature. Each refusal is thrown as a ServiceFault of class ELoginException, while failures
 * of the random generator or key derivation are thrown as Error.
 */
#include "exchange/LoginService.h"

#include "exchange/TestKeyring.h"

#include "platform/DateTimeFields.h"

#include <QDateTime>

#include <cstdlib>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tramelo::exchange {

const QString LoginService::kName = QStringLiteral("ILogin");

namespace {

const QString kLoginNamespace = QStringLiteral("urn:LoginIntf-ILogin");
const QString kClassesNamespace = QStringLiteral("urn:LoginClasses");
const QString kFaultClass = QStringLiteral("ELoginException");

// Throwing, rather than returning, lets a handler refuse from any depth, and it is why the SMS
// lambdas need no return statement.
[[noreturn]] void refuse(const QString &message)
{
    throw ServiceFault(message, kFaultClass);
}

// Draws bytes from OpenSSL's generator and writes them as upper-case hex, two characters per byte,
// so randomHex(16) gives 32 characters. A generator failure throws instead of returning text.
QString randomHex(int bytes)
{
    QByteArray buffer(bytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(buffer.data()), bytes) != 1)
        throw Error(QStringLiteral("Генератор случайных чисел недоступен"));
    return QString::fromLatin1(buffer.toHex().toUpper());
}

// Derives the 32-byte PBKDF2-HMAC-SHA256 value that is compared with login_credentials.verifier.
// The client's text is upper-cased first, so hex digests written in either case give the same
// verifier.
QByteArray verifierOf(const QString &clientHash, const QByteArray &salt, int iterations)
{
    const QByteArray secret = clientHash.toUpper().toUtf8();
    QByteArray out(32, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw Error(QStringLiteral("Не удалось проверить пароль"));
    return out;
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

} // namespace

LoginService::LoginService(Database &db, int signingTimeToleranceSec)
    : RpcService(kName, kLoginNamespace, {QStringLiteral("/soap/ILoginSRV")}), m_db(db),
      m_signingTimeToleranceSec(signingTimeToleranceSec)
{
    // The server's wall clock, and the same in UTC.
    on(QStringLiteral("GetServerDateTime"), [](const SoapMessage &, const ServiceRequest &) {
        // Sent as a floating day count from dateTimeToDays; the UTC variant below names its part
        // ServerDateTime rather than return.
        return std::vector<SoapParam>{{QStringLiteral("return"), SoapValue::fromDouble(dateTimeToDays(nowFields()))}};
    });
    on(QStringLiteral("GetServerUTCDateTime"), [](const SoapMessage &, const ServiceRequest &) {
        return std::vector<SoapParam>{{QStringLiteral("ServerDateTime"),
                                       SoapValue::fromDouble(dateTimeToDays(QDateTime::currentDateTimeUtc()))}};
    });
    on(QStringLiteral("GetTempKey"), [this](const SoapMessage &, const ServiceRequest &) { return getTempKey(); });
    on(QStringLiteral("LoginByPassword"),
       [this](const SoapMessage &request, const ServiceRequest &) { return loginByPassword(request); });
    on(QStringLiteral("LoginByElectronicSignature"),
       [this](const SoapMessage &request, const ServiceRequest &) { return loginBySignature(request); });
    on(QStringLiteral("GetTempCode"), [](const SoapMessage &, const ServiceRequest &) -> std::vector<SoapParam> {
        refuse(QStringLiteral("Вход по SMS-коду не поддерживается"));
    });
    on(QStringLiteral("LogInBySMSCode"), [](const SoapMessage &, const ServiceRequest &) -> std::vector<SoapParam> {
        refuse(QStringLiteral("Вход по SMS-коду не поддерживается"));
    });
}

std::vector<SoapParam> LoginService::getTempKey()
{
    // Every key is new: a collision with any key ever issued is drawn again.
    for (;;) {
        const QString key = randomHex(16);
        // INSERT OR IGNORE changes one row only when temp_key is new. A duplicate changes none,
        // and the loop then draws another key, so the returned key is always one that was just
        // stored.
        if (m_db.exec(QStringLiteral("INSERT OR IGNORE INTO login_temp_keys (temp_key, issued_at) VALUES (?, ?)"),
                      {key, nowText()})
            == 1)
            return {{QStringLiteral("TempKey"), SoapValue::fromString(key)}};
    }
}

// Uses the same retry loop as getTempKey but with 32 random bytes, so session keys are 64 hex
// characters; the row stores them with the trader and firm.
QString LoginService::issueSessionKey(qint64 trader, qint64 firm)
{
    for (;;) {
        const QString key = randomHex(32);
        if (m_db.exec(QStringLiteral("INSERT OR IGNORE INTO session_keys (session_key, id_trader, id_firm, issued_at) "
                                     "VALUES (?, ?, ?, ?)"),
                      {key, trader, firm, nowText()})
            == 1)
            return key;
    }
}

std::vector<SoapParam> LoginService::loginBySignature(const SoapMessage &request)
{
    const SoapValue *data = request.part(u"AuthorisationData");
    if (!data || !data->isStruct())
        refuse(QStringLiteral("Не переданы данные для входа"));
    const QString tempKey = data->field(u"TempKey").toString();
    const QString signature = data->field(u"TempKeySignature").toString();
    const QString application = data->field(u"IDApplication").toString().trimmed();
    // The application is checked before the key is consumed, so a request with an unknown
    // application leaves its one-time key usable.
    if (m_db.scalar(QStringLiteral("SELECT 1 FROM login_applications WHERE id_application = ?"), {application}).isNull())
        refuse(QStringLiteral("Неизвестный идентификатор приложения"));
    // A key serves one attempt, whatever its outcome.
    if (tempKey.isEmpty()
        || m_db.exec(QStringLiteral("UPDATE login_temp_keys SET used = 1 WHERE temp_key = ? AND used = 0"), {tempKey}) != 1)
        refuse(QStringLiteral("Одноразовый ключ не выдавался или уже использован"));

    // The signature text is "<provider type>!!!<Base64 DER>", so "7!!!QUJD" gives type 7 and
    // decodes "QUJD". A missing separator gives -1 and a leading one gives 0; in both cases sep >
    // 0 fails, typed stays false, and the request is refused.
    const qsizetype sep = signature.indexOf(QStringLiteral("!!!"));
    bool typed = false;
    const int providerType = sep > 0 ? signature.left(sep).toInt(&typed) : 0;
    if (!typed)
        refuse(QStringLiteral("Неверный формат подписи"));
    auto der = QByteArray::fromBase64Encoding(signature.mid(sep + 3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The crypto service's signature is itself Base64 text, encoded once more for transport.
    if (der && providerType == 99999)
        der = QByteArray::fromBase64Encoding(*der, QByteArray::AbortOnBase64DecodingErrors);
    if (!der || der.decoded.isEmpty())
        refuse(QStringLiteral("Неверный формат подписи"));
    QString login, error;
    QDateTime signedAt;
    // The DER is checked as a detached signature over the bytes of tempKey, so it must cover
    // exactly the text that GetTempKey issued. The login comes from the certificate's UID, and
    // error receives the keyring's reason on failure.
    if (!TestKeyring::instance().verifyCms(*der, tempKey.toLatin1(), &login, &error, nullptr, &signedAt))
        refuse(error);
    // The client signs with this service's time (GetServerDateTime). The
    // card and the vendor's library stamp their own clocks.
    const bool stampsOwnTime = providerType >= 420 && providerType <= 424;
    if (m_signingTimeToleranceSec > 0 && !stampsOwnTime) {
        if (!signedAt.isValid())
            refuse(QStringLiteral("В подписи нет времени подписания"));
        if (std::abs(dateTimeFields(signedAt).secsTo(nowFields())) > m_signingTimeToleranceSec)
            refuse(QStringLiteral("Время подписи расходится со временем сервера более чем на %1 с")
                       .arg(m_signingTimeToleranceSec));
    }

    // The login is looked up only after the signature holds. An empty UID is refused with the same
    // message as an unregistered owner.
    const ResultSet rs = m_db.query(
        QStringLiteral("SELECT id_trader, id_firm, id_role, error_code, warning_message FROM login_credentials WHERE login = ?"),
        {login});
    if (login.isEmpty() || rs.isEmpty())
        refuse(QStringLiteral("Владелец сертификата не зарегистрирован на бирже"));
    return authorizedUser(rs);
}

// A new session for the credentials' first row, and the answer both logins give.
std::vector<SoapParam> LoginService::authorizedUser(const ResultSet &rs)
{
    // Only row 0 is read. The identifiers are sent as int in the reply, while session_keys keeps
    // the qint64 values.
    const qint64 trader = rs.value(0, u"id_trader").toLongLong();
    const qint64 firm = rs.value(0, u"id_firm").toLongLong();
    const QString key = issueSessionKey(trader, firm);
    const SoapValue answer = SoapValue::structure(
        QStringLiteral("TAuthorizedUserData"), kClassesNamespace,
        {{QStringLiteral("SessionKey"), SoapValue::fromString(key)},
         {QStringLiteral("IDTrader"), SoapValue::fromInt(int(trader))},
         {QStringLiteral("IDFirm"), SoapValue::fromInt(int(firm))},
         {QStringLiteral("IDRole"), SoapValue::fromInt(int(rs.value(0, u"id_role").toLongLong()))},
         {QStringLiteral("ErrorCode"), SoapValue::fromInt(int(rs.value(0, u"error_code").toLongLong()))},
         {QStringLiteral("WarningMessage"), SoapValue::fromString(rs.value(0, u"warning_message").toString())},
         {QStringLiteral("IDLanguage"), SoapValue::fromString(QStringLiteral("ru"))}});
    return {{QStringLiteral("AuthorizedUserData"), answer}};
}

std::vector<SoapParam> LoginService::loginByPassword(const SoapMessage &request)
{
    const SoapValue *data = request.part(u"AuthorisationData");
    if (!data || !data->isStruct())
        refuse(QStringLiteral("Не переданы данные для входа"));
    const QString login = data->field(u"Login").toString().trimmed();
    const QString hash = data->field(u"Password").toString().trimmed();
    const QString application = data->field(u"IDApplication").toString().trimmed();
    if (login.isEmpty())
        refuse(QStringLiteral("Не задано имя пользователя"));
    if (m_db.scalar(QStringLiteral("SELECT 1 FROM login_applications WHERE id_application = ?"), {application}).isNull())
        refuse(QStringLiteral("Неизвестный идентификатор приложения"));

    const ResultSet rs = m_db.query(QStringLiteral("SELECT salt, iterations, verifier, id_trader, id_firm, id_role, "
                                                   "error_code, warning_message FROM login_credentials WHERE login = ?"),
                                    {login});
    // valid stays false when the login is unknown, so an unknown login and a wrong password get
    // the same message. Salt and verifier are stored as hex text.
    bool valid = false;
    if (!rs.isEmpty()) {
        const QByteArray salt = QByteArray::fromHex(rs.value(0, u"salt").toString().toLatin1());
        const QByteArray stored = QByteArray::fromHex(rs.value(0, u"verifier").toString().toLatin1());
        const int iterations = int(rs.value(0, u"iterations").toLongLong());
        const QByteArray given = verifierOf(hash, salt, iterations);
        // CRYPTO_memcmp takes the same time wherever the bytes differ. The size check runs first,
        // so a stored verifier whose hex decodes to fewer than 32 bytes is rejected before any
        // bytes are compared.
        valid = stored.size() == given.size() && CRYPTO_memcmp(stored.constData(), given.constData(), size_t(given.size())) == 0;
    }
    if (!valid)
        refuse(QStringLiteral("Неверное имя пользователя или пароль"));

    return authorizedUser(rs);
}

} // namespace tramelo::exchange
