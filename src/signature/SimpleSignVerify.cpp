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
