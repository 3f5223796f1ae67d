// Where the program keeps its per-user files, and what the updater is started with.
#include "platform/UserFolders.h"
#include "support/UserDataHome.h"
#include "update/UpdateComp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace tramelo;

namespace {

// One updaterArguments case: the proxy and language inputs, plus the four proxy fields and the
// language string expected back.
struct ArgsCase {
    const char *name;
    QString proxyServer;
    QString proxyUser;
    QString proxyPass;
    TLanguage language;
    QStringList expectedProxyFields; // host, port, user, password
    QString expectedLanguage;
};

// The case's name, so that the listing ctest reads stays one short line.
void PrintTo(const ArgsCase &c, std::ostream *os)
{
    *os << c.name;
}

class UpdaterArguments : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(UpdaterArguments, KeepTheTenFieldsInOrderWithPlaceholders)
{
    const ArgsCase &c = GetParam();
    // Fixed inputs are a module name, two version strings, a folder with a space in it and a
    // download link; only the proxy and the language vary between cases.
    const QStringList args = updaterArguments({QStringLiteral("tramelo"), QStringLiteral("1.0.21.5"),
                                               QStringLiteral("1.0.22.2"), c.proxyServer, c.proxyUser, c.proxyPass,
                                               QStringLiteral("/opt/Tramelo dir/"),
                                               QStringLiteral("http://127.0.0.1:8080/downloads/setup.tar.gz"),
                                               c.language});
    // Ten fields: the first three and the last three pass through unchanged, and the four in
    // between come from the proxy setting.
    const QStringList expected = QStringList{QStringLiteral("tramelo"), QStringLiteral("1.0.21.5"),
                                             QStringLiteral("1.0.22.2")}
        + c.expectedProxyFields
        + QStringList{QStringLiteral("/opt/Tramelo dir/"), QStringLiteral("http://127.0.0.1:8080/downloads/setup.tar.gz"),
                      c.expectedLanguage};
    EXPECT_EQ(args, expected);
}

// B is a single space, the placeholder expected in place of an empty proxy host, user or password.
const QString B = QStringLiteral(" ");

// "proxy.corp:3128" splits into host and port, and no proxy gives placeholders with port 0. A host
// without a colon is dropped, leaving a placeholder and 0. A non-numeric port keeps the host but
// gives 0. "h:8080:9" splits at its first colon, and "8080:9" is no number, so its port is 0. Each
// instance is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterArguments,
    ::testing::Values(
        ArgsCase{"HostAndPort", QStringLiteral("proxy.corp:3128"), QStringLiteral("trader"), QStringLiteral("секрет"),
                 TLanguage::ru,
                 {QStringLiteral("proxy.corp"), QStringLiteral("3128"), QStringLiteral("trader"), QStringLiteral("секрет")},
                 QStringLiteral("ru")},
        ArgsCase{"NoProxy", QString(), QString(), QString(), TLanguage::en, {B, QStringLiteral("0"), B, B},
                 QStringLiteral("en")},
        ArgsCase{"HostWithoutColon", QStringLiteral("proxy.corp"), QString(), QStringLiteral("p"), TLanguage::en,
                 {B, QStringLiteral("0"), B, QStringLiteral("p")}, QStringLiteral("en")},
        ArgsCase{"PortNotANumber", QStringLiteral("proxy.corp:http"), QStringLiteral("u"), QString(), TLanguage::ru,
                 {QStringLiteral("proxy.corp"), QStringLiteral("0"), QStringLiteral("u"), B}, QStringLiteral("ru")},
        ArgsCase{"SplitsAtTheFirstColon", QStringLiteral("h:8080:9"), QString(), QString(), TLanguage::en,
                 {QStringLiteral("h"), QStringLiteral("0"), B, B}, QStringLiteral("en")}),
    [](const ::testing::TestParamInfo<ArgsCase> &info) { return std::string(info.param.name); });

// A program folder with the program and the updater shipped beside it, and
// the user's application-data folder pointed at a folder of the test. File
// names are the platform's ("tramelo" on Linux, "tramelo.exe" on Windows).
class PerUserFiles : public ::testing::Test {
protected:
    // Lays out tmp/app with the program and the shipped updater, and makes the updater executable.
    // It points the data home at tmp/data, which is not created here.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dataHome = std::make_unique<test::UserDataHomeScope>(tmp.filePath(QStringLiteral("data")));
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("app"))));
        appPath = tmp.filePath(QStringLiteral("app/") + UserFolders::executableName(QStringLiteral("tramelo")));
        write(appPath, "program");
        write(shipped(), "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(shipped(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The per-user folder expected under the data home, named after the program file.
        userFolder = tmp.filePath(QStringLiteral("data/ZARN/tramelo"));
        copy = userFolder + QLatin1Char('/') + TUpdateComp::kUpdater;
    }
    QString shipped() const { return tmp.filePath(QStringLiteral("app/") + TUpdateComp::kShippedUpdater); }
    static void write(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        // A failed ASSERT here returns only from this helper, not from the test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A missing or unreadable file reads as empty, which the content checks then reject.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir tmp;
    std::unique_ptr<test::UserDataHomeScope> dataHome;
    QString appPath;
    QString userFolder;
    QString copy; // the updater's per-user copy
    TUpdateComp comp;
};

TEST_F(PerUserFiles, CopiesTheUpdaterIntoThePerUserFolderAndReplacesAnOldCopy)
{
    // With no .loc marker beside the program, files go to the per-user folder.
    EXPECT_FALSE(comp.IsZARNTrader(appPath));
    EXPECT_EQ(comp.GetUserAppDir(), tmp.filePath(QStringLiteral("data")));
    EXPECT_EQ(comp.GetIniPath(appPath), userFolder + QStringLiteral("/tramelo.ini"));

    // Copies the shipped updater into the per-user folder, creating that folder, and keeps the
    // owner execute bit.
    comp.PrepareFiles(appPath);
    EXPECT_EQ(read(copy), QByteArray("#!/bin/sh\nexit 0\n"));
    EXPECT_TRUE(QFile::permissions(copy) & QFile::ExeOwner);
    EXPECT_EQ(TUpdateComp::updaterPath(QStringLiteral("tramelo")), copy);

    // Changing the shipped updater and preparing again must overwrite the copy, not add a second
    // file beside it.
    write(shipped(), "#!/bin/sh\nexit 1\n");
    comp.PrepareFiles(appPath);
    EXPECT_EQ(read(copy), QByteArray("#!/bin/sh\nexit 1\n"));
    EXPECT_EQ(QDir(userFolder).entryList(QDir::Files), QStringList{TUpdateComp::kUpdater});

    // Without a shipped updater the folder is kept as it is.
    QFile::remove(shipped());
    comp.PrepareFiles(appPath);
    EXPECT_EQ(read(copy), QByteArray("#!/bin/sh\nexit 1\n"));
}

TEST_F(PerUserFiles, TheLocMarkerKeepsEverythingBesideTheProgram)
{
    // An empty tramelo.loc beside the program is enough to keep the files beside it.
    write(tmp.filePath(QStringLiteral("app/tramelo.loc")), "");
    EXPECT_TRUE(comp.IsZARNTrader(appPath));
    EXPECT_EQ(comp.GetIniPath(appPath), tmp.filePath(QStringLiteral("app/tramelo.ini")));
    comp.PrepareFiles(appPath);
    // No per-user folder is created at all.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("data/ZARN"))));
}

TEST_F(PerUserFiles, TheFolderIsNamedAfterTheProgramFileWithoutItsExtension)
{
    const QString other = tmp.filePath(QStringLiteral("app/tramelo-test.bin"));
    write(other, "program");
    // The extension .bin is dropped, and the remaining name gives both the folder and the ini
    // file.
    EXPECT_EQ(comp.GetIniPath(other), tmp.filePath(QStringLiteral("data/ZARN/tramelo-test/tramelo-test.ini")));
    write(tmp.filePath(QStringLiteral("app/tramelo-test.loc")), "");
    // The marker counts per program file: tramelo-test.loc affects only this program.
    EXPECT_EQ(comp.GetIniPath(other), tmp.filePath(QStringLiteral("app/tramelo-test.ini")));
    // A folder named like the marker is no marker.
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("app/tramelo.loc"))));
    EXPECT_FALSE(comp.IsZARNTrader(appPath));
}

TEST_F(PerUserFiles, UnwritableDataHomeIsIgnored)
{
    // A plain file where the data folder should be makes the data home unusable.
    write(tmp.filePath(QStringLiteral("data")), "a file where the folder should be");
    // PrepareFiles must not throw and must not replace that file.
    comp.PrepareFiles(appPath);
    EXPECT_TRUE(QFileInfo(tmp.filePath(QStringLiteral("data"))).isFile());
    // In this state, asking with an empty program path gives an empty ini path.
    EXPECT_TRUE(comp.GetIniPath(QString()).isEmpty());
}

} // namespace
