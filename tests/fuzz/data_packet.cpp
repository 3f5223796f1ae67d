// XML data packets: parse, and write back what was read.
#include "FuzzSupport.h"
#include "platform/DataPacket.h"

using namespace tramelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const DataPacket packet = DataPacket::parse(fuzz::bytes(data, size));
        (void)DataPacket::parse(packet.toXml());
    } catch (const Error &) {
    }
    return 0;
}
