// Compressed replies; the output limit is kept small so that bombs end fast.
#include "FuzzSupport.h"
#include "platform/ZlibInflate.h"

using namespace tramelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        (void)inflateZlib(fuzz::bytes(data, size), 1 << 20);
    } catch (const Error &) {
    }
    return 0;
}
