#pragma once

#include "platform/SoapValue.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tramelo {

namespace soapns {
inline constexpr const char *Envelope = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char *Encoding = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char *Xsd = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char *Xsi = "http://www.w3.org/2001/XMLSchema-instance";
// Namespace of string arrays and of the remote-dataset interface.
inline constexpr const char *Types = "http://www.borland.com/namespaces/Types";
} // namespace soapns

// A parsed RPC message: the method (request) or method-response element and its
// parts in document order, with every href resolved.
struct SoapMessage {
    QString methodNamespace;
    QString methodName; // local name, e.g. "GetNsiData1Response"
    std::vector<SoapParam> parts;

    // Part by name, letters' case ignored; nullptr when absent.
    const SoapValue *part(QStringView name) const;
    // Function result: the single part when there is exactly one, otherwise the
    // part named "Result" or "Return" in any case; nullptr when there is none.
    const SoapValue *result() const;
};

// How a reply is laid out. The defaults are what the exchange's servers write;
// the other switches exist so that tests can produce the variants seen in the
// wild from one writer.
struct SoapReplyStyle {
    bool xmlDeclaration = true;
    // Older servers write the Body's encoding attribute in the encoding
    // namespace and the envelope namespace as its value.
    bool swappedEncodingAttribute = false;
    // Older servers put multi-referenced nodes inside the method element.
    bool referencesInsideMethod = false;
    // Write arrays as multi-referenced nodes too.
    bool multiRefArrays = false;
};

// SOAP 1.1 RPC codec with section-5 encoding, symmetric for client and server.
namespace SoapCodec {

// Request: <NS1:method xmlns:NS1="ns"> with the parameters in order.
QByteArray writeRequest(const QString &ns, const QString &method, const std::vector<SoapParam> &params);

// Reply: <NS1:methodResponse> holding the given parts in order ("return" first
// for functions, then var/out parameters).
QByteArray writeResponse(const QString &ns, const QString &method, const std::vector<SoapParam> &parts,
                         const SoapReplyStyle &style = {});

// Fault envelope; detailClass, when given, names the exception class.
QByteArray writeFault(const QString &faultCode, const QString &faultString, const QString &detailClass = {},
                      const SoapReplyStyle &style = {});

// Parses a request or a reply. A fault raises SoapFault; anything that is not
// a well-formed SOAP envelope raises SoapParseError. The text is parsed in
// place: given an rvalue nobody else shares, the buffer is taken over and no
// copy is made; the values read keep it alive while they are views into it.
SoapMessage read(const QByteArray &xml);
SoapMessage read(QByteArray &&xml);

} // namespace SoapCodec

} // namespace tramelo
