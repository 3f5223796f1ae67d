/*
 * Runs the version check off the user-interface thread. checkVersionNew points the given client at
 * the service and proxy, calls CheckVersionNew and turns transport failures into Error. start
 * wraps that in a Worker that fetches the inputs on the UI thread, runs the call with its own
 * cancellable client, and hands back either the answer or the error on the UI thread.
 */
#include "update/UpdateThread.h"

#include "discovery/HttpErrorText.h"
#include "update/UpdateSrvIntf.h"

namespace tramelo {

UpdateCheckAnswer checkVersionNew(SoapClient &client, const UpdateCheckInputs &inputs)
{
    IUpdateSrv::configure(client, inputs.url);
    client.setProxy(inputs.proxy, inputs.proxyUserName, inputs.proxyPassword);
    UpdateCheckAnswer answer;
    try {
        // The integer result is dropped; only the var pair written into answer is reported.
        IUpdateSrv(client).CheckVersionNew(inputs.softwareId, inputs.version, answer.errMsg, answer.errCode);
    } catch (const TransportError &e) {
        throw Error(HttpErrorText(e.status(), e.message(), HttpErrorVariant::Update));
    }
    return answer;
}

std::shared_ptr<Worker> TUpdateThread::start(TGetDataFromForm getData, TSendDataToForm sendData,
                                             TSendErrorToForm sendError)
{
    return Worker::start([getData = std::move(getData), sendData = std::move(sendData),
                          sendError = std::move(sendError)](Worker &worker) {
        UpdateCheckInputs in;
        const auto report = [&](const Error &e) { worker.callOnUi([&] { sendError(e); }); };
        try {
            // When callOnUi reports false here, the worker ends without calling any callback.
            if (!worker.callOnUi([&] {
                    getData(in.softwareId, in.version, in.url, in.proxy, in.proxyUserName, in.proxyPassword);
                }))
                return;
            // The worker's own client, aborted when the worker is abandoned.
            SoapClient client;
            client.setCancelToken(worker.cancelToken());
            const UpdateCheckAnswer answer = checkVersionNew(client, in);
            worker.callOnUi([&] { sendData(answer.errMsg, answer.errCode); });
        } catch (const AbortError &) {
            // Abandoned: nobody waits for an answer.
        } catch (const Error &e) {
            // A cancelled check lands in the AbortError handler above and reaches neither sendData
            // nor sendError.
            report(e);
        } catch (const std::exception &e) {
            report(Error(QString::fromUtf8(e.what())));
        }
    });
}

} // namespace tramelo
