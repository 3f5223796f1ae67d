#pragma once

#include "platform/Errors.h"
#include "platform/SoapClient.h"
#include "platform/Worker.h"

#include <QString>

#include <functional>
#include <memory>

namespace tramelo {

struct NoticeRequest {
    QString softwareId;
    QString url; // base address of the notice board
    QString proxy;
    QString proxyUserName;
    QString proxyPassword;
};

// A failed fetch: code -1 when the service refused (the message is its
// reason), the HTTP status of a transport failure (0 when no answer came), 0
// for any other failure.
class NoticeFetchError : public Error {
public:
    NoticeFetchError(const QString &message, int code) : Error(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// Calls GetNotices on the calling thread through client, whose endpoint and
// proxy are set from the request, and returns the notices text as it reaches
// the component: through the 8-bit code page. Failures are raised as
// NoticeFetchError (transport failures worded by their HTTP status);
// cancellation raises AbortError.
QString fetchNotices(SoapClient &client, const NoticeRequest &request);

// The text a failure is shown with: "(code) " before the message when the
// code is positive.
QString noticeErrorText(const QString &message, int code);

// The worker of the notice board: one per fetch, callbacks on the
// user-interface thread.
class TMessageBoardThread {
public:
    using TGetDataFromComponent = std::function<void(QString &SoftwareID, QString &URL, QString &Proxy,
                                                     QString &ProxyUserName, QString &ProxyPassword)>;
    using TSendDataToComponenent = std::function<void(const QString &Response)>;
    // Not called for a cancelled fetch.
    using TSendErrorToComponent = std::function<void(const Error &ErrorObject, int ErrorCode)>;

    // Must be called on the user-interface thread; the caller keeps the
    // worker only to abandon it.
    static std::shared_ptr<Worker> start(TGetDataFromComponent getData, TSendDataToComponenent sendData,
                                         TSendErrorToComponent sendError);
};

} // namespace tramelo
