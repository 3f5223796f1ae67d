// Opera's operaprefs.ini, as the proxy import reads it.
#include "BrowserHome.h"
#include "FuzzSupport.h"
#include "discovery/ProxyDiscovery.h"

using namespace tramelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString home = fuzz::browserHome();
    fuzz::writeFile(home + QStringLiteral("/.config/opera/operaprefs.ini"), fuzz::bytes(data, size));
    (void)GetOperaProxy();
    return 0;
}
