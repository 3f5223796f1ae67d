/*
 * Runs one discovery attempt. Run walks the address list with a configured SOAP client and records
 * the answer or the last failure in the object's fields. start wraps Run in a worker thread that
 * fetches its inputs from the window and hands back the outcome through callbacks run on the
 * user-interface thread. The object is built and used on the worker thread; the window sees its
 * fields only inside those callbacks.
 */
#include "discovery/RovianThread.h"

#include "discovery/HttpErrorText.h"
#include "discovery/Rovian.h"

namespace tramelo {

TdmRovianThread::TdmRovianThread()
{
    // Each instance configures its own client, so every TRovianThread carries a ready client.
    IRovianSrv::configure(HTTPRIO);
}

QString TRovianThread::endpointFor(const QString &address)
{
    // Example: "  X  " becomes "X/soap/IRovianSrv"; only the surrounding whitespace is removed.
    return address.trimmed() + IRovianSrv::kEndpointPath;
}

TRovianThread::Outcome TRovianThread::Run(const CancelToken &cancel)
{
    // Cleared so that a reused object reports no stale failure; ErrorCode is not reset here.
    FailedWith.reset();
    SoapClient &rio = dmRovianThread.HTTPRIO;
    rio.setProxy(Proxy, ProxyUserName, ProxyPassword);
    rio.setCancelToken(cancel);

    // The last non-blank index decides which address's failure gets reported.
    int last = -1;
    for (int i = 0; i < RovianURL.size(); ++i) {
        if (!RovianURL.at(i).trimmed().isEmpty())
            last = i;
    }
    if (last < 0) {
        // Nothing to try would leave the window waiting for an answer that
        // never comes.
        FailedWith = std::make_shared<Error>(QStringLiteral("Не указан ни один адрес службы подключения"));
        return Outcome::Failed;
    }

    for (int i = 0; i <= last; ++i) {
        const QString address = RovianURL.at(i);
        if (address.trimmed().isEmpty())
            continue;
        rio.setUrl(endpointFor(address));
        // Cleared for each address, so an earlier failed address leaves nothing in the answer.
        ErrorMsg.clear();
        Paths.clear();
        Menu.clear();
        const bool isLast = i == last;
        try {
            IRovianSrv srv(rio);
            if (srv.GetDllPathAndMenu(SoftwareID, MenuID, Menu, Paths, ErrorMsg))
                return Outcome::Succeeded;
            // A refusal is rethrown as a plain Error so that it follows the same last-address rule
            // as other failures.
            ErrorCode = -1;
            throw Error(ErrorMsg);
        } catch (const AbortError &) {
            return Outcome::Aborted;
        } catch (const TransportError &e) {
            // Set for every transport failure, not only the last, while a SoapFault leaves it
            // unchanged. Example: address A answers 503 and B refuses; ErrorCode ends at -1 and
            // the reported failure is B's.
            ErrorCode = e.status();
            if (isLast) {
                FailedWith = std::make_shared<TransportError>(
                    e.status(), HttpErrorText(e.status(), e.message(), HttpErrorVariant::Discovery));
                return Outcome::Failed;
            }
        } catch (const SoapFault &e) {
            if (isLast) {
                FailedWith = std::make_shared<SoapFault>(e);
                return Outcome::Failed;
            }
        } catch (const Error &e) {
            if (isLast) {
                FailedWith = std::make_shared<Error>(e);
                return Outcome::Failed;
            }
        } catch (const std::exception &e) {
            if (isLast) {
                FailedWith = std::make_shared<Error>(QString::fromUtf8(e.what()));
                return Outcome::Failed;
            }
        }
    }
    return Outcome::Failed; // not reached: the last address returns above
}

std::shared_ptr<Worker> TRovianThread::start(TGetDataFromPLComponent getData, TSendDataToPLComponent sendData,
                                             TSendErrorToPLComponent sendError)
{
    return Worker::start([getData = std::move(getData), sendData = std::move(sendData),
                          sendError = std::move(sendError)](Worker &worker) {
        // The worker's state and its SOAP client live on this thread only.
        TRovianThread run;
        QString urlText;
        // If the inputs could not be fetched on the UI thread, the worker ends without sending
        // anything.
        if (!worker.callOnUi([&] {
                getData(urlText, run.Proxy, run.ProxyUserName, run.ProxyPassword, run.SoftwareID, run.MenuID);
            }))
            return;
        run.RovianURL = textToLines(urlText);
        // An aborted run reports nothing through either callback.
        switch (run.Run(worker.cancelToken())) {
        case Outcome::Succeeded:
            worker.callOnUi([&] { sendData(run.Menu, run.Paths); });
            break;
        case Outcome::Failed: // ReportFailure
            worker.callOnUi([&] { sendError(*run.FailedWith, run.ErrorCode); });
            break;
        case Outcome::Aborted:
            break;
        }
    });
}

} // namespace tramelo
