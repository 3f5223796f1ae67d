/*
 * Saves http_proxy and both spellings of no_proxy, then points http_proxy at the given host and
 * port (or unsets it) with no exemption left. The destructor puts each variable back as it was or
 * unsets it.
 */
#include "support/SystemProxy.h"

#include <utility>
#include <vector>

namespace tramelo::test {

struct SystemProxyScope::Saved {
    std::vector<std::pair<const char *, std::pair<bool, QByteArray>>> vars;
};

SystemProxyScope::SystemProxyScope(const QString &hostPort) : m_saved(std::make_unique<Saved>())
{
    // Whether each variable was set is kept apart from its value, so one set to an empty value
    // comes back set rather than removed.
    for (const char *name : {"http_proxy", "no_proxy", "NO_PROXY"})
        m_saved->vars.push_back({name, {qEnvironmentVariableIsSet(name), qgetenv(name)}});
    // libcurl reads the proxy itself; loopback is exempt only through no_proxy.
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    if (hostPort.isEmpty())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", "http://" + hostPort.toUtf8());
}

SystemProxyScope::~SystemProxyScope()
{
    for (const auto &[name, value] : m_saved->vars) {
        if (value.first)
            qputenv(name, value.second);
        else
            qunsetenv(name);
    }
}

} // namespace tramelo::test
