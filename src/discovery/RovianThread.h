#pragma once

#include "discovery/RovianIntf.h"
#include "platform/Errors.h"
#include "platform/Worker.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tramelo {

// Callbacks through which a discovery worker reaches its window; each runs on
// the user-interface thread while the worker waits.
// Fetch the inputs of the attempt; ARovianURL holds one address per line.
using TGetDataFromPLComponent = std::function<void(QString &ARovianURL, QString &AProxy, QString &AProxyUserName,
                                                   QString &AProxyPassword, QString &SoftwareID, QString &MenuID)>;
// Hand over the service's answer.
using TSendDataToPLComponent = std::function<void(const QString &MenuList, const QString &PathList)>;
// Hand over the failure: 0 none set, a positive HTTP status, -1 refused.
using TSendErrorToPLComponent = std::function<void(const Error &ErrorObject, int ErrorCode)>;

// The worker's own SOAP client, set up for the discovery interface.
struct TdmRovianThread {
    TdmRovianThread();
    SoapClient HTTPRIO;
};

// One discovery attempt over a list of addresses. Run() is the whole attempt,
// synchronous and without callbacks, so that the diagnostics tool takes the
// same path as the worker that start() runs for the connection dialog.
class TRovianThread {
public:
    enum class Outcome { Succeeded, Failed, Aborted };

    TRovianThread() = default;

    // Inputs.
    QStringList RovianURL;
    QString Proxy;
    QString ProxyUserName;
    QString ProxyPassword;
    QString SoftwareID;
    QString MenuID;
    // Answer.
    QString Menu;
    QString Paths;
    QString ErrorMsg;
    // Last code set during the run: 0, an HTTP status, or -1 after a refusal.
    int ErrorCode = 0;
    // The failure the run ended with (Outcome::Failed).
    std::shared_ptr<Error> FailedWith;

    TdmRovianThread dmRovianThread;

    // Tries the addresses in order (blanks skipped) until one answers; the
    // failure of the last non-blank address is the run's failure, earlier ones
    // are dropped. A cancelled transfer ends the run as Aborted.
    Outcome Run(const CancelToken &cancel = {});

    // Starts one attempt on a worker thread of its own: the inputs come from
    // getData, then either sendData or sendError is called, or nothing when
    // the worker was abandoned or aborted. The window keeps the worker to
    // abandon it.
    static std::shared_ptr<Worker> start(TGetDataFromPLComponent getData, TSendDataToPLComponent sendData,
                                         TSendErrorToPLComponent sendError);

    // Endpoint of a discovery address.
    static QString endpointFor(const QString &address);
};

} // namespace tramelo
