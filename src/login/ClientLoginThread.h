#pragma once

#include "platform/HttpTransport.h"
#include "platform/Worker.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace tramelo {

// Callbacks every login worker runs on the user-interface thread while it
// waits: fetch the inputs, hand over the result, hand over the failure.
using TGetDataFromLoginComponent =
    std::function<void(QString &Login, QString &Password, QString &SoftwareID, QString &Version, QString &LoginURL,
                       QString &Proxy, QString &ProxyUserName, QString &ProxyPassword)>;
using TSendDataToLoginComponenent = std::function<void(const QString &SessionKey, int TraderID, int FirmID, int Role)>;
// ErrorObject is valid only during the call; ErrorCode is the HTTP status of a
// transport failure, else 0.
using TSendErrorToLoginComponent = std::function<void(const std::exception &ErrorObject, int ErrorCode)>;

struct PasswordLoginInputs {
    QString Login;
    QString Password; // as typed; hashed before it leaves the program
    QString SoftwareID;
    QString Version;
    QString LoginURL; // base address of the login service
    QString Proxy;
    QString ProxyUserName;
    QString ProxyPassword;
};

struct TAuthorizedUserData;

struct LoginResult {
    QString SessionKey;
    int TraderID = 0;
    int FirmID = 0;
    int Role = 0;
};

// The four values a login keeps from the service's answer (its code and
// warning are not read). Without a session key no later call could be made,
// so that answer raises.
LoginResult loginResultOf(const TAuthorizedUserData &answer);

// The text a failure is shown with.
QString errorText(const std::exception &error);

// To be called inside a catch block of a login attempt: raises the current
// failure as the login dialog shows it. A transport failure takes the login
// wording of its HTTP status, which goes to *errorCode; anything else passes
// unchanged with *errorCode 0. AbortError passes unchanged.
[[noreturn]] void raiseLoginFailure(int *errorCode);

// The password-login worker: one per click of the login button. It starts at
// once, fetches its inputs through getData, hashes the password, calls
// LoginByPassword and reports through onSuccess or onError; an abandoned
// worker reports nothing.
class TClienLoginThread {
public:
    static std::shared_ptr<Worker> Create(TGetDataFromLoginComponent getData, TSendDataToLoginComponenent onSuccess,
                                          TSendErrorToLoginComponent onError);

    // One password login on the calling thread (the worker's run, and the
    // diagnostics tool). Raises the failure as raiseLoginFailure() words it.
    static LoginResult Login(const PasswordLoginInputs &inputs, int *errorCode, const CancelToken &cancel = {});
};

} // namespace tramelo
