// Where the proxy is read from: the environment, Firefox's and Opera's
// settings under a temporary home folder, the desktop's default browser.
#include "discovery/ProxyDiscovery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
public:
    void set(const char *name, const QByteArray &value)
    {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }
    ~EnvGuard()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first.constData());
            else
                qputenv(it->first.constData(), it->second);
        }
    }

private:
    void remember(const char *name)
    {
        m_saved.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    }
    std::vector<std::pair<QByteArray, QByteArray>> m_saved;
};

void writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(content);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

class ProxyDiscovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_env.set("HOME", m_home.path().toUtf8());
        m_env.unset("XDG_CONFIG_HOME");
        m_env.set("XDG_DATA_HOME", (m_home.path() + QStringLiteral("/.local/share")).toUtf8());
        m_env.set("XDG_DATA_DIRS", (m_home.path() + QStringLiteral("/nowhere")).toUtf8());
        // A desktop whose default browser is whatever the test says.
        m_env.set("PATH", (m_home.path() + QStringLiteral("/bin:") + qEnvironmentVariable("PATH")).toUtf8());
        setDefaultBrowser({});
    }
    QString home() const { return m_home.path(); }
    void setDefaultBrowser(const QByteArray &desktopFile)
    {
        // Answers only the exact question the program must ask.
        writeFile(home() + QStringLiteral("/bin/xdg-mime"),
                  "#!/bin/sh\n[ \"$#\" = 3 ] && [ \"$1|$2|$3\" = 'query|default|text/html' ] || exit 1\n"
                  "[ -n '" + desktopFile + "' ] && echo '" + desktopFile + "'\nexit 0\n",
                  true);
    }
    void firefoxProfile(const QByteArray &profilesIni, const QString &profileDir, const QByteArray &prefs)
    {
        writeFile(home() + QStringLiteral("/.mozilla/firefox/profiles.ini"), profilesIni);
        if (!profileDir.isEmpty())
            writeFile(profileDir + QStringLiteral("/prefs.js"), prefs);
    }

    QTemporaryDir m_home;
    EnvGuard m_env;
};

const QByteArray kRelativeProfile = "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
                                    "Path=abcd.default\nDefault=1\n";

} // namespace

TEST_F(ProxyDiscovery, FirefoxManualProxyOfTheFirstProfile)
{
    const QString profile = home() + QStringLiteral("/.mozilla/firefox/abcd.default");
    const struct {
        const char *name;
        QByteArray prefs;
        QString proxy;
    } cases[] = {
        {"manual with port",
         "// Mozilla User Preferences\r\nuser_pref(\"network.proxy.http\", \"proxy.corp.local\");\r\n"
         "user_pref(\"network.proxy.http_port\", 3128);\r\nuser_pref(\"network.proxy.type\", 1);\r\n",
         QStringLiteral("proxy.corp.local:3128")},
        {"type written in other case", "USER_PREF(\"network.proxy.TYPE\", 1);\nuser_pref(\"network.proxy.http\", \" 10.1.2.3 \");\n",
         QStringLiteral("10.1.2.3")},
        {"not manual", "user_pref(\"network.proxy.http\", \"p\");\nuser_pref(\"network.proxy.http_port\", 8080);\n"
                       "user_pref(\"network.proxy.type\", 4);\n",
         QString()},
        {"manual with a port but no host", "user_pref(\"network.proxy.http_port\", 8080);\nuser_pref(\"network.proxy.type\", 1);\n",
         QStringLiteral(":8080")},
        {"line not exactly the manual setting", "user_pref(\"network.proxy.http\", \"p\");\n  user_pref(\"network.proxy.type\", 1); // x\n",
         QString()},
        {"unterminated value", "user_pref(\"network.proxy.type\", 1);\nuser_pref(\"network.proxy.http\", \"p\"", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        firefoxProfile(kRelativeProfile, profile, c.prefs);
        EXPECT_EQ(GetFirefoxProxy(), c.proxy);
    }

    // An absolute profile path is used as it is.
    const QString elsewhere = home() + QStringLiteral("/profiles/main");
    firefoxProfile("[Profile0]\nIsRelative=0\nPath=" + elsewhere.toUtf8() + "\n", elsewhere,
                   "user_pref(\"network.proxy.type\", 1);\nuser_pref(\"network.proxy.http\", \"abs\");\n"
                   "user_pref(\"network.proxy.http_port\", 81);\n");
    EXPECT_EQ(GetFirefoxProxy(), QStringLiteral("abs:81"));
}

TEST_F(ProxyDiscovery, FirefoxWithoutSettingsGivesNothing)
{
    EXPECT_EQ(GetFirefoxProxy(), QString()); // no profiles.ini
    firefoxProfile(kRelativeProfile, {}, {}); // profile folder without prefs.js
    EXPECT_EQ(GetFirefoxProxy(), QString());
    firefoxProfile("[Profile1]\nPath=x\nIsRelative=1\n", {}, {}); // no Profile0
    EXPECT_EQ(GetFirefoxProxy(), QString());
}

TEST_F(ProxyDiscovery, OperaHttpProxyFromItsPreferences)
{
    EXPECT_EQ(GetOperaProxy(), QString());
    const QString prefs = home() + QStringLiteral("/.config/opera/operaprefs.ini");
    writeFile(prefs, "Opera Preferences version 2.1\n\n[Proxy]\nHTTP server=opera-proxy:8000\nUse HTTP=1\n");
    EXPECT_EQ(GetOperaProxy(), QStringLiteral("opera-proxy:8000"));
    writeFile(prefs, "[Proxy]\nHTTP server=opera-proxy:8000\nUse HTTP=0\n");
    EXPECT_EQ(GetOperaProxy(), QString());
    QFile::remove(prefs);

    // Then the folder of the default browser's program.
    setDefaultBrowser("opera.desktop");
    const QString programDir = home() + QStringLiteral("/opt/opera");
    writeFile(programDir + QStringLiteral("/opera"), "#!/bin/sh\n", true);
    writeFile(home() + QStringLiteral("/.local/share/applications/opera.desktop"),
              "[Desktop Entry]\nName=Opera\nExec=env OPERA_X=1 \"" + programDir.toUtf8() + "/opera\" %U\n");
    writeFile(programDir + QStringLiteral("/Profile/operaprefs.ini"), "[Proxy]\nUse HTTP=2\nHTTP server=from-profile:1\n");
    EXPECT_EQ(GetOperaProxy(), QStringLiteral("from-profile:1"));
    writeFile(programDir + QStringLiteral("/operaprefs.ini"), "[Proxy]\nUse HTTP=1\nHTTP server=beside-program:2\n");
    EXPECT_EQ(GetOperaProxy(), QStringLiteral("beside-program:2"));
}

// The variables libcurl itself reads, in its order: the dialog must show the
// proxy the calls then go through. HTTP_PROXY in capitals is one libcurl
// ignores (a CGI program would get it from a request header).
TEST_F(ProxyDiscovery, SystemProxyFromTheEnvironment)
{
    const struct {
        std::vector<std::pair<const char *, const char *>> vars;
        QString proxy;
    } cases[] = {
        {{{"http_proxy", "http://user:secret@proxy.local:3128/"}}, QStringLiteral("proxy.local:3128")},
        {{{"http_proxy", "proxy.local:8080"}, {"HTTPS_PROXY", "http://other:1"}}, QStringLiteral("proxy.local:8080")},
        {{{"HTTPS_PROXY", "https://secure.local:443"}}, QStringLiteral("secure.local:443")},
        {{{"http_proxy", "http://[::1]:3128"}}, QStringLiteral("[::1]:3128")},
        {{{"HTTP_PROXY", "http://ignored.local:3128"}}, QString()},
        {{{"ALL_PROXY", "http://every.local:1"}}, QStringLiteral("every.local:1")},
        {{{"all_proxy", "http://every.local:2"}, {"https_proxy", "http://secure.local:3"}}, QStringLiteral("secure.local:3")},
        {{{"http_proxy", ""}}, QString()},
        {{}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vars.empty() ? "(unset)" : c.vars.front().second);
        EnvGuard env;
        for (const char *n : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            env.unset(n);
        for (const auto &[name, value] : c.vars)
            env.set(name, value);
        EXPECT_EQ(GetSystemProxy(), c.proxy);
    }
}

TEST_F(ProxyDiscovery, DefaultBrowserDecidesWhoseProxyIsTaken)
{
    const struct {
        const char *name;
        int kind;
    } names[] = {
        {"firefox-esr.desktop", bkFirefox}, {"Opera.desktop", bkOpera},     {"google-chrome.desktop", bkChrome},
        {"safari.desktop", bkSafari},       {"iexplore.exe", bkInternetExplorer}, {"chromium.desktop", bkOther},
        {"", bkOther},
    };
    for (const auto &n : names)
        EXPECT_EQ(browserKindFromName(QString::fromLatin1(n.name)), n.kind) << n.name;

    EnvGuard env;
    env.set("http_proxy", "http://sys:1");
    EXPECT_EQ(GetDefaultBrowserKind(), bkOther);
    EXPECT_EQ(GetDefaultBrowserProxy(), QStringLiteral("sys:1"));

    setDefaultBrowser("firefox-esr.desktop");
    firefoxProfile(kRelativeProfile, home() + QStringLiteral("/.mozilla/firefox/abcd.default"),
                   "user_pref(\"network.proxy.type\", 1);\nuser_pref(\"network.proxy.http\", \"fx\");\n"
                   "user_pref(\"network.proxy.http_port\", 3128);\n");
    EXPECT_EQ(GetDefaultBrowserKind(), bkFirefox);
    EXPECT_EQ(GetDefaultBrowserProxy(), QStringLiteral("fx:3128"));
}
