#pragma once

#include "exchange/Database.h"
#include "platform/Errors.h"
#include "platform/SoapCodec.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace httplib {
class Server;
}

namespace tramelo::exchange {

struct ServiceRequest {
    QString path;
    QString soapAction; // without the surrounding quotes
    QByteArray body;
    QString remoteAddress;
    // Set by the test control's "refuse" mode: the reason to refuse with.
    std::optional<QString> refusal;
};

struct ServiceReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/xml; charset=\"utf-8\"";
};

// A fault the service answers with: the message is the fault string shown by
// the client; detailClass names the exception class in the fault's detail.
class ServiceFault : public Error {
public:
    explicit ServiceFault(const QString &message, const QString &detailClass = {},
                          const QString &faultCode = QStringLiteral("SOAP-ENV:Server"))
        : Error(message), m_detail(detailClass), m_code(faultCode) {}
    const QString &detailClass() const { return m_detail; }
    const QString &faultCode() const { return m_code; }

private:
    QString m_detail;
    QString m_code;
};

// One service of the exchange, answering POSTs on its paths.
class SoapService {
public:
    virtual ~SoapService() = default;
    // Short name used by the test control ("Ivosk_Loader", "IRovianSrv" ...).
    virtual QString name() const = 0;
    virtual QStringList paths() const = 0;
    virtual ServiceReply handle(const ServiceRequest &request) = 0;
    // Replies above the server's threshold are zlib-compressed when true.
    virtual bool compressesReplies() const { return false; }
    // Several services may share a path (both channels of the bid-loading
    // service do); the server asks each in turn whether a request is its own.
    virtual bool accepts(const ServiceRequest &request) const { return true; }
};

// A SOAP RPC service: dispatches on the method element's name (letters' case
// ignored) to the registered handlers; a handler returns the reply's parts in
// order ("return" first for functions). Exceptions become faults.
class RpcService : public SoapService {
public:
    using Handler = std::function<std::vector<SoapParam>(const SoapMessage &request, const ServiceRequest &raw)>;

    RpcService(QString name, QString ns, QStringList paths);
    QString name() const override { return m_name; }
    QStringList paths() const override { return m_paths; }
    ServiceReply handle(const ServiceRequest &request) override;
    // Accepts requests whose SOAPAction (before "#") is the namespace or one of
    // the extra actions, and requests without SOAPAction.
    bool accepts(const ServiceRequest &request) const override;
    void addAcceptedAction(const QString &action) { m_actions.append(action); }

    const QString &interfaceNamespace() const { return m_ns; }
    SoapReplyStyle &replyStyle() { return m_style; }

protected:
    void on(const QString &method, Handler handler);
    // For operations that can refuse within their own protocol (a false result
    // with a reason): the handler sees the test control's refusal in
    // raw.refusal and answers with it. Other operations answer a refusal with
    // a fault carrying the reason.
    void onRefusable(const QString &method, Handler handler);

private:
    friend class ExchangeServer;
    QString m_name;
    QString m_ns;
    QStringList m_paths;
    QStringList m_actions;
    SoapReplyStyle m_style;
    QMap<QString, Handler> m_handlers; // key: lower-cased method name
    QStringList m_refusable;            // lower-cased method names
};

// Failure modes the test control can switch on for a service.
struct FaultPlan {
    // Reset: the request is read, not carried out, and the reply broken off.
    // CommitReset: the call is carried out, then the connection is closed
    // without a byte of reply. CommitStall: carried out, the reply held back
    // for stallMs.
    enum class Mode { None, Status, Refuse, Stall, Reset, CommitReset, CommitStall };
    Mode mode = Mode::None;
    int status = 503;     // Status mode
    int remaining = 1;    // requests still affected; -1 for all
    QString reason = QStringLiteral("Запрос отклонен сервером"); // Refuse mode
    int stallMs = 30000;  // Stall and CommitStall modes
    QString operation;    // only calls of this operation (letters' case ignored); empty: any
};

struct ServerOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8080; // 0 picks a free port
    // Replies of compressing services longer than this many bytes are sent as
    // zlib data; 0 compresses every reply, a negative value none.
    qint64 compressThreshold = 4096;
    // Enables POST /__test/fault (loopback peers only).
    bool testControl = false;
    // How far the signing time of a signature login (key-store and
    // crypto-service ways) may be from the login service's clock, in
    // seconds; 0 does not check.
    int signingTimeToleranceSec = 300;
};

class ExchangeServer {
public:
    ExchangeServer(Database &db, ServerOptions options);
    ~ExchangeServer();

    void addService(std::unique_ptr<SoapService> service);
    SoapService *service(const QString &name) const;

    // Binds the socket; returns false (with the reason) when it cannot.
    bool bind(QString *error);
    int port() const { return m_port; }
    const QString &host() const { return m_options.host; }
    const ServerOptions &options() const { return m_options; }
    // "http://HOST:PORT" as a client on this machine reaches the server (a
    // wildcard address becomes loopback).
    QString baseAddress() const;
    // Serves until stop(); call after bind().
    void run();
    void stop();

    // Test control, also reachable over HTTP when enabled.
    void setFault(const QString &service, const FaultPlan &plan);
    void clearFaults();
    // With the test control on, the last requests are kept so that tests can
    // check what the client sent (GET /__test/requests?service=NAME, JSON).
    struct RecordedRequest {
        QString service;
        QString path;
        QString soapAction;
        QByteArray body;
    };
    QList<RecordedRequest> recordedRequests(const QString &service = {}) const;

    Database &database() { return m_db; }

private:
    enum class Break { None, MidReply, Silently };
    ServiceReply dispatch(SoapService &service, const ServiceRequest &request, Break *breakConnection);
    std::optional<FaultPlan> takeFault(const QString &service, const QString &operation);
    // Waits, in short steps so that stopping the server is not held up.
    void holdFor(int ms) const;

    Database &m_db;
    ServerOptions m_options;
    std::unique_ptr<httplib::Server> m_http;
    std::vector<std::unique_ptr<SoapService>> m_services;
    int m_port = 0;
    std::intptr_t m_listenSocket = -1; // set by the library's socket hook
    void widenBacklog();
    mutable std::mutex m_faultMutex;
    QMap<QString, FaultPlan> m_faults; // key: lower-cased service name
    QList<RecordedRequest> m_recorded;
    std::atomic_bool m_stopping{false};
};

} // namespace tramelo::exchange
