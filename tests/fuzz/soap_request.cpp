// SOAP requests as the local exchange reads them: parse, write the parts back
// as a reply and a request, and read those again.
#include "FuzzSupport.h"
#include "platform/SoapCodec.h"

using namespace tramelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const SoapMessage message = SoapCodec::read(fuzz::bytes(data, size));
        const QByteArray reply = SoapCodec::writeResponse(message.methodNamespace, message.methodName, message.parts);
        (void)SoapCodec::read(reply);
        const QByteArray request = SoapCodec::writeRequest(message.methodNamespace, message.methodName, message.parts);
        (void)SoapCodec::read(request);
    } catch (const Error &) {
    }
    return 0;
}
