#include "app/StartUp.h"

#include "editor/RowCounter.h"
#include "platform/FormatSettings.h"
#include "platform/ProcessSetup.h"
#include "platform/VersionInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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
    prepareProcess();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    setProcessFormats();
    RowCounter::reset(1);
}

bool installQtTranslations()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    const QString name = QStringLiteral("qtbase_ru");
    if (app->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly))
        return true;
    auto *translator = new QTranslator(app);
    translator->setObjectName(name);
    // The program speaks Russian whatever the desktop's language is.
    if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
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
