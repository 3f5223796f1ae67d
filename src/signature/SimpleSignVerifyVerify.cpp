// Verification of detached signatures: through the crypto service, the
// vendor library, or the key store's certificates and revocation lists.
#include "signature/SimpleSignVerify.h"

#include "platform/DateTimeFields.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "signature/ChainStatus.h"
#include "signature/CryptoErrors.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>


#include <algorithm>
#include <memory>

namespace tramelo {

namespace {

// Verify resets EDInfo, runs provider discovery, then takes the first path that applies: the
// vendor library for types 420 to 424 once it is loaded, the crypto service for 99999, and
// otherwise OpenSSL CMS parsing with a chain built from the key store's trust material. A
// malformed signature or a signature mismatch raises ECryptoError through cryptoFailure. Chain and
// revocation problems only clear CertValid and fill the description texts. Valid is recomputed at
// the end of each path as SignValid and CertValid, and this text is the info description of every
// valid verdict on the vendor and crypto-service paths.
const QString kPreferredIssuer = QStringLiteral("Сертификат или цепочка сертификатов имеет предпочитаемого издателя");

// Empties OpenSSL's error queue before raising, so errors left by this failure do not carry over
// into later OpenSSL calls.
[[noreturn]] void cryptoFailure(quint32 code)
{
    ERR_clear_error();
    throw ECryptoError(int(code));
}

constexpr quint32 kBadEncode = 0x80092002;      // CRYPT_E_BAD_ENCODE
constexpr quint32 kHashValue = 0x80091007;      // CRYPT_E_HASH_VALUE
constexpr quint32 kBadSignature = 0x80090006;   // NTE_BAD_SIGNATURE
constexpr quint32 kSignerNotFound = 0x8009100E; // CRYPT_E_SIGNER_NOT_FOUND

// Deleters that let unique_ptr free a CMS structure, and a certificate stack together with every
// certificate in it.
struct CmsFree {
    void operator()(CMS_ContentInfo *c) const { CMS_ContentInfo_free(c); }
};
struct CertsFree {
    void operator()(STACK_OF(X509) *s) const { sk_X509_pop_free(s, X509_free); }
};

// Checks signer 0's signature over the content; raises as the system's
// detached-signature check does.
void verifySignerContent(CMS_ContentInfo *cms, CMS_SignerInfo *si, const QByteArray &content)
{
    // With signed attributes, the signer's signature covers those attributes, which carry the
    // content digest, so it is checked first and a mismatch there is a bad signature; without
    // attributes only the content check below applies.
    const bool hasAttributes = CMS_signed_get_attr_count(si) > 0;
    if (hasAttributes && CMS_SignerInfo_verify(si) <= 0)
        cryptoFailure(kBadSignature);
    // CMS_dataInit wraps the detached content in a digest BIO chain; reading the chain to its end
    // feeds every byte to the digest before verify_content compares it.
    BIO *cont = BIO_new_mem_buf(content.constData(), int(content.size()));
    BIO *chain = CMS_dataInit(cms, cont);
    int ok = 0;
    if (chain) {
        char buf[16384];
        // The bytes read are discarded; the loop only drains the content through the digest.
        while (BIO_read(chain, buf, sizeof buf) > 0) {
        }
        ok = CMS_SignerInfo_verify_content(si, chain);
        // Pops and frees the digest BIOs down to, but not including, cont, which is freed once
        // below whether or not the chain was built.
        while (chain && chain != cont) {
            BIO *next = BIO_pop(chain);
            BIO_free(chain);
            chain = next;
        }
    }
    BIO_free(cont);
    // With attributes, a failure means the content digest differs from the signed one
    // (kHashValue); without them the signature itself is wrong (kBadSignature). A failed
    // CMS_dataInit also ends here.
    if (ok <= 0)
        cryptoFailure(hasAttributes ? kHashValue : kBadSignature);
}

// The trust stores' roots and intermediates for the engine (the current
// user's engine sees the local machine's stores too, as the system's does),
// the store's revocation lists when asked for, and the roots this object was
// given.
TChainMaterial chainMaterial(const KeyStore &store, TChainEngine engine, bool withCrls,
                             const QList<QByteArray> &extraRoots)
{
    TChainMaterial m;
    m.trustedRoots = extraRoots;
    // For the current user's engine, the CurrentUser stores are read before LocalMachine; the
    // extra roots already lead trustedRoots. Key-store failures are re-raised as ECryptoError with
    // the same code.
    QList<KeyStoreLocation> locations{KeyStoreLocation::LocalMachine};
    if (engine == ceCurrentUser)
        locations.prepend(KeyStoreLocation::CurrentUser);
    try {
        for (KeyStoreLocation where : locations) {
            for (const KeyStoreCertificate &c : store.Certificates(QStringLiteral("ROOT"), where))
                m.trustedRoots << c.Der;
            for (const KeyStoreCertificate &c : store.Certificates(QStringLiteral("CA"), where))
                m.intermediates << c.Der;
        }
        if (withCrls)
            for (const QByteArray &crl : store.Crls())
                m.crls << crl;
    } catch (const KeyStoreError &e) {
        throw ECryptoError(e.code());
    }
    return m;
}

// A handle of the vendor library released when it goes: a login is logged
// out, anything else closed.
class AvestHandle {
public:
    AvestHandle(const AvestLibrary &lib, bool login = false) : m_lib(lib), m_login(login) {}
    ~AvestHandle()
    {
        if (m_login && h)
            m_lib.api().AvCmLogout(h, 0);
        else
            m_lib.close(h);
    }
    // Copying is deleted so each handle is released by exactly one owner.
    AvestHandle(const AvestHandle &) = delete;
    AvestHandle &operator=(const AvestHandle &) = delete;
    // Written by the library calls through &h.
    AvCmHandle h = nullptr;

private:
    // Held by reference, so the library must outlive every handle made from it.
    const AvestLibrary &m_lib;
    bool m_login;
};

void verifyByAvest(const AvestLibrary &lib, bool belPro, const QByteArray &content, const QByteArray &signature,
                   TEDInfo &ed, TCertInfo &info, const QDateTime &revocationCheckingTime)
{
    const AvestEntryPoints &api = lib.api();
    // Handles are declared in acquisition order, so their destructors run in reverse: items,
    // enumeration, cert, sign and message are released, then the login is logged out.
    AvestHandle login(lib, true);
    lib.check(api.AvCmLogin(nullptr, nullptr, &login.h, 4), "AvCmLogin");
    AvestHandle message(lib);
    lib.check(api.AvCmOpenMsg(login.h, signature.constData(), std::uint32_t(signature.size()), &message.h, 0x200),
              "AvCmOpenMsg", login.h);
    lib.check(api.AvCmSetMsgContent(message.h, content.constData(), std::uint32_t(content.size())),
              "AvCmSetMsgContent", login.h);
    AvestHandle sign(lib);
    lib.check(api.AvCmGetMsgSign(message.h, 0, &sign.h, 0), "AvCmGetMsgSign", login.h);
    AvestHandle cert(lib);
    lib.check(api.AvCmFindCertBySign(sign.h, &cert.h, 0), "AvCmFindCertBySign", login.h);
    // A valid revocation time adds flag 0x8000000 to the verify call and becomes the reported
    // SigningTime; an invalid one passes 0 and leaves SigningTime as loaded.
    const bool atTime = revocationCheckingTime.isValid();
    lib.check(api.AvCmMsgVerifySign(message.h, cert.h, atTime ? 0x8000000 : 0), "AvCmMsgVerifySign", login.h);
    // Both flags are set only after the check of AvCmMsgVerifySign has returned.
    ed.SignValid = true;
    ed.CertValid = true;

    // Two-call size query: the first call with a null buffer reports the length, the second fills
    // the buffer, and truncating to the size it reports drops any slack.
    std::uint32_t size = 0;
    lib.check(api.AvCmGetSignAttr(sign.h, AvCm::kAttrSignatureValue, 0, nullptr, &size, 0), "AvCmGetSignAttr1",
              login.h);
    QByteArray value(qsizetype(size), '\0');
    lib.check(api.AvCmGetSignAttr(sign.h, AvCm::kAttrSignatureValue, 0, value.data(), &size, 0), "AvCmGetSignAttr2",
              login.h);
    value.truncate(qsizetype(std::min<std::uint32_t>(size, std::uint32_t(value.size()))));
    ed.SignatureValue = QString::fromLatin1(value.toBase64());

    // LoadFromX509 overwrites the description, so the provider type set by Verify is saved and
    // restored around it.
    const int providerType = info.ProviderType;
    info.LoadFromX509(lib.certAttribute(cert.h, AvCm::kAttrEncodedCert, 0, "AvCmGetCertAttr1", "AvCmGetCertAttr2"));
    info.ProviderType = providerType;
    if (atTime)
        info.SigningTime = revocationCheckingTime;

    // Attribute certificates are read only when the BelPro provider is installed.
    if (!belPro)
        return;
    // The message's attribute certificates: those the library vouches for
    // (a non-zero status) join the signer's description.
    AvestHandle enumeration(lib);
    const AvCmResult opened = api.AvCmOpenCertEnum(message.h, 1, AvCm::kAttrAttributeCert, &enumeration.h, 0x8000);
    // A message with no attribute certificates ends here without an error.
    if (opened == AvCm::kNothingToEnumerate)
        return;
    lib.check(opened, "AvCmOpenCertEnumAttr", login.h);
    // The first AvCmEnumGet uses flag 0x80 and every later one 0x40; each item handle is released
    // at the end of its own iteration.
    for (std::uint32_t flags = 0x80;; flags = 0x40) {
        AvestHandle item(lib);
        const AvCmResult got = api.AvCmEnumGet(enumeration.h, &item.h, flags);
        if (got == AvCm::kEnumEnd)
            break;
        lib.check(got, "AvCmEnumGetAttr", login.h);
        std::uint32_t status = 0;
        lib.check(api.AvCmVerifyCertStatus(item.h, &status, 0), "AvCmVerifyCertStatus", login.h);
        if (status != 0)
            lib.mergeAttributeCertificate(item.h, info);
    }
}

} // namespace

void TSimpleSignVerify::Verify(const TMemoryStream &msText, const TMemoryStream &msSignature, TEDInfo &EDInfo,
                               TCertInfo &CertificateInfo, const QDateTime &RevocationCheckingTime)
{
    // Fixed service settings; this object's CryptoServer, CryptoPort and time-out properties are
    // not read here.
    Verify(msText, msSignature, EDInfo, CertificateInfo, 421, QStringLiteral("127.0.0.1"), 49018, 300, 600,
           RevocationCheckingTime);
}

void TSimpleSignVerify::Verify(const TMemoryStream &msText, const TMemoryStream &msSignature, TEDInfo &EDInfo,
                               TCertInfo &CertificateInfo, int iProviderType, const QDateTime &RevocationCheckingTime)
{
    Verify(msText, msSignature, EDInfo, CertificateInfo, iProviderType, CryptoServer, CryptoPort, CryptoSendTimeOut,
           CryptoReciveTimeOut, RevocationCheckingTime);
}

void TSimpleSignVerify::Verify(const TMemoryStream &msText, const TMemoryStream &msSignature, TEDInfo &EDInfo,
                               TCertInfo &CertificateInfo, int iProviderType, const QString &ipAddressCS, int portCS,
                               int sendTimeoutCS, int reciveTimeoutCS, const QDateTime &RevocationCheckingTime)
{
    // Resetting matters because the local path appends to CertTrustStatusInfoDescription.
    EDInfo = TEDInfo();
    CertificateInfo.ProviderType = iProviderType;
    // Discovery has to run before the vendor test because it is what loads FAvestDLLHandle;
    // without the library, types 420 to 424 fall through to the local path.
    checkProviders();

    if (iProviderType >= 420 && iProviderType <= 424 && FAvestDLLHandle) {
        verifyByAvest(*FAvestDLLHandle, FIsAvestBelProExists, msText.Data, msSignature.Data, EDInfo, CertificateInfo,
                      RevocationCheckingTime);
        EDInfo.Valid = EDInfo.SignValid && EDInfo.CertValid;
        if (EDInfo.Valid)
            EDInfo.CertTrustStatusInfoDescription = kPreferredIssuer;
        return;
    }

    if (iProviderType == kCryptoServiceProviderType) {
        TVerifyInfo verify;
        TCertificateInfo cert;
        QString error;
        // The address is passed through Latin-1, where Qt replaces characters it cannot represent
        // with '?'.
        const bool ok = VerifySignatureByCS(QString::fromLatin1(ipAddressCS.toLatin1()), portCS, sendTimeoutCS,
                                            reciveTimeoutCS, msText, msSignature, verify, cert, error);
        // A service error text takes precedence over the result and is raised unchanged.
        if (!error.isEmpty())
            throw Error(error);
        if (!ok) // a failed call is never a verdict
            throw Error(QStringLiteral("Ошибка при проверки подписи"));
        CertificateInfo.LoadFromCryptoService(cert, &verify);
        EDInfo.SignValid = verify.SignatureValid;
        EDInfo.CertValid = verify.CertificateValid;
        if (!verify.SignatureValid)
            EDInfo.CertTrustStatusErrorDescription = verify.SignatureValidDescription;
        // The two checks run in turn, so when both fail the certificate's description replaces the
        // signature's.
        if (!verify.CertificateValid)
            EDInfo.CertTrustStatusErrorDescription = verify.CertificateValidDescription;
        EDInfo.Valid = EDInfo.SignValid && EDInfo.CertValid;
        if (EDInfo.Valid)
            EDInfo.CertTrustStatusInfoDescription = kPreferredIssuer;
        return;
    }

    // Checked only on the local path; the vendor and service paths never read DirectoryCRL.
    if (SiteCRL == scFile && DirectoryCRL.isEmpty())
        throw Error(Name + QStringLiteral(": Не задано свойство DirectoryCRL "));

    const QByteArray &signature = msSignature.Data;
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(signature.constData(), int(signature.size())),
                                                 BIO_free);
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(d2i_CMS_bio(in.get(), nullptr));
    // Anything other than DER SignedData, an empty signature included, is reported as a bad
    // encoding.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        cryptoFailure(kBadEncode);
    STACK_OF(CMS_SignerInfo) *signers = CMS_get0_SignerInfos(cms.get());
    if (!signers)
        cryptoFailure(kBadEncode);
    if (sk_CMS_SignerInfo_num(signers) == 0)
        throw Error(QStringLiteral("Нет ни одного подписчика"));
    // Only the first signer is checked; any further signers are ignored.
    CMS_SignerInfo *si = sk_CMS_SignerInfo_value(signers, 0);

    QDateTime signingTime;
    // A signingTime attribute stored as UTCTime or GeneralizedTime dates the chain check;
    // otherwise signingTime stays null and the chain is built without a time.
    const int at = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
    if (at >= 0) {
        const ASN1_TYPE *value = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, at), 0);
        if (value && (value->type == V_ASN1_UTCTIME || value->type == V_ASN1_GENERALIZEDTIME))
            signingTime = Asn1TimeFields(value->value.asn1_string);
    }

    // The key-less context of the provider type the caller named: a type no
    // installed provider has fails here, as acquiring that context does.
    try {
        keyStore().DefaultProvider(iProviderType);
    } catch (const KeyStoreError &e) {
        throw ECryptoError(e.code());
    }

    // With no extra certificates given, signers are matched only against those the message
    // carries; a signer that none of them matches stays null and raises kSignerNotFound.
    CMS_set1_signers_certs(cms.get(), nullptr, 0);
    ERR_clear_error();
    X509 *signer = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, &signer, nullptr, nullptr);
    if (!signer)
        cryptoFailure(kSignerNotFound);
    // Raises on a mismatch, so SignValid is set only once the content has verified.
    verifySignerContent(cms.get(), si, msText.Data);
    EDInfo.SignValid = true;
    CertificateInfo.LoadFromX509(X509Der(signer));
    CertificateInfo.SigningTime = signingTime;

    std::unique_ptr<STACK_OF(X509), CertsFree> carried(CMS_get1_certs(cms.get()));
    // With scStore, the store's revocation lists go into the material and BuildCertificateChain's
    // last flag is true; with scFile both are left out and the folder is searched afterwards.
    const TChainMaterial material = chainMaterial(keyStore(), ChainEngine, SiteCRL == scStore, ExtraTrustedRoots);
    const std::optional<QDateTime> chainTime =
        signingTime.isValid() ? std::optional<QDateTime>(dateTimeFields(signingTime)) : std::nullopt;
    const TChainStatus chain = BuildCertificateChain(signer, carried.get(), material, chainTime, SiteCRL == scStore);
    if (chain.errorStatus != 0) {
        EDInfo.CertValid = false;
        EDInfo.CertTrustStatusErrorDescription = ChainErrorDescription(chain.errorStatus);
    } else {
        EDInfo.CertValid = true;
        // The text starts with a line break even though EDInfo was reset to empty.
        EDInfo.CertTrustStatusInfoDescription += QStringLiteral("\r\n") + ChainInfoDescription(chain.infoStatus);
        // Folder revocations are looked up at the current UTC time, not the signing time, and only
        // after the chain has passed; each one found clears CertValid and appends its reason and
        // UTC time.
        if (SiteCRL == scFile) {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            for (const TCrlRevocation &r : FindRevocationsInFolder(DirectoryCRL, signer, now)) {
                EDInfo.CertValid = false;
                EDInfo.CertTrustStatusInfoDescription += QStringLiteral("\r\n") + CrlReasonText(r.reasonCode)
                                                         + QStringLiteral("\r\nВремя : ")
                                                         + dateTimeToStr(dateTimeFields(r.revocationTimeUtc))
                                                         + QStringLiteral(" (UTC)");
            }
        }
    }
    // A chain or revocation failure leaves Valid false while SignValid stays true.
    EDInfo.Valid = EDInfo.SignValid && EDInfo.CertValid;
}

} // namespace tramelo
