/*
 * Turns OpenSSL certificate verification into trust-status bits laid out like the chain engine's,
 * and turns those bits into Russian texts. BuildCertificateChain decodes the trusted roots,
 * revocation lists and intermediates into a store that exists only for the call. It runs
 * X509_verify_cert with collectErrors as the callback, so each failure ORs a bit from
 * ChainErrorBit into the TChainStatus the context points at; information bits are added
 * afterwards. ChainErrorDescription and ChainInfoDescription join the table texts of the set bits.
 * FindRevocationsInFolder reads revocation-list files from disk by itself, and CrlReasonText words
 * a reason code.
 */
#include "signature/ChainStatus.h"

#include "signature/CertInfo.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <QDirIterator>
#include <QFile>

#include <memory>

namespace tramelo {

namespace {

// One row of a status table: a single bit and the UTF-8 text shown when that bit is set.
struct BitText {
    quint32 bit;
    const char *text;
};

// In the order the texts are joined.
const BitText kErrorTexts[] = {
    {0x1, "Этот сертификат или один из сертификатов в цепочке сертификатов просрочен."},
    {0x2, "Сертификаты в цепочке сертификатов имеют неверную последовательность вложения по времени."},
    {0x4, "Этот сертификат или один из сертификатов в цепочке сертификатов отозван (не имеет доверия)."},
    {0x8, "Этот сертификат или один из сертификатов в цепочке сертификатов имеет неверную цифровую подпись."},
    {0x10, "Этот сертификат или цепочка сертификатов не предназначены для указанного использования."},
    {0x20, "Этот сертификат или цепочка сертификатов основаны на недоверенном корневом сертификате."},
    {0x40, "Статус (состояние) отзыва этого сертификата или одного из сертификатов в цепочке сертификатов "
           "неопределен."},
    {0x80, "Один из сертификатов в цепочке сертификатов выпущен удостоверяющим центром, сертификат которого "
           "подписан проверяемым сертификатом."},
    {0x100, "Один из сертификатов имеет расширение, которое не действует."},
    {0x200, "Этот сертификат или один из сертификатов в цепочке сертификатов имеет политику ограничения "
            "расширений, а другой из выпущенных сертификатов имеет запрет на политику отображения расширений, или "
            "не имеет расширений требуемых политикой издателя сертификата."},
    {0x400, "Этот сертификат или один из сертификатов в цепочке сертификатов имеет ограничение основных "
            "расширений, и либо сертификат не может использоваться для издания сертификата, либо максимальная "
            "длина цепочки сертификатов превышена."},
    {0x800, "Этот сертификат или один из сертификатов в цепочке сертификатов имеет неверное ограничение "
            "расширения имени."},
    {0x1000, "Этот сертификат или один из сертификатов в цепочке сертификатов имеет ограничение расширения имени "
             "которое содержит неподдерживаемые поля.)"},
    {0x2000, "Этот сертификат или один из сертификатов в цепочке сертификатов имеет ограничение расширения "
             "имени, и ограничение имени отсутствует для одного из имен выбранных в конечном сертификате."},
    {0x4000, "Этот сертификат или один из сертификатов в цепочке сертификатов имеет ограничение расширения имени "
             "и в нем не разрешается ограничение имени выбранного в конце сертификата."},
    {0x8000, "Этот сертификат или один из сертификатов в цепочке сертификатов имеет ограничение расширения "
             "имени, и одно из имен в конечном сертификате исключено."},
    {0x1000000, "Состояние отзыва сертификата или одного из сертификатов в цепочке сертификатов недоступно или "
                "устарело."},
    {0x2000000, "Конечный сертификат не имеет никакой результирующей политики выдачи, и один из сертификатов "
                "центра сертификации имеет политику ограничения расширений требующую ее."},
    {0x4000000, "Сертификат является недоверенным в явной форме."},
    {0x8000000, "Сертификат не поддерживает критическое расширение."},
    {0x10000, "Цепочка сертификатов не является законченной."},
    {0x20000, "Список доверия сертификатов использованный для построения цепочки сертификатов является "
              "просроченным."},
    {0x40000, "Список доверия сертификатов использованный для построения цепочки сертификатов не имеет верной "
              "цифровой подписи."},
    {0x80000, "Список доверия сертификатов использованный для построения цепочки сертификатов не предназначен для "
              "данного использования."},
};

// The rows are not in bit order (CompleteSet, 0x10000, comes before 0x100), and the texts are
// joined in row order, so moving a row changes the order of the output lines.
const BitText kInfoTexts[] = {
    {0x1, "Точное соответствие сертификата издателя было найдено для этого сертификата."},
    {0x2, "Совпадение по ключу сертификата издателя было найдено для этого сертификата."},
    {0x4, "Совпадение по имени сертификата издателя было найдено для этого сертификата."},
    {0x8, "Это самоподписанный сертификат."},
    {0x10000, "Построенная цепочка сертификатов является полной."},
    {0x100, "Сертификат или цепочка сертификатов имеют предпочитаемого издателя."},
    {0x200, "Для цепочки существует политика выдачи."},
    {0x400, "Заданы действующие ограничения имен для всех пространств имен, в том числе UPN."},
    {0x800, "Это сертификат с одноранговым доверием."},
    {0x1000, "Срок действия списка отозванных сертификатов этого сертификата продлен."},
    {0x2000, "Сертификат найден в хранилище, указатель на которое задан в члене hExclusiveRoot или "
             "hExclusiveTrustedPeople структуры CERT_CHAIN_ENGINE_CONFIG."},
};

// Walks the table in row order and adds each matching text followed by CR LF. The unknown text is
// used only when no row matched, and it shows the status in decimal. Example: status 0x21 gives
// the NotTimeValid line and then the UntrustedRoot line. Status 0x80000000 (Unmapped) matches no
// row, so it gives the unknown text with 2147483648. Bits that have no row are dropped silently
// whenever some other bit matched.
template <size_t N>
QString bitTexts(const BitText (&table)[N], quint32 status, const char *unknown)
{
    QString out;
    for (const BitText &row : table)
        if (status & row.bit)
            out += QString::fromUtf8(row.text) + QStringLiteral("\r\n");
    if (out.isEmpty())
        out = QString::fromUtf8(unknown).arg(status);
    return out;
}

QDateTime utcOf(const ASN1_TIME *t)
{
    return Asn1TimeFields(t); // fields of UTC
}

// A unique_ptr whose deleter is the free function itself, carried as a compile-time constant. The
// deleter takes no space, and each OpenSSL type is released by its own free routine.
template <typename T, void (*Free)(T *)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

// Returns a new certificate that the caller must free, or null when the bytes are not DER. Any
// OpenSSL errors a failed decode leaves in the queue are cleared later by the caller.
X509 *x509Of(const QByteArray &der)
{
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    return d2i_X509(nullptr, &p, long(der.size()));
}

// DER first; a PEM text is accepted too.
X509_CRL *crlOf(const QByteArray &bytes)
{
    // d2i moves p forward, so the PEM attempt below reads again from bytes.constData() rather than
    // from p.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    if (X509_CRL *crl = d2i_X509_CRL(nullptr, &p, long(bytes.size())))
        return crl;
    Owned<BIO, BIO_free_all> bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
    X509_CRL *crl = PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr);
    // Drops the errors queued by whichever decode failed, so they do not leak into later OpenSSL
    // calls. The result stays null when neither form parsed.
    ERR_clear_error();
    return crl;
}

// The verify callback. Returning 1 tells OpenSSL to carry on past every failure. The TChainStatus
// is found through the context's app data, so this callback is only valid after
// BuildCertificateChain has set that data.
int collectErrors(int ok, X509_STORE_CTX *ctx)
{
    if (ok)
        return 1;
    auto *status = static_cast<TChainStatus *>(X509_STORE_CTX_get_app_data(ctx));
    const int error = X509_STORE_CTX_get_error(ctx);
    // The chain engine does not ask revocation of the trusted root itself.
    if ((error == X509_V_ERR_UNABLE_TO_GET_CRL || error == X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER)
        && X509_self_signed(X509_STORE_CTX_get_current_cert(ctx), 0) == 1)
        return 1;
    // More than one bit can be set per failure. Example: X509_V_ERR_CRL_HAS_EXPIRED ORs in 0x40 |
    // 0x1000000 = 0x1000040.
    status->errorStatus |= ChainErrorBit(error);
    // Go on so that every fault of the chain shows in the status.
    return 1;
}

} // namespace

// The unknown text is used only for a status with no known bit.
QString ChainErrorDescription(quint32 status)
{
    return bitTexts(kErrorTexts, status, "Неизвестная ошибка при проверке состояния сертификата : %1");
}

QString ChainInfoDescription(quint32 status)
{
    return bitTexts(kInfoTexts, status, "Неизвестный статус состояния сертификата : %1");
}

// Several OpenSSL codes fold into one bit. Any code not listed falls to Unmapped, which has no
// text row, so a status made only of unlisted codes reads as unknown.
quint32 ChainErrorBit(int e)
{
    using namespace ChainError;
    switch (e) {
    case X509_V_OK:
        return 0;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return NotTimeValid;
    case X509_V_ERR_CERT_REVOKED:
        return Revoked;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        return NotSignatureValid;
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
        return NotValidForUsage;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return UntrustedRoot;
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_CRL_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD:
    case X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD:
    case X509_V_ERR_CRL_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE:
    case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
    case X509_V_ERR_DIFFERENT_CRL_SCOPE:
    case X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION:
        // A missing, stale or unusable revocation list counts both as unknown status and as
        // offline revocation.
        return RevocationStatusUnknown | OfflineRevocation;
    case X509_V_ERR_INVALID_EXTENSION:
        return InvalidExtension;
    case X509_V_ERR_INVALID_POLICY_EXTENSION:
        return InvalidPolicyConstraints;
    case X509_V_ERR_NO_EXPLICIT_POLICY:
        return NoIssuanceChainPolicy;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_PROXY_PATH_LENGTH_EXCEEDED:
        return InvalidBasicConstraints;
    case X509_V_ERR_PERMITTED_VIOLATION:
        return NotPermittedNameConstraint;
    case X509_V_ERR_EXCLUDED_VIOLATION:
        return ExcludedNameConstraint;
    case X509_V_ERR_SUBTREE_MINMAX:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX:
    case X509_V_ERR_UNSUPPORTED_NAME_SYNTAX:
        return NotSupportedNameConstraint;
    case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
        return NotSupportedCriticalExt;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return PartialChain;
    case X509_V_ERR_CERT_REJECTED:
        return ExplicitDistrust;
    default:
        return Unmapped;
    }
}

// Table index equals the reason code, 0 to 10. Index 7 has no text. For code 7, for codes below 0
// and for codes of 11 and above, the fixed prefix is returned with an empty reason.
QString CrlReasonText(int code)
{
    static const char *const reasons[] = {"Не указана",       "Компрометация ключа",   "Компрометация ЦС",
                                          "Изменение принадлежности", "Сертификат заменен", "Прекращение работы",
                                          "Приостановление действия", nullptr,              "Удаление из СОС",
                                          "Изменение полномочий",     "Компрометация"};
    const char *reason = code >= 0 && code < int(std::size(reasons)) ? reasons[code] : nullptr;
    return QStringLiteral("Сертификат или подпись была отозвана.\r\nПричина : ")
           + (reason ? QString::fromUtf8(reason) : QString());
}

// Declaration order matters: the context is declared last, so it is destroyed first, before the
// store, stacks and certificates it refers to. The roots and intermediates vectors own the decoded
// certificates. The store and stack only borrow them.
TChainStatus BuildCertificateChain(X509 *cert, stack_st_X509 *untrusted, const TChainMaterial &material,
                                   const std::optional<QDateTime> &atUtc, bool checkRevocation)
{
    TChainStatus status;
    // The store takes its own reference to each added certificate and revocation list, so the
    // local owners can free theirs. Roots that fail to decode are skipped without any error.
    Owned<X509_STORE, X509_STORE_free> store(X509_STORE_new());
    std::vector<Owned<X509, X509_free>> roots;
    for (const QByteArray &der : material.trustedRoots)
        if (X509 *x = x509Of(der)) {
            roots.emplace_back(x);
            X509_STORE_add_cert(store.get(), x);
        }
    // Each revocation list is freed at the end of its if statement; the store keeps its own
    // reference. Lists that do not parse are skipped.
    for (const QByteArray &der : material.crls)
        if (Owned<X509_CRL, X509_CRL_free> crl{crlOf(der)})
            X509_STORE_add_crl(store.get(), crl.get());
    struct StackFree {
        void operator()(STACK_OF(X509) *s) const { sk_X509_free(s); }
    };
    // sk_X509_free releases only the stack, never its elements. That matters because the elements
    // belong to intermediates or to the caller's untrusted stack.
    std::unique_ptr<STACK_OF(X509), StackFree> others(sk_X509_new_null());
    std::vector<Owned<X509, X509_free>> intermediates;
    for (const QByteArray &der : material.intermediates)
        if (X509 *x = x509Of(der)) {
            intermediates.emplace_back(x);
            sk_X509_push(others.get(), x);
        }
    // The caller's untrusted certificates are shared, not copied, and remain owned by the caller.
    for (int i = 0; untrusted && i < sk_X509_num(untrusted); ++i)
        sk_X509_push(others.get(), sk_X509_value(untrusted, i));
    // Clears decode failures from the loops above, so verification starts with an empty error
    // queue.
    ERR_clear_error();

    Owned<X509_STORE_CTX, X509_STORE_CTX_free> ctx(X509_STORE_CTX_new());
    // When the context cannot be set up, the result is Unmapped alone, which reads as the
    // unknown-status text.
    if (!X509_STORE_CTX_init(ctx.get(), store.get(), cert, others.get())) {
        ERR_clear_error();
        status.errorStatus = ChainError::Unmapped;
        return status;
    }
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx.get());
    // Without a valid time, OpenSSL checks validity against the current clock.
    if (atUtc && atUtc->isValid())
        X509_VERIFY_PARAM_set_time(param, time_t(atUtc->toSecsSinceEpoch()));
    // CRL_CHECK_ALL extends the lookup from the leaf to every certificate in the chain. Any
    // certificate with no list in the store then reports UNABLE_TO_GET_CRL, except a self-signed
    // one, which collectErrors lets through.
    if (checkRevocation)
        X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    // &status must stay valid for as long as the context can call the callback; the context is
    // freed before this function returns.
    X509_STORE_CTX_set_app_data(ctx.get(), &status);
    X509_STORE_CTX_set_verify_cb(ctx.get(), collectErrors);
    const int verified = X509_verify_cert(ctx.get());
    // Covers a failure that never reached the callback. Its code is mapped only when the callback
    // recorded nothing, so it is not counted twice.
    if (verified <= 0 && status.errorStatus == 0)
        status.errorStatus |= ChainErrorBit(X509_STORE_CTX_get_error(ctx.get()));
    ERR_clear_error();

    // The top of the built chain gets PreferredIssuer only when it matches one of the supplied
    // trusted roots, not some certificate from the untrusted material.
    STACK_OF(X509) *chain = X509_STORE_CTX_get0_chain(ctx.get());
    const int n = chain ? sk_X509_num(chain) : 0;
    if (n > 0) {
        X509 *top = sk_X509_value(chain, n - 1);
        for (const auto &root : roots)
            if (X509_cmp(root.get(), top) == 0) {
                status.infoStatus |= ChainInfo::PreferredIssuer;
                break;
            }
    }
    // SelfSigned describes the checked certificate itself, whatever chain was built.
    if (X509_self_signed(cert, 0) == 1)
        status.infoStatus |= ChainInfo::SelfSigned;
    return status;
}

// Files are checked one at a time with no shared store. A list that is not current at nowUtc is
// ignored. The result has one entry per file that revokes cert, so the same revocation can appear
// more than once when it is listed in several files.
QList<TCrlRevocation> FindRevocationsInFolder(const QString &folder, X509 *cert, const QDateTime &nowUtc)
{
    QList<TCrlRevocation> found;
    // Hidden files are included and the search goes down into all sub-folders. Files that cannot
    // be opened are skipped.
    QDirIterator it(folder, {QStringLiteral("*.crl")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        Owned<X509_CRL, X509_CRL_free> crl(crlOf(file.readAll()));
        if (!crl)
            continue;
        const QDateTime thisUpdate = utcOf(X509_CRL_get0_lastUpdate(crl.get()));
        const QDateTime nextUpdate = utcOf(X509_CRL_get0_nextUpdate(crl.get()));
        // A list counts as current when its thisUpdate is valid and not after nowUtc, and its
        // nextUpdate, when present, is not before nowUtc. A list with no nextUpdate never goes
        // stale here.
        if (!thisUpdate.isValid() || thisUpdate > nowUtc || (nextUpdate.isValid() && nowUtc > nextUpdate))
            continue;
        X509_REVOKED *revoked = nullptr;
        // Issuer and serial number both have to match.
        if (X509_CRL_get0_by_cert(crl.get(), &revoked, cert) <= 0 || !revoked)
            continue;
        TCrlRevocation r;
        r.revocationTimeUtc = utcOf(X509_REVOKED_get0_revocationDate(revoked));
        // A revocation dated after nowUtc is not yet in force and is left out.
        if (!r.revocationTimeUtc.isValid() || r.revocationTimeUtc > nowUtc)
            continue;
        // Without a reason-code extension the reason is unspecified (RFC 5280).
        if (auto *reason = static_cast<ASN1_ENUMERATED *>(
                X509_REVOKED_get_ext_d2i(revoked, NID_crl_reason, nullptr, nullptr))) {
            r.reasonCode = int(ASN1_ENUMERATED_get(reason));
            ASN1_ENUMERATED_free(reason);
        }
        // reasonCode stays 0 when the entry has no reason extension.
        found << r;
    }
    // Clears whatever errors the failed parses and lookups left in OpenSSL's queue.
    ERR_clear_error();
    return found;
}

} // namespace tramelo
