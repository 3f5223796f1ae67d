/*
 * Fetches the notice board's text over SOAP and runs that fetch on a worker thread. fetchNotices
 * points the client at the IZARNInfo endpoint and turns every failure except cancellation into
 * NoticeFetchError. TMessageBoardThread::start wraps that call in a Worker in three steps. First
 * it asks the UI thread for the request through getData. Then it fetches on the worker thread.
 * Finally it posts either the text or the error back to the UI thread.
 */
#include "notices/MessageBoardThread.h"

#include "discovery/HttpErrorText.h"
#include "notices/ZARNInfoIntf.h"
#include "platform/AnsiCodePage.h"

namespace tramelo {

QString fetchNotices(SoapClient &client, const NoticeRequest &request)
{
    IZARNInfo::configure(client, request.url);
    client.setProxy(request.proxy, request.proxyUserName, request.proxyPassword);
    QString response;
    bool ok = false;
    try {
        // TransportError and AbortError are caught ahead of the general Error, so transport
        // failures keep their HTTP status and cancellation passes through unchanged.
        ok = IZARNInfo(client).GetNotices(request.softwareId, response);
    } catch (const TransportError &e) {
        throw NoticeFetchError(HttpErrorText(e.status(), e.message(), HttpErrorVariant::Login), e.status());
    } catch (const AbortError &) {
        throw;
    } catch (const Error &e) {
        throw NoticeFetchError(e.message(), 0);
    }
    // A refusal by the service carries the response text as its reason, with code -1.
    // noticeErrorText shows it without a prefix.
    if (!ok)
        throw NoticeFetchError(response, -1);
    // Characters the 8-bit code page cannot hold come back as "?".
    return throughAnsi(response);
}

QString noticeErrorText(const QString &message, int code)
{
    // Example: message "Not Found" with code 404 gives "(404) Not Found". Codes 0 and -1 leave the
    // message as it is.
    return code > 0 ? QLatin1Char('(') + QString::number(code) + QStringLiteral(") ") + message : message;
}

std::shared_ptr<Worker> TMessageBoardThread::start(TGetDataFromComponent getData, TSendDataToComponenent sendData,
                                                   TSendErrorToComponent sendError)
{
    return Worker::start([getData = std::move(getData), sendData = std::move(sendData),
                          sendError = std::move(sendError)](Worker &worker) {
        NoticeRequest in;
        const auto report = [&](const Error &e, int code) { worker.callOnUi([&] { sendError(e, code); }); };
        try {
            // When callOnUi returns false the request is never filled. The worker then ends
            // without fetching and without reporting anything.
            if (!worker.callOnUi(
                    [&] { getData(in.softwareId, in.url, in.proxy, in.proxyUserName, in.proxyPassword); }))
                return;
            // The worker's own client, aborted when the worker is abandoned.
            SoapClient client;
            client.setCancelToken(worker.cancelToken());
            const QString response = fetchNotices(client, in);
            worker.callOnUi([&] { sendData(response); });
        } catch (const AbortError &) {
            // Abandoned: nobody waits for an answer.
        } catch (const NoticeFetchError &e) {
            report(e, e.code());
        } catch (const Error &e) {
            report(e, 0);
        } catch (const std::exception &e) {
            // Exceptions outside the library's Error hierarchy are wrapped, so sendError always
            // receives an Error, with code 0.
            report(Error(QString::fromUtf8(e.what())), 0);
        }
    });
}

} // namespace tramelo
