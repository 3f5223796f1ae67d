#pragma once

#include "login/ClientLoginThread.h"

namespace tramelo {

class TContainerInfo;

// Inputs of the signature login: the chosen container (owned by the dialog,
// only read by the worker) and its password, then the six common values.
using TGetSignatureLoginData =
    std::function<void(const TContainerInfo *&ContainerInfo, QString &Password, QString &SoftwareID, QString &Version,
                       QString &LoginURL, QString &Proxy, QString &ProxyUserName, QString &ProxyPassword)>;
// Inputs of the ID-card login: the six common values.
using TGetIDCardLoginData = std::function<void(QString &SoftwareID, QString &Version, QString &LoginURL, QString &Proxy,
                                               QString &ProxyUserName, QString &ProxyPassword)>;

// Starts the workers of the two signature ways; installed by the signature
// subsystem. Without one the dialog reports kSignatureMeansMissing.
class LoginWorkerFactory {
public:
    virtual ~LoginWorkerFactory() = default;
    virtual std::shared_ptr<Worker> startSignatureLogin(TGetSignatureLoginData getData,
                                                        TSendDataToLoginComponenent onSuccess,
                                                        TSendErrorToLoginComponent onError) = 0;
    virtual std::shared_ptr<Worker> startIDCardLogin(TGetIDCardLoginData getData, TSendDataToLoginComponenent onSuccess,
                                                     TSendErrorToLoginComponent onError) = 0;
};

// Process-wide; nullptr = none.
void setLoginWorkerFactory(LoginWorkerFactory *factory);
LoginWorkerFactory *loginWorkerFactory();

extern const QString kSignatureMeansMissing;

} // namespace tramelo
