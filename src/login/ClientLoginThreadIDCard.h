#pragma once

#include "login/ClientLoginThread.h"
#include "login/LoginWorkerFactory.h"

namespace tramelo {

class TSimpleSignVerify;

// The reader service the ID-card login signs through.
inline const QString kIdCardReaderURL = QStringLiteral("http://127.0.0.1:8084/sign_kta_cms");

struct IDCardLoginInputs {
    QString SoftwareID;
    QString Version;
    QString LoginURL;
    QString Proxy;
    QString ProxyUserName;
    QString ProxyPassword;
};

// The ID-card login worker: signs the one-time key through the ID-card reader
// service and logs in with "424!!!signature".
class TClienLoginThreadIDCard {
public:
    static std::shared_ptr<Worker> Create(TGetIDCardLoginData getData, TSendDataToLoginComponenent onSuccess,
                                          TSendErrorToLoginComponent onError,
                                          const QString &idCardReaderUrl = kIdCardReaderURL);

    // One login on the calling thread with signer's IdCardReaderURL. Raises
    // as raiseLoginFailure() words it.
    static LoginResult Login(const IDCardLoginInputs &inputs, TSimpleSignVerify &signer, int *errorCode,
                             const CancelToken &cancel = {});
};

} // namespace tramelo
