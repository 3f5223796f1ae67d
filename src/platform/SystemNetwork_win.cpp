#include "platform/SystemNetwork.h"

#include "platform/ProxyRules.h"

#include <QElapsedTimer>
#include <QHash>
#include <QUrl>

#include <mutex>
#include <optional>

#include <windows.h>
#include <winhttp.h>

namespace tramelo {

namespace {

// The current user's Internet options, as WinHTTP reads them.
struct InternetOptions {
    bool autoDetect = false;
    QString autoConfigUrl;
    QString proxy;
    QString bypass;
};

QString take(LPWSTR text)
{
    if (!text)
        return {};
    const QString s = QString::fromWCharArray(text);
    GlobalFree(text);
    return s;
}

InternetOptions currentUserOptions()
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    InternetOptions o;
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return o;
    o.autoDetect = config.fAutoDetect;
    o.autoConfigUrl = take(config.lpszAutoConfigUrl);
    o.proxy = take(config.lpszProxy);
    o.bypass = take(config.lpszProxyBypass);
    return o;
}

// The proxy an automatic configuration (a script's address, or one found on
// the network) names for the address: empty for a direct connection, nothing
// when no script could be had or run.
std::optional<QString> scriptedProxy(const InternetOptions &o, const QString &url, const QString &scheme)
{
    HINTERNET session = WinHttpOpen(L"Tramelo", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session)
        return std::nullopt;
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (!o.autoConfigUrl.isEmpty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = reinterpret_cast<LPCWSTR>(o.autoConfigUrl.utf16());
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    std::optional<QString> result;
    if (WinHttpGetProxyForUrl(session, reinterpret_cast<LPCWSTR>(url.utf16()), &options, &info)) {
        const QString list = take(info.lpszProxy);
        take(info.lpszProxyBypass);
        result = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY ? ProxyRules::proxyForScheme(list, scheme)
                                                                       : QString();
    }
    WinHttpCloseHandle(session);
    return result;
}

// A script's answer (or that there is none) is kept a minute per scheme and
// host: finding and running the script may take seconds, failing to find one
// too, and every call would pay for it.
struct Cached {
    std::optional<QString> proxy;
    QElapsedTimer age;
};
std::mutex g_cacheMutex;
QHash<QString, Cached> g_cache;
constexpr qint64 kCacheMs = 60 * 1000;

QString systemProxyFor(const QString &url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    const QString host = u.host();
    const InternetOptions o = currentUserOptions();
    // Loopback never goes through a proxy unless the options say so; no
    // script is looked for on the network for it either.
    if (ProxyRules::isLoopbackHost(host) && !o.bypass.contains(QLatin1String("<-loopback>"), Qt::CaseInsensitive))
        return {};
    if (o.autoDetect || !o.autoConfigUrl.isEmpty()) {
        const QString key = scheme + QLatin1String("://") + host + QLatin1Char(' ') + o.autoConfigUrl;
        std::optional<QString> scripted;
        bool known = false;
        {
            std::lock_guard lock(g_cacheMutex);
            const auto it = g_cache.constFind(key);
            if (it != g_cache.constEnd() && it->age.elapsed() < kCacheMs) {
                scripted = it->proxy;
                known = true;
            }
        }
        if (!known) {
            scripted = scriptedProxy(o, url, scheme);
            std::lock_guard lock(g_cacheMutex);
            Cached &c = g_cache[key];
            c.proxy = scripted;
            c.age.start();
        }
        if (scripted)
            return *scripted;
        // No script to be had: the fixed proxy applies, as in the browser.
    }
    if (o.proxy.isEmpty() || ProxyRules::bypasses(o.bypass, host))
        return {};
    return ProxyRules::proxyForScheme(o.proxy, scheme);
}

} // namespace

void applySystemNetworkSettings(CURL *curl, const QByteArray &url, bool proxyDecided)
{
    // Server certificates are checked against the system's store (libcurl
    // has no certificate bundle of its own here).
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
    // Which hosts go direct is the Internet options' matter (below), not the
    // environment's no_proxy; a proxy the settings name serves every host
    // (a direct request sets its own afterwards).
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    if (proxyDecided)
        return;
    // Windows' own settings, not the environment's variables: an empty proxy
    // means a direct connection.
    const QByteArray proxy = systemProxyFor(QString::fromUtf8(url)).toUtf8();
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
}

} // namespace tramelo
