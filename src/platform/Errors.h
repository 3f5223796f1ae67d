#pragma once

#include <QString>
#include <stdexcept>

namespace tramelo {

// Base of every error the program raises on purpose. The message is the text a
// user may be shown, so it is kept as a QString; what() carries it in UTF-8.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A SOAP fault returned by a service; the fault string is the message.
class SoapFault : public Error {
public:
    SoapFault(const QString &faultCode, const QString &faultString,
              const QString &faultActor = {}, const QString &detail = {})
        : Error(faultString), m_code(faultCode), m_actor(faultActor), m_detail(detail) {}
    const QString &faultCode() const { return m_code; }
    const QString &faultActor() const { return m_actor; }
    // Text of the detail element (the exception class when the server names it).
    const QString &detail() const { return m_detail; }

private:
    QString m_code;
    QString m_actor;
    QString m_detail;
};

// A message that is not a well-formed SOAP envelope, or a value that cannot be
// read as the type asked for.
class SoapParseError : public Error {
public:
    using Error::Error;
};

// The HTTP exchange failed: no answer (status 0) or a status the SOAP layer
// cannot read a body from. The message is the transport's own text.
// requestSent() tells whether any of the request left this computer: when it
// did and no answer came, the server may have carried the call out; when it
// did not (no connection could be made), the server never saw it.
class TransportError : public Error {
public:
    TransportError(int status, const QString &message, bool requestSent = true)
        : Error(message), m_status(status), m_sent(requestSent) {}
    int status() const { return m_status; }
    bool requestSent() const { return m_sent; }

private:
    int m_status;
    bool m_sent;
};

// The caller abandoned the call; never reported to the user.
class AbortError : public Error {
public:
    AbortError() : Error(QStringLiteral("Operation aborted")) {}
};

// Misuse of a remote or in-memory dataset (unknown field, closed dataset ...).
class DataSetError : public Error {
public:
    using Error::Error;
};

} // namespace tramelo
