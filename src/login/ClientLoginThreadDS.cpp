/*
 * Logs in by digital signature. The worker asks the service for a one-time key and the server's
 * time, signs the key's ANSI bytes with a key container through TSimpleSignVerify, encodes the
 * signature as MIME text and sends it with the container's provider type. serverSigningTime and
 * loginBySignedKey are shared with the ID-card login. Create copies the chosen container while the
 * user-interface thread waits, so the worker signs with its own copy. SignatureLoginWorkerFactory
 * starts either worker with its configured crypto port or reader address.
 */
#include "login/ClientLoginThreadDS.h"

#include "login/ClientLoginThreadIDCard.h"
#include "login/LoginClasses.h"
#include "login/LoginFormats.h"
#include "login/LoginIntf.h"
#include "platform/AnsiCodePage.h"
#include "platform/DateTimeFields.h"
#include "platform/Errors.h"
#include "signature/SimpleSignVerify.h"

#include <optional>

namespace tramelo {

QDateTime serverSigningTime(ILogin &service)
{
    // The server's wall clock as it gives it: no zone of ours is involved.
    return daysToDateTime(service.GetServerDateTime());
}

LoginResult loginBySignedKey(ILogin &service, const QString &tempKey, int providerType, const QString &signature,
                             const QString &softwareID, const QString &version)
{
    TAuthorisationDataEDS request;
    request.TempKey = tempKey;
    // SignedTempKey joins provider type and signature into the one text the service checks against
    // TempKey.
    request.TempKeySignature = SignedTempKey(providerType, signature);
    request.IDApplication = softwareID;
    request.ApplicationVersion = version;
    TAuthorizedUserData answer;
    TSignerCertificateData signerData;
    service.LoginByElectronicSignature(request, answer, signerData);
    // Only the answer feeds the result, and loginResultOf raises when it holds no session key.
    return loginResultOf(answer);
}

LoginResult TClienLoginThreadDS::Login(const SignatureLoginInputs &inputs, TSimpleSignVerify &signer, int *errorCode,
                                       const CancelToken &cancel)
{
    *errorCode = 0;
    try {
        // Checked inside the try, so a missing container leaves through raiseLoginFailure
        // unchanged, with *errorCode 0.
        if (!inputs.ContainerInfo)
            throw Error(QStringLiteral("Не выбран контейнер ключа"));
        ILogin service(inputs.LoginURL);
        service.client().setProxy(inputs.Proxy, inputs.ProxyUserName, inputs.ProxyPassword);
        service.client().setCancelToken(cancel);

        QString tempKey;
        // The key must come first: it is both the text that is signed and the TempKey sent back.
        service.GetTempKey(tempKey);
        // The signature carries the server's time, not the local clock.
        const QDateTime signingTime = serverSigningTime(service);

        TMemoryStream text;
        // The signature covers the key's ANSI code-page bytes, not its UTF-16 text.
        text.Data = toAnsi(tempKey);
        TMemoryStream signature;
        TCertInfo certificate;
        // The signing time passed here is the server's; certificate receives the signer's details,
        // which the login does not send.
        signer.SignByCont(*inputs.ContainerInfo, inputs.Password, text, signature, &certificate, signingTime);
        QString encoded;
        // Turns the binary signature into text the request can carry.
        TSimpleSignVerify::EncodeMIME(signature, encoded);

        return loginBySignedKey(service, tempKey, inputs.ContainerInfo->ProviderType, encoded, inputs.SoftwareID,
                                inputs.Version);
    } catch (...) {
        raiseLoginFailure(errorCode);
    }
}

std::shared_ptr<Worker> TClienLoginThreadDS::Create(TGetSignatureLoginData getData,
                                                    TSendDataToLoginComponenent onSuccess,
                                                    TSendErrorToLoginComponent onError, int cryptoPort)
{
    return Worker::start([getData = std::move(getData), onSuccess = std::move(onSuccess), onError = std::move(onError),
                          cryptoPort](Worker &worker) {
        int errorCode = 0;
        try {
            SignatureLoginInputs in;
            // The dialog's container object is the dialog's to change or free
            // once this call returns: the copy is taken while it waits.
            std::optional<TContainerInfo> container;
            // getData and the copy both run inside the user-interface call, before the dialog is
            // free to change or release its container.
            if (!worker.callOnUi([&] {
                    getData(in.ContainerInfo, in.Password, in.SoftwareID, in.Version, in.LoginURL, in.Proxy,
                            in.ProxyUserName, in.ProxyPassword);
                    if (in.ContainerInfo)
                        container = *in.ContainerInfo;
                }))
                return;
            // A null container from the dialog is raised here, outside Login, so onError receives
            // it with code 0.
            if (!container)
                throw Error(QStringLiteral("Не выбран контейнер ключа"));
            // Re-points the inputs at the worker's own copy, which lives until the run ends.
            in.ContainerInfo = &*container;
            TSimpleSignVerify signer; // loopback, 300/600 s
            // Each run builds its own signer and takes only the port from the caller.
            signer.CryptoPort = cryptoPort;
            const LoginResult r = Login(in, signer, &errorCode, worker.cancelToken());
            worker.callOnUi([&] { onSuccess(r.SessionKey, r.TraderID, r.FirmID, r.Role); });
        } catch (const AbortError &) {
            // Abandoned by the dialog: nothing to report.
        } catch (const std::exception &e) {
            worker.callOnUi([&] { onError(e, errorCode); });
        }
    });
}

std::shared_ptr<Worker> SignatureLoginWorkerFactory::startSignatureLogin(TGetSignatureLoginData getData,
                                                                         TSendDataToLoginComponenent onSuccess,
                                                                         TSendErrorToLoginComponent onError)
{
    // CryptoPort is read at each start, so a change affects only workers started afterwards.
    return TClienLoginThreadDS::Create(std::move(getData), std::move(onSuccess), std::move(onError), CryptoPort);
}

std::shared_ptr<Worker> SignatureLoginWorkerFactory::startIDCardLogin(TGetIDCardLoginData getData,
                                                                      TSendDataToLoginComponenent onSuccess,
                                                                      TSendErrorToLoginComponent onError)
{
    // IdCardReaderURL is read at each start, so a change affects only workers started afterwards.
    return TClienLoginThreadIDCard::Create(std::move(getData), std::move(onSuccess), std::move(onError),
                                           IdCardReaderURL);
}

} // namespace tramelo
