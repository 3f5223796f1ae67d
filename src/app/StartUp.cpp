#include "app/StartUp.h"

#include "editor/RowCounter.h"
#include "platform/FormatSettings.h"
#include "platform/VersionInfo.h"

#include <QDir>
#include <QLocale>

namespace tramelo {

void setProcessFormats()
{
    FormatSettings &f = FormatSettings::global();
    f.decimalSeparator = QLatin1Char(',');
    f.shortDateFormat = QStringLiteral("dd.mm.yyyy");
    f.dateSeparator = QLatin1Char('.');
}

void initialiseProcess()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    setProcessFormats();
    RowCounter::reset(1);
}

QString aboutText()
{
    return QStringLiteral("Версия программы: ") + VersionInfo::program().fileVersion;
}

QString helpFilePath(const QString &applicationDir)
{
    return QDir(applicationDir).filePath(QStringLiteral("SobrantHelp.chm"));
}

} // namespace tramelo
