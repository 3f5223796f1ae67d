#include "platform/IniFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tramelo;

namespace {

QString writeIni(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    return path;
}

} // namespace

TEST(IniFile, SectionsAndKeysMatchWithoutCaseAndTheFirstWins)
{
    QTemporaryDir dir;
    const IniFile ini(writeIni(dir, "[Proxy]\nProxyServer = a:1 \n[other]\nx=1\n[PROXY]\nproxyserver=b:2\nProxyUser=u\n"));
    EXPECT_EQ(ini.readString("proxy", "PROXYSERVER"), "a:1");
    EXPECT_EQ(ini.readString("Proxy", "ProxyUser"), "u"); // the repeated section continues the first
    EXPECT_EQ(ini.sections(), (QStringList{"Proxy", "other"}));
    EXPECT_FALSE(ini.valueExists("missing", "x"));
}

// 80,000 sections once took 38 s (every header scanned all sections before
// it); a linear reader takes a fraction of a second. The bound is generous.
TEST(IniFile, ManySectionsReadInLinearTime)
{
    QTemporaryDir dir;
    QByteArray text;
    const int sections = 80000;
    for (int i = 0; i < sections; ++i)
        text += "[s" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
    const QString path = writeIni(dir, text);
    QElapsedTimer clock;
    clock.start();
    const IniFile ini(path);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(ini.sections().size(), sections);
    EXPECT_EQ(ini.readInteger("S79999", "K", -1), 79999);
}
