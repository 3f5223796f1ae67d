/*
 * Logs in through an ID-card reader service. Like the container login, it fetches a one-time key
 * and the server's time. Then SignByIDCard has the reader sign the key's ANSI bytes and gives back
 * both the signature text and the provider type, which loginBySignedKey sends with the key. The
 * worker from Create fetches its service and proxy settings on the user-interface thread, sets the
 * reader address on a fresh signer, logs in on its own thread and reports back on the
 * user-interface thread.
 */
#include "login/ClientLoginThreadIDCard.h"

#include "login/ClientLoginThreadDS.h"
#include "login/LoginClasses.h"
#include "login/LoginIntf.h"
#include "platform/AnsiCodePage.h"
#include "platform/Errors.h"
#include "signature/SimpleSignVerify.h"

namespace tramelo {

LoginResult TClienLoginThreadIDCard::Login(const IDCardLoginInputs &inputs, TSimpleSignVerify &signer, int *errorCode,
                                           const CancelToken &cancel)
{
    *errorCode = 0;
    try {
        ILogin service(inputs.LoginURL);
        service.client().setProxy(inputs.Proxy, inputs.ProxyUserName, inputs.ProxyPassword);
        service.client().setCancelToken(cancel);

        QString tempKey;
        service.GetTempKey(tempKey);
        // Fetched after the key, as in the container login, so that both steps use the same
        // service connection.
        const QDateTime signingTime = serverSigningTime(service);

        TMemoryStream text;
        text.Data = toAnsi(tempKey);
        QString signature;
        // Stays 0 unless SignByIDCard sets it; the value sent is the one the signer returns.
        int providerType = 0;
        // The worker's cancel token goes to the signer as well as to the service client.
        signer.SignByIDCard(text, signingTime, signature, providerType, cancel);

        // The signature text is sent as returned, without the MIME encoding step the container
        // login uses.
        return loginBySignedKey(service, tempKey, providerType, signature, inputs.SoftwareID, inputs.Version);
    } catch (...) {
        raiseLoginFailure(errorCode);
    }
}

std::shared_ptr<Worker> TClienLoginThreadIDCard::Create(TGetIDCardLoginData getData,
                                                        TSendDataToLoginComponenent onSuccess,
                                                        TSendErrorToLoginComponent onError,
                                                        const QString &idCardReaderUrl)
{
    return Worker::start([getData = std::move(getData), onSuccess = std::move(onSuccess), onError = std::move(onError),
                          idCardReaderUrl](Worker &worker) {
        int errorCode = 0;
        try {
            IDCardLoginInputs in;
            // The dialog supplies no container or password here, only service and proxy settings.
            if (!worker.callOnUi([&] {
                    getData(in.SoftwareID, in.Version, in.LoginURL, in.Proxy, in.ProxyUserName, in.ProxyPassword);
                }))
                return;
            TSimpleSignVerify signer;
            signer.IdCardReaderURL = idCardReaderUrl;
            const LoginResult r = Login(in, signer, &errorCode, worker.cancelToken());
            worker.callOnUi([&] { onSuccess(r.SessionKey, r.TraderID, r.FirmID, r.Role); });
        } catch (const AbortError &) {
            // Abandoned by the dialog: nothing to report.
        } catch (const std::exception &e) {
            worker.callOnUi([&] { onError(e, errorCode); });
        }
    });
}

} // namespace tramelo
