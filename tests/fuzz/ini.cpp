// Settings files: read one and ask it what the program asks.
#include "FuzzSupport.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace tramelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One file per process, since the pid in its name keeps parallel fuzz jobs from writing the
    // same file.
    static const QString path = QDir::tempPath() + QStringLiteral("/tramelo-fuzz-ini-%1.ini").arg(QCoreApplication::applicationPid());
    QFile f(path);
    // Inputs that cannot be written are skipped.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(fuzz::bytes(data, size));
    f.close();
    const IniFile ini(path);
    // Each section is asked for the same three keys, and the URL list is split too.
    for (const QString &section : ini.sections()) {
        (void)ini.readString(section, QStringLiteral("ProxyServer"));
        (void)ini.readInteger(section, QStringLiteral("RovianURLType"), 0);
        (void)splitDelimitedText(ini.readString(section, QStringLiteral("RovianURL")));
    }
    return 0;
}
