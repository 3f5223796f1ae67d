// Firefox's prefs.js of the first profile, as the proxy import reads it.
#include "BrowserHome.h"
#include "FuzzSupport.h"
#include "discovery/ProxyDiscovery.h"

using namespace tramelo;

// profiles.ini is written once per process and names a relative profile p.default. Each input then
// becomes that profile's prefs.js before the proxy import reads it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // browserHome points HOME at a temporary folder first, so both files land there.
    const QString home = fuzz::browserHome();
    static const bool once = [&] {
        fuzz::writeFile(home + QStringLiteral("/.mozilla/firefox/profiles.ini"),
                        "[Profile0]\nName=default\nIsRelative=1\nPath=p.default\n");
        return true;
    }();
    (void)once;
    fuzz::writeFile(home + QStringLiteral("/.mozilla/firefox/p.default/prefs.js"), fuzz::bytes(data, size));
    (void)GetFirefoxProxy();
    return 0;
}
