#pragma once

#include "platform/Errors.h"
#include "platform/SoapClient.h"
#include "platform/Worker.h"

#include <QString>

#include <functional>
#include <memory>

namespace tramelo {

// What the version check is asked with.
struct UpdateCheckInputs {
    QString softwareId;
    QString version;
    QString url; // base address of the update service
    QString proxy;
    QString proxyUserName;
    QString proxyPassword;
};

// The service's answer as the component reads it: code 2, outdated (the text
// is the current version); 1, the check failed (the text is shown); anything
// else, accepted.
struct UpdateCheckAnswer {
    QString errMsg;
    int errCode = 0;
};

// Calls CheckVersionNew on the calling thread through client, whose endpoint
// and proxy are set from the inputs. A transport failure is raised as Error
// with the update wording of its HTTP status; faults and other failures are
// raised unchanged; cancellation raises AbortError.
UpdateCheckAnswer checkVersionNew(SoapClient &client, const UpdateCheckInputs &inputs);

// The worker of the version check: one per check, callbacks on the
// user-interface thread.
class TUpdateThread {
public:
    using TGetDataFromForm = std::function<void(QString &SoftwareID, QString &Version, QString &URL, QString &Proxy,
                                                QString &ProxyUserName, QString &ProxyPassword)>;
    using TSendDataToForm = std::function<void(const QString &ErrMsg, int ErrCode)>;
    // Not called for a cancelled check.
    using TSendErrorToForm = std::function<void(const Error &ErrorObject)>;

    // Must be called on the user-interface thread; the caller keeps the
    // worker only to abandon it.
    static std::shared_ptr<Worker> start(TGetDataFromForm getData, TSendDataToForm sendData,
                                         TSendErrorToForm sendError);
};

} // namespace tramelo
