#pragma once

#include <QByteArray>

#include <curl/curl.h>

namespace tramelo {

// What the system adds to an HTTP transfer. On Linux nothing: libcurl reads
// the environment's proxy and OpenSSL's certificate folder itself. On Windows
// the server certificates are checked against the system's certificate store,
// and unless the request has its proxy decided already (a proxy of its own,
// or none at all), the proxy of the current user's Internet options applies
// (a fixed proxy with its bypass list, or the one an automatic configuration
// script names for the address). The caller sets its own proxy choice after.
void applySystemNetworkSettings(CURL *curl, const QByteArray &url, bool proxyDecided);

} // namespace tramelo
