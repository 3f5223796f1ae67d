#include "signature/SimpleSignVerify.h"

#include "platform/AnsiCodePage.h"
#include "platform/Errors.h"
#include "signature/IDCardClient.h"

namespace tramelo {

void TSimpleSignVerify::GetContainerList(TContainerList &slContainerList, TSignContainerList signCont)
{
    Q_UNUSED(signCont); // the filters apply to key-store containers, which this build does not list
    slContainerList.clear();

    TArrayCertificateInfo certificates;
    QString error;
    if (!GetCertificateListFromCS(QString::fromLatin1(CryptoServer.toLatin1()), CryptoPort, CryptoSendTimeOut,
                                  CryptoReciveTimeOut, certificates, error))
        return; // a crypto service that does not answer only lacks its entries
    for (const auto &cert : certificates) {
        if (!cert)
            continue;
        auto info = std::make_unique<TContainerInfo>();
        info->ContainerName = cert->CertSubjectName();
        info->ProviderType = kCryptoServiceProviderType;
        info->ProviderName = kCryptoServiceProviderName;
        info->IsPasswordSet = true;
        info->FQCN = cert->IDCertificate;
        slContainerList.push_back({info->ContainerName, std::move(info)});
    }
}

void TSimpleSignVerify::SignByCont(const TContainerInfo &AContainerInfo, const QString &APassword,
                                   const TMemoryStream &ATextStream, TMemoryStream &ASignatureStream,
                                   TCertInfo *ACertificateInfo, const QDateTime &ASigningTime)
{
    if (ATextStream.Data.isEmpty())
        throw Error(QStringLiteral("Нельзя подписывать пустые файлы"));
    const QDateTime when = ASigningTime.isValid() ? ASigningTime : QDateTime::currentDateTime();
    if (AContainerInfo.ProviderType != kCryptoServiceProviderType)
        throw Error(QStringLiteral("Криптопровайдер \"%1\" не установлен").arg(AContainerInfo.ProviderName));
    TCertificateInfo info;
    TMemoryStream signature;
    QString error;
    if (!SignStreamByCS(CryptoServer, CryptoPort, CryptoSendTimeOut, CryptoReciveTimeOut, AContainerInfo.FQCN,
                        throughAnsi(APassword), when, ATextStream, signature, info, error))
        throw Error(error);
    ASignatureStream.Write(signature.Data);
    if (ACertificateInfo)
        ACertificateInfo->LoadFromCryptoService(info);
}

void TSimpleSignVerify::SignByIDCard(const TMemoryStream &ATextStream, const QDateTime &ASigningTime,
                                     QString &AEncodedSignature, int &AProviderType, const CancelToken &cancel)
{
    Q_UNUSED(ASigningTime); // the card stamps its own time
    if (ATextStream.Data.isEmpty())
        throw Error(QStringLiteral("Нельзя подписывать пустые файлы"));
    AProviderType = kIdCardProviderType;
    TMemoryStream content = ATextStream;
    QString data;
    EncodeMIME(content, data);
    SignStringByIDCard(data, AEncodedSignature, IdCardReaderURL, cancel);
}

namespace {

const QString kBatchSeparator = QStringLiteral("@!@!@!");

// The items' bytes, each checked not empty.
std::vector<QByteArray> batchItems(const QString &list, bool base64)
{
    if (list.isEmpty())
        throw Error(QStringLiteral("Не передан объект для подписания"));
    std::vector<QByteArray> items;
    for (const QString &item : list.split(kBatchSeparator)) {
        if (item.isEmpty())
            throw Error(QStringLiteral("Нельзя подписывать пустые файлы"));
        if (base64) {
            const auto decoded = QByteArray::fromBase64Encoding(item.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || decoded.decoded.isEmpty())
                throw Error(QStringLiteral("Нельзя подписывать пустые файлы"));
            items.push_back(decoded.decoded);
        } else {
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
    if (AContainerInfo.ProviderType != kCryptoServiceProviderType)
        throw Error(QStringLiteral("Пакетное подписание доступно только для криптографического ПО ЗАО \"НТЦ Контакт\" и "
                                   "ЗАО \"Авест\""));
    const std::vector<QByteArray> items = batchItems(AEncodedFilesList, ISStringInBASE64);
    const QDateTime when = ASigningTime.isValid() ? ASigningTime : QDateTime::currentDateTime();
    QStringList signatures;
    for (size_t i = 0; i < items.size(); ++i) {
        TMemoryStream content;
        content.Data = items[i];
        TMemoryStream signature;
        TCertificateInfo info;
        QString error;
        if (!SignStreamByCS(CryptoServer, CryptoPort, CryptoSendTimeOut, CryptoReciveTimeOut, AContainerInfo.FQCN,
                            throughAnsi(APassword), when, content, signature, info, error))
            throw Error(error);
        if (i == 0 && ACertificateInfo)
            ACertificateInfo->LoadFromCryptoService(info);
        signatures << QString::number(kCryptoServiceProviderType) + QStringLiteral("!!!")
                          + QString::fromLatin1(signature.Data.toBase64());
    }
    AEncodedSignaturesList = signatures.join(kBatchSeparator);
}

void TSimpleSignVerify::SignStringArrayByIDCRD(const QString &aEncodedFilesList, QString &aEncodedSignaturesList,
                                               bool ISStringInBASE64)
{
    aEncodedSignaturesList.clear();
    const std::vector<QByteArray> items = batchItems(aEncodedFilesList, ISStringInBASE64);
    QStringList signatures;
    for (const QByteArray &item : items) {
        QString signature;
        SignStringByIDCard(QString::fromLatin1(item.toBase64()), signature, IdCardReaderURL);
        signatures << QString::number(kIdCardProviderType) + QStringLiteral("!!!") + signature;
    }
    aEncodedSignaturesList = signatures.join(kBatchSeparator);
}

void TSimpleSignVerify::GenerateContactKeys(const TMemoryStream &ASubscriberInfo, TMemoryStream &ACertificateRequest,
                                            QString &ASignPublicKey, QString &ACrptPublicKey)
{
    QString error;
    if (!CreateIAPByCS(CryptoServer, CryptoPort, CryptoSendTimeOut, CryptoReciveTimeOut, ASubscriberInfo,
                       ACertificateRequest, ASignPublicKey, ACrptPublicKey, error))
        throw Error(error);
}

void TSimpleSignVerify::AnsiStringToMemoryStream(const QString &InStr, TMemoryStream &OutStream)
{
    OutStream.Write(toAnsi(InStr));
    OutStream.Position = 0;
}

void TSimpleSignVerify::CheckIsCryptoServiceLive(bool &AIsCryptoSErviceLive, QString &ACheckMessage)
{
    TArrayCertificateInfo certificates;
    ACheckMessage.clear();
    AIsCryptoSErviceLive = GetCertificateListFromCS(CryptoServer, CryptoPort, CryptoSendTimeOut, CryptoReciveTimeOut,
                                                    certificates, ACheckMessage);
}

bool TSimpleSignVerify::EncodeMIME(TMemoryStream &InStream, QString &Str64)
{
    InStream.Position = 0;
    Str64 = QString::fromLatin1(InStream.Data.toBase64());
    return true;
}

bool TSimpleSignVerify::DecodeMIME(const QString &Str64, TMemoryStream &OutStream)
{
    const auto decoded = QByteArray::fromBase64Encoding(Str64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    OutStream.Write(*decoded);
    OutStream.Position = 0;
    return true;
}

} // namespace tramelo
