// Where the proxy is read from on Windows: the current user's Internet
// settings in the registry, Firefox's and Opera's settings under a temporary
// application-data folder, the program the system opens web pages with.
#include "discovery/ProxyDiscovery.h"
#include "support/UserDataHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <optional>

using namespace tramelo;

namespace {

// One registry value (of the current user unless a root is given), put back
// as it was afterwards.
class RegistryValue {
public:
    // Snapshots the value before the test touches it. The first RegGetValueW call passes no buffer
    // and only learns the size; the second fills a buffer of that size. RRF_RT_ANY accepts any
    // stored type. Only when both calls succeed is the old type and data kept; otherwise m_old
    // stays empty and the destructor deletes the value instead of restoring it.
    RegistryValue(const wchar_t *key, const wchar_t *name, HKEY root = HKEY_CURRENT_USER)
        : m_root(root), m_key(key), m_name(name)
    {
        DWORD type = 0, size = 0;
        if (RegGetValueW(m_root, m_key, m_name, RRF_RT_ANY, &type, nullptr, &size) == ERROR_SUCCESS) {
            QByteArray data(qsizetype(size), '\0');
            // The second call may report a smaller size than the first, so the data is trimmed to
            // the size it actually returned.
            if (RegGetValueW(m_root, m_key, m_name, RRF_RT_ANY, &type, data.data(), &size) == ERROR_SUCCESS)
                m_old = std::make_pair(type, data.left(qsizetype(size)));
        }
    }
    // Runs on scope exit and puts back the original type and bytes, or deletes the value if none
    // existed at construction. The key and name pointers are kept, not copied, so they must
    // outlive the object; the string literals used here do.
    ~RegistryValue()
    {
        if (m_old)
            write(m_old->first, m_old->second);
        else
            remove();
    }
    // Stores the four bytes of the DWORD exactly as they sit in memory, which for REG_DWORD is the
    // format the registry expects.
    void setDword(DWORD v) { write(REG_DWORD, QByteArray(reinterpret_cast<const char *>(&v), sizeof v)); }
    void setText(const QString &v)
    {
        // REG_SZ wants UTF-16 with its terminating null. utf16() points at a null-terminated
        // buffer, so (size + 1) * 2 bytes include the terminator: "x" is written as 4 bytes.
        write(REG_SZ, QByteArray(reinterpret_cast<const char *>(v.utf16()), (v.size() + 1) * 2));
    }
    // Deletes only the value. If the key cannot be opened, for example because it does not exist,
    // nothing happens; the key itself is never removed here.
    void remove()
    {
        HKEY k;
        if (RegOpenKeyExW(m_root, m_key, 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
            RegDeleteValueW(k, m_name);
            RegCloseKey(k);
        }
    }

private:
    // RegCreateKeyExW creates any missing keys on the path, so a key made for the test can remain
    // after the value is later removed. Failures to open or set are ignored.
    void write(DWORD type, const QByteArray &data)
    {
        HKEY k;
        if (RegCreateKeyExW(m_root, m_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr)
            == ERROR_SUCCESS) {
            RegSetValueExW(k, m_name, 0, type, reinterpret_cast<const BYTE *>(data.constData()), DWORD(data.size()));
            RegCloseKey(k);
        }
    }

    HKEY m_root;
    const wchar_t *m_key;
    const wchar_t *m_name;
    // Original registry type and raw bytes; empty when the value did not exist or could not be
    // read.
    std::optional<std::pair<DWORD, QByteArray>> m_old;
};

// Relative to HKEY_CURRENT_USER, the default root of RegistryValue.
const wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Creates the parent folders first. An ASSERT_TRUE inside a void helper only returns from the
// helper, so the calling test keeps running after a failed open.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(content);
}

class ProxyDiscovery : public ::testing::Test {
protected:
    // The application-data folder is redirected into the temporary directory for the fixture's
    // life. m_dataHome is declared after m_home, so it is destroyed first, before the directory is
    // deleted.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_dataHome = std::make_unique<test::UserDataHomeScope>(appData());
    }
    QString appData() const { return m_home.filePath(QStringLiteral("AppData/Roaming")); }

    QTemporaryDir m_home;
    std::unique_ptr<test::UserDataHomeScope> m_dataHome;
};

} // namespace

TEST_F(ProxyDiscovery, SystemProxyFromTheInternetSettingsAsStored)
{
    // Both values are saved here and restored when the test ends. The cases run in order on the
    // same two values, and each case sets or removes both before checking, so no case depends on
    // the one before.
    RegistryValue enable(kInternetSettings, L"ProxyEnable"), server(kInternetSettings, L"ProxyServer");
    const struct {
        const char *name;
        std::optional<DWORD> enabled;
        std::optional<QString> server;
        QString proxy;
    } cases[] = {
        {"enabled", 1, QStringLiteral("proxy.corp:3128"), QStringLiteral("proxy.corp:3128")},
        {"per scheme, as stored", 1, QStringLiteral("http=web:80;https=secure:443"),
         QStringLiteral("http=web:80;https=secure:443")},
        {"disabled", 0, QStringLiteral("proxy.corp:3128"), QString()},
        {"enable missing", std::nullopt, QStringLiteral("proxy.corp:3128"), QString()},
        {"server missing", 1, std::nullopt, QString()},
    };
    for (const auto &c : cases) {
        if (c.enabled)
            enable.setDword(*c.enabled);
        else
            enable.remove();
        if (c.server)
            server.setText(*c.server);
        else
            server.remove();
        // A proxy is expected only when ProxyEnable is present and nonzero and ProxyServer is
        // present; the text comes back exactly as stored, a per-scheme list included.
        EXPECT_EQ(GetSystemProxy(), c.proxy) << c.name;
    }
}

TEST_F(ProxyDiscovery, FirefoxProxyUnderTheApplicationDataFolder)
{
    // The folder ends with a slash, so file names are appended without a separator.
    EXPECT_EQ(FirefoxFolder(), appData() + QStringLiteral("/Mozilla/Firefox/"));
    EXPECT_EQ(GetFirefoxProxy(), QString()); // no profiles.ini
    // Relative profile paths use "/" as Firefox writes them.
    writeFile(FirefoxFolder() + QStringLiteral("profiles.ini"),
              "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/abcd.default\r\n");
    writeFile(FirefoxFolder() + QStringLiteral("Profiles/abcd.default/prefs.js"),
              "user_pref(\"network.proxy.http\", \"fx.corp\");\r\nuser_pref(\"network.proxy.http_port\", 8080);\r\n"
              "user_pref(\"network.proxy.type\", 1);\r\n");
    // Host and the separate port preference are joined with a colon.
    EXPECT_EQ(GetFirefoxProxy(), QStringLiteral("fx.corp:8080"));
    // An absolute one, with backslashes.
    const QString elsewhere = QDir::toNativeSeparators(m_home.filePath(QStringLiteral("elsewhere")));
    writeFile(FirefoxFolder() + QStringLiteral("profiles.ini"),
              "[Profile0]\r\nIsRelative=0\r\nPath=" + elsewhere.toUtf8() + "\r\n");
    writeFile(m_home.filePath(QStringLiteral("elsewhere/prefs.js")),
              "user_pref(\"network.proxy.type\", 1);\r\nuser_pref(\"network.proxy.http\", \"abs\");\r\n");
    // No port preference is written, so the host is returned on its own.
    EXPECT_EQ(GetFirefoxProxy(), QStringLiteral("abs"));
}

TEST_F(ProxyDiscovery, OperaProxyUnderTheApplicationDataFolder)
{
    EXPECT_EQ(GetOperaProxy(), QString());
    const QString prefs = appData() + QStringLiteral("/Opera/Opera/operaprefs.ini");
    // The server is reported only while Use HTTP is 1; with 0 the same server line yields an empty
    // result.
    writeFile(prefs, "Opera Preferences version 2.1\r\n\r\n[Proxy]\r\nHTTP server=opera-proxy:8000\r\nUse HTTP=1\r\n");
    EXPECT_EQ(GetOperaProxy(), QStringLiteral("opera-proxy:8000"));
    writeFile(prefs, "[Proxy]\r\nHTTP server=opera-proxy:8000\r\nUse HTTP=0\r\n");
    EXPECT_EQ(GetOperaProxy(), QString());
}

// The program the system opens an ".htm" file with decides whose proxy the
// dialog offers; the user's own file association is honoured.
TEST_F(ProxyDiscovery, DefaultBrowserIsTheProgramThatOpensWebPages)
{
    const QString browser = QDir::toNativeSeparators(m_home.filePath(QStringLiteral("Mozilla Firefox/firefox.exe")));
    // Only the file's existence matters; its two bytes are not a runnable program.
    writeFile(browser, "MZ");
    // The user's own association, which the system merges into the classes
    // root; Wine does not merge it, so there the machine-wide one is set.
    const bool merged = [] {
        // A null name addresses the key's default value. The probe writes a per-user class and
        // checks whether the classes root shows it. The tree is deleted explicitly; the probe's
        // destructor then finds no key and does nothing.
        RegistryValue probe(L"Software\\Classes\\.tramelo-probe", nullptr);
        probe.setText(QStringLiteral("x"));
        HKEY k;
        const bool seen = RegOpenKeyExW(HKEY_CLASSES_ROOT, L".tramelo-probe", 0, KEY_READ, &k) == ERROR_SUCCESS;
        if (seen)
            RegCloseKey(k);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.tramelo-probe");
        return seen;
    }();
    // Without merging, the machine-wide classes root is written directly and the key paths drop
    // their Software\Classes prefix.
    const HKEY root = merged ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
    const wchar_t *htmKey = merged ? L"Software\\Classes\\.htm" : L".htm";
    const wchar_t *classKey = merged ? L"Software\\Classes\\TrameloTestPage" : L"TrameloTestPage";
    const wchar_t *commandKey =
        merged ? L"Software\\Classes\\TrameloTestPage\\shell\\open\\command" : L"TrameloTestPage\\shell\\open\\command";
    // Destruction runs in reverse: command is restored or removed first, then classGone deletes
    // the whole test class tree, then the .htm association is put back.
    RegistryValue htm(htmKey, nullptr, root);
    const struct ClassGone {
        HKEY root;
        const wchar_t *key;
        ~ClassGone() { RegDeleteTreeW(root, key); }
    } classGone{root, classKey};
    RegistryValue command(commandKey, nullptr, root);
    htm.setText(QStringLiteral("TrameloTestPage"));
    // The command line is the quoted program path followed by the quoted "%1" placeholder, the
    // form from which the program path is read back.
    command.setText(QLatin1Char('"') + browser + QStringLiteral("\" \"%1\""));
    // Both sides are turned into native separators and lower case, since the returned path may
    // differ in either.
    EXPECT_EQ(QDir::toNativeSeparators(GetDefaultBrowserProgram()).toLower(), browser.toLower());
    EXPECT_EQ(GetDefaultBrowserKind(), bkFirefox);

    // Because the default browser is Firefox, its proxy comes from this profile: host fx with port
    // 3128.
    writeFile(appData() + QStringLiteral("/Mozilla/Firefox/profiles.ini"), "[Profile0]\r\nIsRelative=1\r\nPath=p\r\n");
    writeFile(appData() + QStringLiteral("/Mozilla/Firefox/p/prefs.js"),
              "user_pref(\"network.proxy.type\", 1);\r\nuser_pref(\"network.proxy.http\", \"fx\");\r\n"
              "user_pref(\"network.proxy.http_port\", 3128);\r\n");
    EXPECT_EQ(GetDefaultBrowserProxy(), QStringLiteral("fx:3128"));
}
