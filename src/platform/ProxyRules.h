#pragma once

#include <QString>

namespace tramelo::ProxyRules {

// How the proxy settings of the Windows Internet options apply to one
// address. Pure text rules, the same on every platform.

// The proxy for a URL scheme from a list as those settings write it:
// "host:port" for every scheme, or entries such as
// "http=host:port;https=host:port;socks=host:port" (";" or blanks between
// them). A scheme without an entry of its own takes an unnamed one, else the
// socks entry (as "socks4://host:port"), else none (empty: direct).
QString proxyForScheme(const QString &proxyList, const QString &scheme);

// Whether the bypass list exempts a host: entries separated by ";" (or
// blanks, commas), "*" matching any run of characters, letter case ignored;
// "<local>" exempts names without a dot. Loopback (localhost, 127.0.0.0/8,
// ::1) is always exempt unless the list has "<-loopback>".
bool bypasses(const QString &bypassList, const QString &host);

// localhost, 127.0.0.0/8 or ::1.
bool isLoopbackHost(const QString &host);

} // namespace tramelo::ProxyRules
