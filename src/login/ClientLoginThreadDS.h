#pragma once

#include "login/ClientLoginThread.h"
#include "login/LoginWorkerFactory.h"

namespace tramelo {

class ILogin;
class TContainerInfo;
class TSimpleSignVerify;

// Steps both signature workers share: the server's clock as the signing time,
// and the login with "type!!!signature" over the one-time key.
QDateTime serverSigningTime(ILogin &service);
LoginResult loginBySignedKey(ILogin &service, const QString &tempKey, int providerType, const QString &signature,
                             const QString &softwareID, const QString &version);

struct SignatureLoginInputs {
    const TContainerInfo *ContainerInfo = nullptr; // owned by the caller
    QString Password;
    QString SoftwareID;
    QString Version;
    QString LoginURL;
    QString Proxy;
    QString ProxyUserName;
    QString ProxyPassword;
};

// The signature-login worker: fetches a one-time key and the server's time,
// signs the key with the chosen container and logs in with
// "type!!!Base64(signature)".
class TClienLoginThreadDS {
public:
    // cryptoPort: the crypto service's port on loopback (49018 in the
    // program; tests and the demo may choose another).
    static std::shared_ptr<Worker> Create(TGetSignatureLoginData getData, TSendDataToLoginComponenent onSuccess,
                                          TSendErrorToLoginComponent onError, int cryptoPort = 49018);

    // One login on the calling thread, signing with signer (its crypto-service
    // settings are used as they are). Raises as raiseLoginFailure() words it.
    static LoginResult Login(const SignatureLoginInputs &inputs, TSimpleSignVerify &signer, int *errorCode,
                             const CancelToken &cancel = {});
};

// Starts the signature worker with a signer that reaches the crypto service on
// loopback port 49018, and the ID-card worker with the reader service at
// loopback port 8084.
class SignatureLoginWorkerFactory : public LoginWorkerFactory {
public:
    int CryptoPort = 49018;
    QString IdCardReaderURL = QStringLiteral("http://127.0.0.1:8084/sign_kta_cms");
    std::shared_ptr<Worker> startSignatureLogin(TGetSignatureLoginData getData, TSendDataToLoginComponenent onSuccess,
                                                TSendErrorToLoginComponent onError) override;
    std::shared_ptr<Worker> startIDCardLogin(TGetIDCardLoginData getData, TSendDataToLoginComponenent onSuccess,
                                             TSendErrorToLoginComponent onError) override;
};

} // namespace tramelo
