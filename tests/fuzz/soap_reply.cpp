// SOAP replies as the client reads them: parse, then touch every value so
// that the lazily read parts are decoded too.
#include "FuzzSupport.h"
#include "platform/SoapCodec.h"

using namespace tramelo;

namespace {

void walk(const SoapValue &v, int depth)
{
    if (depth > 64)
        return;
    (void)v.lexical();
    (void)v.toString();
    (void)v.toBytes();
    (void)v.toStringList();
    for (const SoapMember &m : v.members())
        walk(m.value, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const SoapMessage message = SoapCodec::read(fuzz::bytes(data, size));
        for (const SoapParam &p : message.parts)
            walk(p.value, 0);
        if (const SoapValue *r = message.result())
            (void)r->toInt();
    } catch (const Error &) {
    }
    return 0;
}
