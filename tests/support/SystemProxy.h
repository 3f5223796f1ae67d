#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace tramelo::test {

// Sets the system's proxy for the life of the object, loopback addresses
// included: the environment's http_proxy on Linux, the current user's
// Internet options on Windows. Empty: no proxy. The old settings come back
// when the object goes.
class SystemProxyScope {
public:
    explicit SystemProxyScope(const QString &hostPort);
    ~SystemProxyScope();
    SystemProxyScope(const SystemProxyScope &) = delete;
    SystemProxyScope &operator=(const SystemProxyScope &) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

} // namespace tramelo::test
