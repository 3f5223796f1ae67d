/*
 * Tests ReadConnectionSettings, which reads Tramelo.ini beside a program path into a TRovian and,
 * for the proxy, may use the per-user file whose path TUpdateComp gives. Each case builds a fresh
 * SettingsFolder: temporary program and data folders, with the user data home pointed at the
 * latter, so no file carries over between cases. The tests cover the Rovian section, the choice of
 * proxy source through AllowSetProxy, the invalid-certificate switch and the messages
 * ConnectionFailureText shows for discovery errors.
 */
#include "app/ConnectionSettings.h"
#include "discovery/Rovian.h"
#include "platform/HttpTransport.h"
#include "support/UserDataHome.h"
#include "update/UpdateComp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo;

namespace {

// A program folder with an optional Tramelo.ini, and a per-user data folder
// for the update component's own settings file.
class SettingsFolder {
public:

    // The program file need not exist; the reader is given its path and looks for Tramelo.ini
    // beside it.
    QString exePath() const { return m_program.path() + QStringLiteral("/tramelo"); }
    void writeIni(const QByteArray &text) { write(m_program.path() + QStringLiteral("/Tramelo.ini"), text); }
    void writePerUserIni(TUpdateComp &update, const QByteArray &text)
    {
        // The per-user path depends on the user data home that m_dataHome sets, so it lands inside
        // the temporary data folder.
        const QString path = update.GetIniPath(exePath());
        // An ASSERT in a void helper returns only from the helper, and the calling test goes on,
        // marked failed.
        ASSERT_FALSE(path.isEmpty());
        QDir().mkpath(QFileInfo(path).absolutePath());
        write(path, text);
    }

private:
    static void write(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir m_program;
    QTemporaryDir m_data;
    // Declared after m_data, so it is built from an existing path and is destroyed before that
    // folder is removed.
    test::UserDataHomeScope m_dataHome{m_data.path()};
};

// Objects that ReadConnectionSettings fills, fresh for each case.
struct Read {
    TRovian rovian;
    TUpdateComp update;
};

} // namespace

TEST(ConnectionSettings, RovianSectionCases)
{
    const QString a = QStringLiteral("http://127.0.0.1:8080/scripts/RovianSrv.dll");
    const QString b = QStringLiteral("http://localhost:8081/scripts/RovianSrv.dll");
    // The cases show that section and key names are matched without regard to case, that an
    // unknown type such as 5 reads as plDefault, and that a type-2 list is split at ';' or blanks
    // with quotes removed.
    const struct {
        const char *name;
        const char *ini; // nullptr: no file
        TRovianURLType type;
        QStringList urls;
        QString menuId;
        bool allowSetProxy;
    } cases[] = {
        {"no file", nullptr, TRovianURLType::plDefault, TRovian::dataModuleRovianURL(), {}, true},
        {"type 5 reads as 0", "[Rovian]\nRovianURLType=5\n", TRovianURLType::plDefault, TRovian::dataModuleRovianURL(), {}, true},
        {"type 1", "[rovian]\nrovianurltype=1\nMENUID=TRAINING\nAllowSetProxy=0\n", TRovianURLType::plLocal,
         TRovian::dataModuleRovianURL(), QStringLiteral("TRAINING"), false},
        {"type 2, two addresses", "[Rovian]\nRovianURLType=2\nRovianURL=http://127.0.0.1:8080/scripts/RovianSrv.dll;http://localhost:8081/scripts/RovianSrv.dll\n",
         TRovianURLType::plCustom, {a, b}, {}, true},
        {"type 2, quoted and blank-separated", "[Rovian]\nRovianURLType=2\nRovianURL=\"http://127.0.0.1:8080/scripts/RovianSrv.dll\" http://localhost:8081/scripts/RovianSrv.dll\n",
         TRovianURLType::plCustom, {a, b}, {}, true},
        {"type 2, empty list", "[Rovian]\nRovianURLType=2\nRovianURL=\n", TRovianURLType::plCustom, {}, {}, true},
        {"type 2, no list", "[Rovian]\nRovianURLType=2\n", TRovianURLType::plCustom, {}, {}, true},
        {"not a number keeps the defaults", "[Rovian]\nRovianURLType=two\nAllowSetProxy=yes\n", TRovianURLType::plDefault,
         TRovian::dataModuleRovianURL(), {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFolder folder;
        if (c.ini)
            folder.writeIni(c.ini);
        Read r;
        // Starting at plCustom shows that the reader itself sets plDefault when the file is
        // missing or its type is not a number.
        r.rovian.setRovianURLType(TRovianURLType::plCustom); // the data module's design-time value
        r.rovian.setRovianURL(TRovian::dataModuleRovianURL());
        ReadConnectionSettings(folder.exePath(), r.rovian, r.update);
        EXPECT_EQ(r.rovian.RovianURLType(), c.type);
        EXPECT_EQ(r.rovian.RovianURL(), c.urls);
        EXPECT_EQ(r.rovian.MenuID(), c.menuId);
        EXPECT_EQ(r.rovian.AllowSetProxy(), c.allowSetProxy);
    }
}

TEST(ConnectionSettings, ProxyComesFromTheFileProxyEditingSelects)
{
    // %1 is replaced with 1 or 0 below to choose the proxy source.
    const QByteArray programIni = "[Rovian]\nAllowSetProxy=%1\n[Proxy]\nProxyServer=proxy.local:3128\n"
                                  "ProxyUser=Иван\nProxyPassword=пароль€\n";
    const QByteArray perUserIni = "[Proxy]\nProxyServer=user-proxy:8888\nProxyUser=u\nProxyPassword=p\n";
    {
        // Editing allowed: the per-user file of the update component.
        SettingsFolder folder;
        Read r;
        folder.writeIni(QByteArray(programIni).replace("%1", "1"));
        folder.writePerUserIni(r.update, perUserIni);
        ReadConnectionSettings(folder.exePath(), r.rovian, r.update);
        EXPECT_EQ(r.rovian.Proxy(), QStringLiteral("user-proxy:8888"));
        EXPECT_EQ(r.rovian.ProxyUserName(), QStringLiteral("u"));
        EXPECT_EQ(r.rovian.ProxyPassword(), QStringLiteral("p"));
    }
    {
        // No per-user file: empty values, not the program's.
        SettingsFolder folder;
        Read r;
        // A stale value shows that the reader empties the proxy rather than leaving it as it was.
        r.rovian.setProxy(QStringLiteral("stale:1"));
        folder.writeIni(QByteArray(programIni).replace("%1", "1"));
        ReadConnectionSettings(folder.exePath(), r.rovian, r.update);
        EXPECT_TRUE(r.rovian.Proxy().isEmpty());
        EXPECT_TRUE(r.rovian.ProxyUserName().isEmpty());
    }
    {
        // Editing not allowed: Tramelo.ini itself. The values pass through the
        // 8-bit code page: its euro sign survives, a character outside it does not.
        SettingsFolder folder;
        Read r;
        // Adds a character outside the 8-bit code page to the password; it reads back as '?'.
        folder.writeIni(QByteArray(programIni).replace("%1", "0").replace("пароль€", "пароль€ॐ"));
        ReadConnectionSettings(folder.exePath(), r.rovian, r.update);
        EXPECT_EQ(r.rovian.Proxy(), QStringLiteral("proxy.local:3128"));
        EXPECT_EQ(r.rovian.ProxyUserName(), QStringLiteral("Иван"));
        EXPECT_EQ(r.rovian.ProxyPassword(), QStringLiteral("пароль€?"));
    }
}

TEST(ConnectionSettings, InvalidCertificatesOnlyWhenAskedFor)
{
    // An empty file leaves invalid certificates refused.
    for (const auto &[ini, allowed] : std::initializer_list<std::pair<QByteArray, bool>>{
             {"", false}, {"[Connection]\nAllowInvalidCertificates=1\n", true}, {"[Connection]\nAllowInvalidCertificates=0\n", false}}) {
        SettingsFolder folder;
        folder.writeIni(ini);
        Read r;
        ReadConnectionSettings(folder.exePath(), r.rovian, r.update);
        // The reader changes the default that a new HttpSettings takes, so a default-constructed
        // one shows the outcome.
        EXPECT_EQ(HttpSettings{}.allowInvalidCertificates, allowed) << ini.constData();
    }
    // Restores the process-wide default so that later tests start with invalid certificates
    // refused.
    setAllowInvalidCertificatesByDefault(false);
}

TEST(ConnectionSettings, DiscoveryFailureMessages)
{
    const struct {
        const char *error;
        const char *shown;
    } cases[] = {
        {"(404) Ресурс не найден; later 503", "Сервер не найден"},
        {"HTTP 403 Forbidden", "Доступ запрещен! Установите режим защищенного соединения!"},
        {"503", "Сервис не доступен"},
        {"(407) Необходима авторизация прокси", "Требуется авторизация на proxy-сервере"},
        {"List index out of bounds (1)", "List index out of bounds (1)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConnectionFailureText(QString::fromUtf8(c.error)), QString::fromUtf8(c.shown)) << c.error;
}
