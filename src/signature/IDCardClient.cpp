/*
 * Talks to the local ID-card reader service over HTTP. SignStringByIDCard builds a
 * TIDCardOperation, which has TIdCardPostRequestManager POST a one-member JSON object and then
 * reads the reply's "error" status and "sig" text. A status other than kIdCardSuccess becomes an
 * Error whose text comes from a table built once on first use. Transport failures become Error
 * with texts that name the reader service. Each call opens its own exchange, and the only state
 * kept is the last request body in fsJSON.
 */
#include "signature/IDCardClient.h"

#include "platform/Errors.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace tramelo {

namespace {

// Raised when the reply is not a JSON object or has no "sig" member. This includes the empty text
// left by an HTTP status other than 2xx or 400.
const QString kNoSignature = QStringLiteral("Не удалось получить выработанную подпись");

// The table is built once, on the first call, by the lambda below. The function-local static makes
// that build happen once even with concurrent callers; later calls only look up.
const std::map<int, QString> &statusTable()
{
    static const std::map<int, QString> table = [] {
        std::map<int, QString> t;
        // set gives one text to every listed code, so a list such as {208, 939} maps both codes to
        // the same message.
        const auto set = [&](std::initializer_list<int> codes, const char *text) {
            for (int c : codes)
                t[c] = QString::fromUtf8(text);
        };
        // range fills every code between the two bounds inclusive: range(919, 926, ...) writes
        // eight entries, 919 through 926.
        const auto range = [&](int from, int to, const char *text) {
            for (int c = from; c <= to; ++c)
                t[c] = QString::fromUtf8(text);
        };
        set({1}, "Нет карты");
        set({100}, "Не удалось инициализировать TLS-соединение");
        set({201}, "Ошибка получения структуры EVP_MD");
        set({202}, "Ошибка инициализации ctx контекста дайджеста");
        set({203}, "Ошибка хеширования cnt байтов данных в d в контекст дайджеста ctx");
        set({204}, "Ошибка получения значения дайджеста из ctx и помещения его в md");
        set({205}, "Ошибка установки ctx контекста проверки для использования дайджеста с именем «mdname» и открытым "
                   "ключом «pkey»");
        set({206}, "Ошибка хеширования cnt байт данных в d в контекст проверки ctx");
        set({207}, "Не удалось собрать сведения о СОК");
        set({208, 939}, "Не удалось собрать сведения о cms-структуре");
        set({209}, "Не удалось создать структуру X509_STORE");
        set({210}, "Не удалось добавить СОК в структуру X509_STORE");
        set({211}, "Не удалось добавить CRL в структуру X509_STORE");
        set({212, 213}, "Не удалось установить значение по умолчанию для соответствующих значений, используемых при "
                        "проверке цепочки СОК");
        set({214}, "Не удалось вернуть указатель на указатель ASN1_OCTET_STRING, содержащий встроенный контент");
        set({215}, "Не удалось проверить cms-структуру");
        set({216}, "Не удалось проверить СОК");
        // No-break spaces after "со", "signedData" and "300", as the service words them.
        set({217}, "Не удалось вернуть все структуры CMS_SignerInfo, связанные со\u00A0структурой signedData\u00A0CMS");
        set({218}, "Не удалось получить структуру CMS_SignerInfo");
        set({219}, "Не удалось извлечь ЭЦП, связанную с si, в указателе на структуру ASN1_OCTET_STRING");
        set({801}, "Не получена команда на инициализацию");
        set({802}, "Пароль заблокирован навсегда");
        set({803}, "Не удалось отправить защищенную команду на терминал");
        set({804}, "Отменен ввод пароля");
        set({805}, "Пароль заблокирован");
        set({806}, "Отменен выбор СОК");
        set({807}, "Ошибка получения длины закодированной структуры szOID_RSA_signingTime");
        set({808}, "Ошибка получения закодированной структуры szOID_RSA_signingTime");
        set({809}, "Ошибка получения OID алгоритма хэширования");
        set({900}, "Не совпали данные ЭЦП и Scope_ПС");
        set({901}, "Нет базовой ЭЦП в cms-структуре");
        set({902, 906}, "Не удалось проверить ЭЦП");
        set({903}, "ЭЦП вычислена позже, чем 300\u00A0с");
        set({904}, "Нет подписанных данных");
        set({905}, "Формат ЭЦП некорректен");
        set({907}, "Не удалось проверить базовую ЭЦП");
        set({908, 909, 917}, "Не удалось прочитать данные с идентификационной карты (КТА)");
        set({910}, "Не удалось инициализировать протокол Bauth");
        set({911}, "Не удалось проверить СОК терминала");
        set({912}, "Не удалось отправить первое сообщение протокола Bauth");
        set({913}, "Не удалось отправить третье сообщение протокола Bauth");
        set({914}, "Ошибка одного из шагов терминала");
        set({915}, "Не удалось отправить защищенную команду на идентификационную карту (КТА)");
        set({916, 937}, "Не удалось инициализировать engine");
        set({918}, "Отменено подтверждение списка запрашиваемых разрешений");
        range(919, 926, "Не удалось загрузить CRL");
        set({927}, "Отменено подтверждение отсутствия роли в СОК");
        set({928, 929}, "Не удалось загрузить открытый ключ");
        set({930}, "Не удалось создать");
        set({931}, "Некорректный пароль");
        set({932}, "Не удалось загрузить ключи с usb-токена");
        set({933}, "Не удалось получить сертификат из cms-структуры");
        set({934}, "Не удалось выработать ЭЦП");
        set({935}, "Не удалось загрузить СОК");
        set({936}, "Не удалось подписать хэш-значение");
        set({938}, "Не удалось прочитать СОК терминала eSign с идентификационной карты (КТА)");
        range(940, 943, "Не удалось найти роль в СОК");
        set({944}, "Не удалось получить СОК при шифровании");
        set({945}, "Не удалось расшифровать данные");
        set({946, 947}, "Не удалось расшифровать данные через криптопровайдер");
        set({948}, "Не удалось расшифровать данные через КТА");
        set({949}, "Не удалось получить СОК с идентификационной карты (КТА)");
        set({950}, "Не удалось законвертировать данные");
        set({951}, "Не удалось получить список подключенных универсальных считывателей КТА СУ-1");
        set({952}, "Не удалось найти подключенный универсальный считыватель КТА СУ-1");
        set({953}, "Идентификационная карта (КТА) не подключена");
        set({954}, "Универсальный считыватель КТА СУ-1");
        set({955}, "Ошибка проверки открытого ключа");
        set({956}, "Не удалось установить тип профиля сообщения, используемый в ЭЦП");
        set({957}, "Не удалось подписать открытый ключ");
        set({958}, "Не удалось получить CTX");
        set({959}, "Не удалось инициализировать CTX контекста алгоритма открытого ключа для ЭЦП");
        set({960}, "Не удалось получить MD");
        set({961}, "Не удалось установить контекст");
        set({962}, "Не удалось подписать данные CTX и поместить ЭЦП в sig");
        set({963}, "Не удалось хэшировать байт данных в контекст ЭЦП");
        set({25538}, "Неверный PIN 1");
        set({-1}, "Неверный PIN 2");
        return t;
    }();
    return table;
}

// A JSON value read as text, the way the reply's members are read.
QString jsonText(const QJsonValue &v)
{
    // Strings pass unchanged. Numbers are printed with 17 significant digits so whole values read
    // back exactly: 36864 becomes "36864", which toInt accepts, while 1.5 becomes "1.5", which it
    // rejects.
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, arrays and objects give empty text, which toInt then rejects in SignStringIdCard.
    return {};
}

} // namespace

QString IdCardStatusMessage(int status)
{
    const auto &t = statusTable();
    const auto it = t.find(status);
    // A code missing from the table still yields a message: 12345 gives "Неизвестная ошибка, код
    // 12345".
    return it != t.end() ? it->second : QStringLiteral("Неизвестная ошибка, код ") + QString::number(status);
}

const QString kIdCardReaderUnreachable =
    QStringLiteral("Не удалось подключиться к службе считывателя идентификационной карты (КТА). Проверьте, что служба "
                   "запущена");
const QString kIdCardReaderDropped =
    QStringLiteral("Служба считывателя идентификационной карты (КТА) разорвала соединение, не дав ответа");
const QString kIdCardReaderSilent =
    QStringLiteral("Служба считывателя идентификационной карты (КТА) не ответила за отведенное время");
const QString kIdCardReaderFailed = QStringLiteral("Ошибка обмена со службой считывателя идентификационной карты (КТА)");

TIdCardPostRequestManager::TIdCardPostRequestManager(const QString &aIdCardReaderUrl, const CancelToken &cancel,
                                                     int replyTimeoutSec)
    : fIdCardReaderUrl(aIdCardReaderUrl), fCancel(cancel), fReplyTimeoutSec(replyTimeoutSec)
{
}

void TIdCardPostRequestManager::SendRequestAndReceiveResponse(const QString &aRequest, QString &aResponse)
{
    aResponse.clear();
    QJsonObject request;
    // Only the first colon splits, so "data:a:b" becomes {"data":"a:b"} and the value may itself
    // hold colons. Text without any colon gives the empty object {}.
    const qsizetype colon = aRequest.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        request.insert(aRequest.left(colon), aRequest.mid(colon + 1));
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    // The body is stored before the exchange, so LastJSON returns it even when the post raises.
    fsJSON = QString::fromUtf8(body);
    HttpSettings settings;
    settings.userAgent = "Tramelo";
    settings.direct = true;
    // The stall timeout is in milliseconds: the default of 600 s becomes 600000 ms of allowed
    // silence.
    settings.stallTimeoutMs = fReplyTimeoutSec * 1000;
    HttpReply reply;
    // Only TransportError is translated below; any other exception from the post passes through
    // untranslated.
    try {
        reply = HttpTransport::post(fIdCardReaderUrl, body, {{"Content-Type", "application/json; charset=utf-8"}},
                                    settings, fCancel);
    } catch (const TransportError &e) {
        // The transport's texts speak of "the server", which the user would
        // take for the exchange's: the reader service is named instead.
        if (e.message() == HttpTransport::kCannotConnect)
            throw Error(kIdCardReaderUnreachable);
        if (e.message() == HttpTransport::kConnectionReset)
            throw Error(kIdCardReaderDropped);
        if (e.message() == HttpTransport::kTimedOut)
            throw Error(kIdCardReaderSilent);
        // Any transport text other than the three matched above gets the general exchange-failure
        // message.
        throw Error(kIdCardReaderFailed);
    }
    // A 400 carries the service's status in its body; other error statuses carry nothing we read.
    if ((reply.status >= 200 && reply.status < 300) || reply.status == 400)
        aResponse = QString::fromUtf8(reply.body);
}

TIDCardOperation::TIDCardOperation(const QString &aIdCardReaderUrl, const CancelToken &cancel)
    : fIdCardReaderUrl(aIdCardReaderUrl), fCancel(cancel)
{
}

void TIDCardOperation::SignStringIdCard(const QString &aData, QString &aSignature)
{
    QString response;
    // The request is "data:" plus the text, so the service receives {"data": aData}.
    TIdCardPostRequestManager(fIdCardReaderUrl, fCancel).SendRequestAndReceiveResponse(QStringLiteral("data:") + aData, response);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(response.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw Error(kNoSignature);
    const QJsonObject reply = doc.object();
    // This value is kept when the reply has no "error" member or it is null. It is not
    // kIdCardSuccess, so such a reply raises "Неизвестная ошибка, код -99".
    int status = -99;
    if (reply.contains(QStringLiteral("error")) && !reply.value(QStringLiteral("error")).isNull()) {
        bool ok = false;
        const QString text = jsonText(reply.value(QStringLiteral("error")));
        // A status sent as text such as "931" parses like a number; text that is not an integer
        // raises with the value quoted.
        status = text.toInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
    // The status is checked before the signature is looked at, so a failing status is reported
    // even when a "sig" member is present.
    if (status != kIdCardSuccess)
        throw Error(IdCardStatusMessage(status));
    if (!reply.contains(QStringLiteral("sig")))
        throw Error(kNoSignature);
    // aSignature is assigned only here, after every check has passed, so a raised error leaves it
    // as it was.
    aSignature = jsonText(reply.value(QStringLiteral("sig")));
}

void SignStringByIDCard(const QString &aData, QString &aSignature, const QString &aIdCardReaderUrl,
                        const CancelToken &cancel)
{
    // The output is cleared first, so a failed signing leaves the caller with empty text rather
    // than an earlier signature.
    aSignature.clear();
    TIDCardOperation(aIdCardReaderUrl, cancel).SignStringIdCard(aData, aSignature);
}

} // namespace tramelo
