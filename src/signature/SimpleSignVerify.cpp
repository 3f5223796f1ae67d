/*
 * Signs content through one of four back ends and lists the key containers a user may sign with.
 * SignByCont chooses by container: the remote crypto service for kCryptoServiceProviderType, the
 * vendor library when isAvestContainer holds, and otherwise the key store, which produces a
 * detached CMS signature. SignByIDCard and SignStringArrayByIDCRD go to the ID-card reader service
 * instead. GetCryptoProvidersType sets the provider flags and loads the vendor library once, and
 * checkProviders runs it lazily before any path that reads FAvestDLLHandle. Batch methods take
 * items joined by "@!@!@!" and return entries of the form type!!!signature, joined the same way.
 */
#include "signature/SimpleSignVerify.h"

#include "platform/AnsiCodePage.h"
#include "platform/DateTimeFields.h"
#include "platform/Errors.h"
#include "signature/CryptoErrors.h"
#include "signature/IDCardClient.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <set>

namespace tramelo {

namespace {

// Runs a key-store call, reporting its failure the way the system's
// cryptography interface would.
template <class F>
auto crypto(F &&f) -> decltype(f())
{
    // Only KeyStoreError is converted, and it keeps its code; Error and any other exception raised
    // inside f passes through as it is.
    try {
        return f();
    } catch (const KeyStoreError &e) {
        throw ECryptoError(e.code());
    }
}

// The signing time given, or the local clock for the zero date-time.
QDateTime signingTimeOrNow(const QDateTime &given)
{
    // A given time whose day count is zero counts as unset, and the clock's current fields are
    // used instead.
    return dateTimeToDays(given) != 0 ? dateTimeFields(given) : nowFields();
}

bool isAvestName(const QString &providerName)
{
    // The match is by substring after upper-casing, so the marker qualifies anywhere in the
    // provider name and in any letter case.
    return providerName.toUpper().contains(QLatin1String("AVEST CSP"));
}

// The hash SignByCert asks for; OpenSSL may not know it.
const QString kSignByCertDigestOid = QStringLiteral("1.3.6.1.4.1.12656.1.42");

bool digestKnown(const QString &oid)
{
    // With no_name set to 1, only dotted numeric text is accepted. The object is freed on both
    // outcomes, and a null object counts as an unknown digest.
    ASN1_OBJECT *obj = OBJ_txt2obj(oid.toLatin1().constData(), 1);
    const bool known = obj && EVP_get_digestbyobj(obj);
    ASN1_OBJECT_free(obj);
    return known;
}

// The subject's simple display name: its first CN, else O, OU or e-mail.
QString simpleName(const TCertInfo &info)
{
    // The first non-empty field wins; if all four are empty, the result is empty text.
    for (const char *oid : {"2.5.4.3", "2.5.4.10", "2.5.4.11", "1.2.840.113549.1.9.1"}) {
        const QString v = info.SubjectFieldByOIDName(QString::fromLatin1(oid));
        if (!v.isEmpty())
            return v;
    }
    return {};
}

// The caller's stream holds the signature and nothing else, rewound, on
// every signing path.
void putSignature(TMemoryStream &stream, const QByteArray &signature)
{
    // Clear also resets Position, so the write starts at offset 0 and no bytes of an earlier,
    // longer signature remain. The final rewind lets the caller read from the start.
    stream.Clear();
    stream.Write(signature);
    stream.Position = 0;
}

// Logs out of the vendor library when it goes.
class AvestLogin {
public:
    AvestLogin(const AvestLibrary &lib, std::uint32_t mode) : m_lib(lib)
    {
        // m_handle stays null unless the login call fills it, and the destructor logs out only a
        // non-null handle. Copying is deleted, so one login is logged out once.
        m_lib.check(m_lib.api().AvCmLogin(nullptr, nullptr, &m_handle, mode), "AvCmLogin");
    }
    ~AvestLogin()
    {
        if (m_handle)
            m_lib.api().AvCmLogout(m_handle, 0);
    }
    AvestLogin(const AvestLogin &) = delete;
    AvestLogin &operator=(const AvestLogin &) = delete;
    AvCmHandle handle() const { return m_handle; }

private:
    const AvestLibrary &m_lib;
    AvCmHandle m_handle = nullptr;
};

// The signer's description from the container's certificate, for the
// vendor library's path, which reports no certificate of its own.
void describeContainerSigner(const TContainerInfo &container, TCertInfo *description)
{
    // Callers may pass no description, and then nothing is filled.
    if (!description)
        return;
    const TCertEncodedData cert = container.CertData();
    // Without certificate data, only ProviderType is set; the other fields keep their earlier
    // values.
    if (cert.IsAvailable)
        description->LoadFromX509(cert.CertEncodedData);
    description->ProviderType = container.ProviderType;
}

} // namespace

QByteArray TSimpleSignVerify::signByCryptoService(const TContainerInfo &container, const QString &password,
                                                  const QDateTime &when, const QByteArray &content,
                                                  TCertificateInfo &certificate)
{
    TMemoryStream text;
    text.Data = content;
    TMemoryStream signature;
    QString error;
    // For entries that GetContainerList adds from the service, container.FQCN holds the crypto
    // service's certificate identifier. The password is passed through throughAnsi, and the
    // service's error text becomes the raised Error.
    if (!SignStreamByCS(CryptoServer, CryptoPort, CryptoSendTimeOut, CryptoReciveTimeOut, container.FQCN,
                        throughAnsi(password), when, text, signature, certificate, error))
        throw Error(error);
    return signature.Data;
}

QString TSimpleSignVerify::About()
{
    return QStringLiteral("TSimpleSignVerify 1.0 (Tramelo)");
}

KeyStore TSimpleSignVerify::keyStore() const
{
    // An empty KeyStorePath selects the store's default location.
    return KeyStore(KeyStorePath.isEmpty() ? KeyStore::Location() : KeyStorePath);
}

ArrayofProvidersType TSimpleSignVerify::GetCryptoProvidersType()
{
    ArrayofProvidersType types;
    for (const KeyStoreProvider &p : keyStore().Providers()) {
        // For example, a provider of type 24 is skipped and one of type 25 is returned.
        if (p.Type <= 24)
            continue; // the system's standard types
        if (!FIsAvestExists && isAvestName(p.Name))
            FIsAvestExists = true;
        if (p.Type == kAvestBelProProviderType)
            FIsAvestBelProExists = true;
        types.push_back(p.Type);
    }
    // This is set after the loop whether or not a vendor provider was found, so checkProviders
    // enumerates at most once per object. GetContainerList still calls GetCryptoProvidersType
    // directly each time.
    FIsAvestChecked = true;
    if (FIsAvestExists && !FAvestDLLHandle)
        FAvestDLLHandle = AvestLibrary::Acquire(); // null when the module is absent
    return types;
}

void TSimpleSignVerify::checkProviders()
{
    if (!FIsAvestChecked)
        GetCryptoProvidersType();
}

std::shared_ptr<AvestLibrary> TSimpleSignVerify::avestLibrary()
{
    checkProviders();
    return FAvestDLLHandle;
}

bool TSimpleSignVerify::isAvestContainer(const TContainerInfo &info)
{
    checkProviders();
    // Both conditions are needed: a container whose provider name matches while the module is
    // absent falls through to the key-store path in SignByCont.
    return isAvestName(info.ProviderName) && FAvestDLLHandle;
}

void TSimpleSignVerify::GetContainerInfo(const QString &sContainerNameUnique, TContainerInfo &ContainerInfo,
                                         int iProviderType)
{
    ContainerInfo.FQCN = sContainerNameUnique;
    ContainerInfo.ProviderType = iProviderType;
    const KeyStore store = keyStore();
    // Opening runs inside crypto, so a missing provider or container raises ECryptoError with the
    // key store's code.
    const KeyStoreContainer c = crypto([&] {
        const KeyStoreProvider provider = store.DefaultProvider(iProviderType);
        return store.OpenContainer(provider.Name, sContainerNameUnique);
    });
    ContainerInfo.ContainerName = c.Name;
    ContainerInfo.ProviderName = c.ProviderName;
    // This is set for every container opened here, without asking the store.
    ContainerInfo.IsPasswordSet = true;
    ContainerInfo.KeySpecification = c.KeySpec;
    // A container without certificate bytes keeps IsCertOnContainer and the certificate fields as
    // they were.
    if (c.CertDer.isEmpty())
        return;
    // A certificate that cannot be read leaves the container without one.
    try {
        TCertInfo info;
        // The certificate is parsed into a local TCertInfo first, so an unreadable one raises
        // before any of ContainerInfo's certificate fields change.
        info.LoadFromX509(c.CertDer);
        ContainerInfo.LoadCertAsCertCont(c.CertDer);
        ContainerInfo.CertContName = info.CertName;
        ContainerInfo.IsCertOnContainer = true;
    } catch (const Error &) {
    }
}


void TSimpleSignVerify::GetContainerList(TContainerList &slContainerList, TSignContainerList signCont)
{
    slContainerList.clear();
    const ArrayofProvidersType types = GetCryptoProvidersType();
    const KeyStore store = keyStore();
    // A type shared by several providers is enumerated once: its default
    // provider's containers would otherwise be listed twice.
    std::set<int> seen;
    for (const int type : types) {
        // kAvestSkippedProviderType is left out whenever kAvestBelProProviderType was found.
        // seen.insert returns false for a type already handled.
        if ((type == kAvestSkippedProviderType && FIsAvestBelProExists) || !seen.insert(type).second)
            continue;
        QStringList names;
        try {
            names = store.Containers(store.DefaultProvider(type).Name);
        } catch (const KeyStoreError &) {
            continue; // the provider cannot be enumerated: skipped
        }
        for (const QString &name : names) {
            auto info = std::make_unique<TContainerInfo>();
            try {
                GetContainerInfo(name, *info, type);
            } catch (const Error &) {
                // The containers listed before the failing one stay; the remaining names of that
                // provider are not examined.
                break; // ends this provider's enumeration
            }
            slContainerList.push_back({name, std::move(info)});
        }
    }

    // Store certificates are merged only when containers were found and the mode is not
    // coListOnlyContainerCert.
    if (!slContainerList.empty() && signCont != coListOnlyContainerCert) {
        std::vector<KeyStoreCertificate> personal;
        try {
            personal = store.Certificates(QStringLiteral("MY"));
        } catch (const KeyStoreError &) {
        }
        for (const KeyStoreCertificate &cert : personal) {
            if (!cert.Link)
                continue;
            try {
                // Only certificates whose linked container opens are merged; one that fails to
                // open is skipped.
                store.OpenContainer(cert.Link->ProviderName, cert.Link->ContainerName);
            } catch (const KeyStoreError &) {
                continue;
            }
            for (auto &entry : slContainerList) {
                // Names match ignoring case. The first container with that name ends the search at
                // the break below, whether or not its provider type matched.
                if (entry.text.compare(cert.Link->ContainerName, Qt::CaseInsensitive) != 0)
                    continue;
                if (entry.info->ProviderType == cert.Link->ProviderType) {
                    try {
                        TCertInfo info;
                        info.LoadFromX509(cert.Der);
                        entry.info->LoadCertAsCertStor(cert.Der);
                        entry.info->CertStorName = info.CertName;
                    } catch (const Error &) {
                    }
                }
                break;
            }
        }
    }

    // The loop walks backwards: erase returns the element after the removed one, and the next
    // decrement moves to the one before it. Every element is therefore visited once.
    for (auto it = slContainerList.end(); it != slContainerList.begin();) {
        --it;
        const TContainerInfo &c = *it->info;
        // coListWithCert and coListOnlyContainerCert drop containers without certificate data.
        // coListWithoutCert drops those whose certificate data is present and lies in the
        // container. Any other mode keeps all of them.
        const bool drop = signCont == coListWithCert || signCont == coListOnlyContainerCert
                              ? !c.CertData().IsAvailable
                              : signCont == coListWithoutCert && c.CertData().IsAvailable && c.IsCertInCont();
        if (drop)
            it = slContainerList.erase(it);
    }

    TArrayCertificateInfo certificates;
    QString error;
    // These entries are added after the filtering, so crypto-service entries appear in every mode.
    if (!GetCertificateListFromCS(QString::fromLatin1(CryptoServer.toLatin1()), CryptoPort, CryptoSendTimeOut,
                                  CryptoReciveTimeOut, certificates, error))
        return; // a crypto service that does not answer only lacks its entries
    for (const auto &cert : certificates) {
        // Empty slots, left when the service announced more certificates than it sent, are
        // skipped.
        if (!cert)
            continue;
        auto info = std::make_unique<TContainerInfo>();
        info->ContainerName = cert->CertSubjectName();
        info->ProviderType = kCryptoServiceProviderType;
        info->ProviderName = kCryptoServiceProviderName;
        info->IsPasswordSet = true;
        // FQCN carries the service's certificate identifier, which signByCryptoService sends back
        // when signing.
        info->FQCN = cert->IDCertificate;
        slContainerList.push_back({info->ContainerName, std::move(info)});
    }
}

void TSimpleSignVerify::SignByCont(const TContainerInfo &AContainerInfo, const QString &APassword,
                                   const TMemoryStream &ATextStream, TMemoryStream &ASignatureStream,
                                   TCertInfo *ACertificateInfo, const QDateTime &ASigningTime)
{
    // This check runs before any back end is touched.
    if (ATextStream.Data.isEmpty())
        throw Error(QStringLiteral("Нельзя подписывать пустые файлы"));
    checkProviders();
    // One signing time serves whichever path follows.
    const QDateTime when = signingTimeOrNow(ASigningTime);

    if (AContainerInfo.ProviderType == kCryptoServiceProviderType) {
        TCertificateInfo info;
        // The crypto-service path returns here, before the container certificate is read.
        putSignature(ASignatureStream, signByCryptoService(AContainerInfo, APassword, when, ATextStream.Data, info));
        if (ACertificateInfo)
            ACertificateInfo->LoadFromCryptoService(info);
        return;
    }

    const TCertEncodedData cert = AContainerInfo.CertData();
    if (isAvestContainer(AContainerInfo)) {
        const AvestLibrary &lib = *FAvestDLLHandle;
        // The description is filled from the container first; the callback then merges into it
        // each attribute certificate the library reports.
        describeContainerSigner(AContainerInfo, ACertificateInfo);
        // The library asks for the password itself when it needs one.
        AvestLogin login(lib, 1);
        const QByteArray signature =
            lib.signMessage(login.handle(), ATextStream.Data, [&](AvCmHandle attributeCert) {
                if (ACertificateInfo)
                    lib.mergeAttributeCertificate(attributeCert, *ACertificateInfo);
            });
        putSignature(ASignatureStream, signature);
        return;
    }

    // Only the provider type is recorded before signing; the rest of the description is loaded
    // after a successful signature.
    if (ACertificateInfo)
        ACertificateInfo->ProviderType = AContainerInfo.ProviderType;
    const KeyStore store = keyStore();
    const QByteArray signature = crypto([&] {
        const KeyStoreProvider provider = store.DefaultProvider(AContainerInfo.ProviderType);
        // The private key is opened before the certificate is checked, so a wrong password is
        // reported ahead of a missing certificate.
        const auto key = store.PrivateKey(provider.Name, AContainerInfo.FQCN, toAnsi(APassword));
        // This is raised inside crypto, so the caller sees ECryptoError with CRYPT_E_NOT_FOUND.
        if (!cert.IsAvailable)
            throw KeyStoreError(KeyStoreCode::CRYPT_E_NOT_FOUND, QStringLiteral("Нет сертификата контейнера"));
        return SignDetachedCms(key.get(), cert.CertEncodedData, ATextStream.Data, when);
    });
    putSignature(ASignatureStream, signature);
    if (ACertificateInfo)
        ACertificateInfo->LoadFromX509(cert.CertEncodedData);
}

void TSimpleSignVerify::SignByCert(const QString &sSignerNameAsCertId, const QString &sPassword,
                                   const TMemoryStream &msText, TMemoryStream &msSignature, TCertInfo *CertificateInfo)
{
    const KeyStore store = keyStore();
    const QByteArray signature = crypto([&] {
        // The first personal-store certificate whose subject text contains sSignerNameAsCertId,
        // ignoring case, is used. A partial name can therefore select a certificate.
        const std::vector<KeyStoreCertificate> personal = store.Certificates(QStringLiteral("MY"));
        const KeyStoreCertificate *found = nullptr;
        for (const KeyStoreCertificate &c : personal) {
            TCertInfo info;
            try {
                info.LoadFromX509(c.Der);
            } catch (const Error &) {
                // Unreadable certificates are skipped rather than ending the search.
                continue;
            }
            if (info.SubjectX500String().contains(sSignerNameAsCertId, Qt::CaseInsensitive)) {
                found = &c;
                break;
            }
        }
        if (!found)
            throw KeyStoreError(KeyStoreCode::CRYPT_E_NOT_FOUND, QStringLiteral("Сертификат не найден"));
        if (!found->Link)
            throw KeyStoreError(KeyStoreCode::CRYPT_E_NO_KEY_PROPERTY, QStringLiteral("У сертификата нет ссылки на контейнер"));
        const auto key = store.PrivateKey(found->Link->ProviderName, found->Link->ContainerName, toAnsi(sPassword));
        // The hash this method names is unknown to OpenSSL builds without the
        // national algorithms; the certificate's own hash signs then.
        const QString digest = digestKnown(kSignByCertDigestOid) ? kSignByCertDigestOid : QString();
        // The current time is used because this method takes no signing time.
        const QByteArray out = SignDetachedCms(key.get(), found->Der, msText.Data, nowFields(), digest);
        if (CertificateInfo)
            CertificateInfo->LoadFromX509(found->Der);
        return out;
    });
    putSignature(msSignature, signature);
}

void TSimpleSignVerify::SignByIDCard(const TMemoryStream &ATextStream, const QDateTime &ASigningTime,
                                     QString &AEncodedSignature, int &AProviderType, const CancelToken &cancel)
{
    Q_UNUSED(ASigningTime); // the card stamps its own time
    if (ATextStream.Data.isEmpty())
        throw Error(QStringLiteral("Нельзя подписывать пустые файлы"));
    // The provider type is set before signing, so the caller has it even when signing raises.
    AProviderType = kIdCardProviderType;
    // The stream is copied because EncodeMIME takes a non-const stream and rewinds it.
    TMemoryStream content = ATextStream;
    QString data;
    EncodeMIME(content, data);
    SignStringByIDCard(data, AEncodedSignature, IdCardReaderURL, cancel);
}

namespace {

const QString kBatchSeparator = QStringLiteral("@!@!@!");

// One signed item of a batch: the provider type, "!!!", the signature text.
QString batchEntry(int providerType, const QString &signatureText)
{
    // For example, type 7 and text "AB" give "7!!!AB".
    return QString::number(providerType) + QStringLiteral("!!!") + signatureText;
}

// The items' bytes, each checked not empty.
std::vector<QByteArray> batchItems(const QString &list, bool base64)
{
    if (list.isEmpty())
        throw Error(QStringLiteral("Не передан объект для подписания"));
    std::vector<QByteArray> items;
    // Splitting keeps empty parts, so a list such as "A@!@!@!" yields an empty second item and
    // raises.
    for (const QString &item : list.split(kBatchSeparator)) {
        if (item.isEmpty())
            throw Error(QStringLiteral("Нельзя подписывать пустые файлы"));
        if (base64) {
            // Invalid Base64 characters abort decoding, and an item that decodes to no bytes is
            // refused like an empty one.
            const auto decoded = QByteArray::fromBase64Encoding(item.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || decoded.decoded.isEmpty())
                throw Error(QStringLiteral("Нельзя подписывать пустые файлы"));
            items.push_back(decoded.decoded);
        } else {
            // Plain items are signed as their ANSI bytes.
            items.push_back(toAnsi(item));
        }
    }
    return items;
}

} // namespace

void TSimpleSignVerify::SignStringArrayByCont(const TContainerInfo &AContainerInfo, const QString &APassword,
                                              const QString &AEncodedFilesList, QString &AEncodedSignaturesList,
                                              TCertInfo *ACertificateInfo, const QDateTime &ASigningTime,
                                              bool ISStringInBASE64)
{
    AEncodedSignaturesList.clear();
    // isAvestContainer is consulted only for containers that are not crypto-service entries.
    const bool avest = AContainerInfo.ProviderType != kCryptoServiceProviderType && isAvestContainer(AContainerInfo);
    if (AContainerInfo.ProviderType != kCryptoServiceProviderType && !avest)
        throw Error(QStringLiteral("Пакетное подписание доступно только для криптографического ПО ЗАО \"НТЦ Контакт\" и "
                                   "ЗАО \"Авест\""));
    // All items are decoded and checked before the first is signed, so one bad item means no
    // signature is produced at all.
    const std::vector<QByteArray> items = batchItems(AEncodedFilesList, ISStringInBASE64);
    if (avest) {
        const AvestLibrary &lib = *FAvestDLLHandle;
        describeContainerSigner(AContainerInfo, ACertificateInfo);
        // One login serves every item of the batch.
        AvestLogin login(lib, 1);
        QStringList signatures;
        for (size_t i = 0; i < items.size(); ++i) {
            std::function<void(AvCmHandle)> onAttributeCert;
            if (i == 0) // attribute certificates go with the first item only
                onAttributeCert = [&](AvCmHandle attributeCert) {
                    if (ACertificateInfo)
                        lib.mergeAttributeCertificate(attributeCert, *ACertificateInfo);
                };
            // Each signature is Base64-encoded and tagged with the container's provider type.
            signatures << batchEntry(AContainerInfo.ProviderType,
                                     QString::fromLatin1(lib.signMessage(login.handle(), items[i], onAttributeCert).toBase64()));
        }
        AEncodedSignaturesList = signatures.join(kBatchSeparator);
        return;
    }
    // Every item of the batch gets the same signing time.
    const QDateTime when = signingTimeOrNow(ASigningTime);
    QStringList signatures;
    for (size_t i = 0; i < items.size(); ++i) {
        TCertificateInfo info;
        // Each item is one request to the crypto service; a failure raises and discards the
        // signatures already made.
        const QByteArray signature = signByCryptoService(AContainerInfo, APassword, when, items[i], info);
        if (i == 0 && ACertificateInfo)
            ACertificateInfo->LoadFromCryptoService(info);
        signatures << batchEntry(kCryptoServiceProviderType, QString::fromLatin1(signature.toBase64()));
    }
    AEncodedSignaturesList = signatures.join(kBatchSeparator);
}

void TSimpleSignVerify::SignStringArrayByIDCRD(const QString &aEncodedFilesList, QString &aEncodedSignaturesList,
                                               bool ISStringInBASE64)
{
    aEncodedSignaturesList.clear();
    // An empty list is refused here, before anything is sent.
    if (aEncodedFilesList.isEmpty())
        throw Error(QStringLiteral("Не передан объект для подписания"));
    // Base64 items go to the card as the caller gave them; 8-bit texts are
    // encoded first.
    QStringList data;
    for (const QString &item : aEncodedFilesList.split(kBatchSeparator)) {
        if (item.isEmpty())
            throw Error(QStringLiteral("Нельзя подписывать пустые файлы"));
        // All items are checked and prepared before the first request goes to the reader service.
        data << (ISStringInBASE64 ? item : QString::fromLatin1(toAnsi(item).toBase64()));
    }
    QStringList signatures;
    for (const QString &item : data) {
        QString signature;
        // Each item is one reader-service request with the default cancel token; any failure
        // raises and discards the signatures already made.
        SignStringByIDCard(item, signature, IdCardReaderURL);
        // The card's signature text is stored as returned, without the Base64 step that the
        // container path applies.
        signatures << batchEntry(kIdCardProviderType, signature);
    }
    aEncodedSignaturesList = signatures.join(kBatchSeparator);
}

void TSimpleSignVerify::GenerateContactKeys(const TMemoryStream &ASubscriberInfo, TMemoryStream &ACertificateRequest,
                                            QString &ASignPublicKey, QString &ACrptPublicKey)
{
    QString error;
    // Failures come back as error text and are raised as Error.
    if (!CreateIAPByCS(CryptoServer, CryptoPort, CryptoSendTimeOut, CryptoReciveTimeOut, ASubscriberInfo,
                       ACertificateRequest, ASignPublicKey, ACrptPublicKey, error))
        throw Error(error);
}

void TSimpleSignVerify::AnsiStringToMemoryStream(const QString &InStr, TMemoryStream &OutStream)
{
    // The text is written at the stream's current position without clearing it, and the stream is
    // then rewound for reading.
    OutStream.Write(toAnsi(InStr));
    OutStream.Position = 0;
}

void TSimpleSignVerify::CheckIsCryptoServiceLive(bool &AIsCryptoSErviceLive, QString &ACheckMessage)
{
    TArrayCertificateInfo certificates;
    ACheckMessage.clear();
    // The service counts as live when a certificate-list request succeeds; otherwise ACheckMessage
    // holds that request's error text.
    AIsCryptoSErviceLive = GetCertificateListFromCS(CryptoServer, CryptoPort, CryptoSendTimeOut, CryptoReciveTimeOut,
                                                    certificates, ACheckMessage);
}

void TSimpleSignVerify::GetCertificateList(QStringList &slCertificateList)
{
    slCertificateList.clear();
    const KeyStore store = keyStore();
    for (const KeyStoreCertificate &c : crypto([&] { return store.Certificates(QStringLiteral("MY")); })) {
        TCertInfo info;
        try {
            info.LoadFromX509(c.Der);
        } catch (const Error &) {
        }
        // An unreadable certificate still adds an entry, so the list keeps one line per store
        // certificate, in store order.
        slCertificateList << simpleName(info);
    }
}

void TSimpleSignVerify::GetCertificateInfoFromStream(const TMemoryStream &msCertificate, TCertInfo &CertificateInfo)
{
    const auto *p = reinterpret_cast<const unsigned char *>(msCertificate.Data.constData());
    // d2i_X509 advances its pointer argument, hence the separate p. The parsed object serves only
    // as a check and is freed at once.
    X509 *x = d2i_X509(nullptr, &p, long(msCertificate.Data.size()));
    if (!x)
        throw ECryptoError(KeyStoreCode::CRYPT_E_BAD_ENCODE);
    X509_free(x);
    CertificateInfo.LoadFromX509(msCertificate.Data);
}

void TSimpleSignVerify::GetCertificateInfoFromFile(const QString &sCertFileName, TCertInfo &CertificateInfo)
{
    TMemoryStream stream;
    // Any failure to open or read the file is reported with this text.
    if (!LoadMemoryStreamFromFile(stream, sCertFileName))
        throw Error(QStringLiteral("Выполнение операции невозможно, т.к. файл %1 используется другим процессом.")
                        .arg(sCertFileName));
    GetCertificateInfoFromStream(stream, CertificateInfo);
}

bool TSimpleSignVerify::LoadMemoryStreamFromFile(TMemoryStream &PMStream, const QString &FileName)
{
    QFile f(FileName);
    // If opening fails, the stream is left untouched.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    PMStream.Clear();
    PMStream.Write(f.readAll());
    PMStream.Position = 0;
    // After a read error, the stream still holds what was read, but the result is false.
    return f.error() == QFileDevice::NoError;
}

void TSimpleSignVerify::ImportAvestAttrCertifite(const TMemoryStream &ACertificate)
{
    checkProviders();
    // checkProviders fills both values first, so this refusal reflects the enumerated providers.
    if (!FIsAvestExists || !FAvestDLLHandle)
        throw Error(QStringLiteral("Для импорта атрибутного сертификата необходимо установить криптопровайдер Avest CSP "
                                   "соответствующей версии."));
    const AvestLibrary &lib = *FAvestDLLHandle;
    AvestLogin login(lib, 4);
    lib.check(lib.api().AvCmImport(login.handle(), 9, ACertificate.Data.constData(),
                                   std::uint32_t(ACertificate.Data.size()), 0, 0, nullptr),
              "AvCmImport", login.handle());
}

bool TSimpleSignVerify::EncodeMIME(TMemoryStream &InStream, QString &Str64)
{
    // The whole buffer is encoded whatever the position was. The rewind is the only change to
    // InStream, and the result is always true.
    InStream.Position = 0;
    Str64 = QString::fromLatin1(InStream.Data.toBase64());
    return true;
}

bool TSimpleSignVerify::DecodeMIME(const QString &Str64, TMemoryStream &OutStream)
{
    // Invalid characters make decoding fail, which returns false and leaves OutStream untouched.
    const auto decoded = QByteArray::fromBase64Encoding(Str64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    // The decoded bytes are written at the current position, and the stream is then rewound.
    OutStream.Write(*decoded);
    OutStream.Position = 0;
    return true;
}

} // namespace tramelo
