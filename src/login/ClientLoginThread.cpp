/*
 * Carries out a password login against the login service and wraps it in a background worker.
 * Login builds the service client with proxy and cancel token, sends the hashed password and turns
 * the answer into a LoginResult through loginResultOf. Every failure leaves through
 * raiseLoginFailure, which rewords transport failures and records their HTTP status. The worker
 * from Create fetches its inputs on the user-interface thread, logs in on its own thread, then
 * reports back on the user-interface thread.
 */
#include "login/ClientLoginThread.h"

#include "discovery/HttpErrorText.h"
#include "login/LoginFormats.h"
#include "login/LoginIntf.h"
#include "platform/Errors.h"

namespace tramelo {

LoginResult loginResultOf(const TAuthorizedUserData &answer)
{
    LoginResult result{answer.SessionKey, answer.IDTrader, answer.IDFirm, answer.IDRole};
    // An empty key raises Error here; inside Login it then passes raiseLoginFailure unchanged, so
    // the caller sees code 0.
    if (result.SessionKey.isEmpty())
        throw Error(QStringLiteral("Сервер входа не выдал ключ сессии"));
    return result;
}

QString errorText(const std::exception &error)
{
    // Error carries its own message text; any other exception falls back to what(), read as UTF-8.
    if (const auto *e = dynamic_cast<const Error *>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}

void raiseLoginFailure(int *errorCode)
{
    *errorCode = 0;
    try {
        // The bare rethrow raises the failure being handled. Only TransportError is caught;
        // everything else, AbortError included, leaves unchanged with *errorCode still 0. Example:
        // status 503 sets *errorCode to 503 and raises a new TransportError worded for a login.
        throw;
    } catch (const TransportError &e) {
        *errorCode = e.status();
        throw TransportError(e.status(), HttpErrorText(e.status(), e.message(), HttpErrorVariant::Login));
    }
}

LoginResult TClienLoginThread::Login(const PasswordLoginInputs &inputs, int *errorCode, const CancelToken &cancel)
{
    *errorCode = 0;
    try {
        ILogin service(inputs.LoginURL);
        service.client().setProxy(inputs.Proxy, inputs.ProxyUserName, inputs.ProxyPassword);
        service.client().setCancelToken(cancel);

        TAuthorisationData request;
        request.Login = inputs.Login;
        // Only the hash of the typed password goes into the request.
        request.Password = PasswordHash(inputs.Password);
        request.IDApplication = inputs.SoftwareID;
        request.ApplicationVersion = inputs.Version;
        TAuthorizedUserData answer;
        service.LoginByPassword(request, answer);
        return loginResultOf(answer);
    } catch (...) {
        raiseLoginFailure(errorCode);
    }
}

std::shared_ptr<Worker> TClienLoginThread::Create(TGetDataFromLoginComponent getData,
                                                  TSendDataToLoginComponenent onSuccess,
                                                  TSendErrorToLoginComponent onError)
{
    return Worker::start([getData = std::move(getData), onSuccess = std::move(onSuccess),
                          onError = std::move(onError)](Worker &worker) {
        // Declared outside the try so that the catch can still pass on the status Login wrote.
        int errorCode = 0;
        try {
            PasswordLoginInputs in;
            // When callOnUi returns false, the run ends with neither onSuccess nor onError called.
            if (!worker.callOnUi([&] {
                    getData(in.Login, in.Password, in.SoftwareID, in.Version, in.LoginURL, in.Proxy, in.ProxyUserName,
                            in.ProxyPassword);
                }))
                return;
            const LoginResult r = Login(in, &errorCode, worker.cancelToken());
            worker.callOnUi([&] { onSuccess(r.SessionKey, r.TraderID, r.FirmID, r.Role); });
        } catch (const AbortError &) {
            // Abandoned by the dialog: nothing to report.
        } catch (const std::exception &e) {
            // The exception is handed over by reference and lives only until this handler ends.
            worker.callOnUi([&] { onError(e, errorCode); });
        }
    });
}

} // namespace tramelo
