// How the proxy settings of the Windows Internet options apply to one
// address: which list entry serves a scheme, and which hosts the bypass list
// exempts. Pure text rules, checked on every platform.
#include "platform/ProxyRules.h"

#include <gtest/gtest.h>

using namespace tramelo;

TEST(ProxyRules, TheEntryOfTheSchemeElseTheCommonOne)
{
    const struct {
        const char *list;
        const char *scheme;
        const char *proxy;
    } cases[] = {
        {"proxy.corp:3128", "http", "proxy.corp:3128"},
        {"proxy.corp:3128", "https", "proxy.corp:3128"},
        {"http=web:80;https=secure:443", "http", "web:80"},
        {"http=web:80;https=secure:443", "https", "secure:443"},
        {"HTTP=web:80 ftp=files:21", "http", "web:80"},
        {"http=web:80", "https", ""}, // only http named: https goes direct
        {"ftp=files:21;common:8080", "https", "common:8080"},
        {"socks=sox:1080", "http", "socks4://sox:1080"},
        {"http=http://web:80/", "http", "web:80"},
        {"http=;https=secure:443", "http", ""},
        {"", "http", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProxyRules::proxyForScheme(QString::fromLatin1(c.list), QString::fromLatin1(c.scheme)),
                  QString::fromLatin1(c.proxy))
            << c.list << " / " << c.scheme;
}

TEST(ProxyRules, BypassListAndLoopback)
{
    const struct {
        const char *list;
        const char *host;
        bool bypassed;
    } cases[] = {
        {"", "127.0.0.1", true},
        {"", "127.1.2.3", true},
        {"", "localhost", true},
        {"", "::1", true},
        {"", "exchange.example", false},
        {"", "128.0.0.1", false},
        {"<-loopback>", "127.0.0.1", false},
        {"<-loopback>;127.0.0.1", "127.0.0.1", true},
        {"<local>", "intranet", true},
        {"<local>", "exchange.example", false},
        {"*.example;10.*", "exchange.EXAMPLE", true},
        {"*.example;10.*", "10.1.2.3", true},
        {"*.example;10.*", "example", false},
        {"*.example;10.*", "110.1.2.3", false},
        {"http://exchange.example:8080", "exchange.example", true},
        {"exchange.example", "exchange.example.evil", false},
        {"a.b", "axb", false}, // a dot is a dot, not any character
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProxyRules::bypasses(QString::fromLatin1(c.list), QString::fromLatin1(c.host)), c.bypassed)
            << c.list << " / " << c.host;
}
