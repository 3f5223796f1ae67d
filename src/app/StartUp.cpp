/*
 * Prepares the process before any window exists: the default Russian locale, the comma and dotted
 * date formats in the shared FormatSettings, and the row counter reset to 1. installQtTranslations
 * adds Qt's Russian catalogue and then a small in-code translator for texts that catalogue lacks.
 * Each translator is installed once, under an object name, so calling it again changes nothing.
 * aboutText and helpFileCandidates only build strings: a version line, and an ordered,
 * duplicate-free list of places where the guide may be.
 */
#include "app/StartUp.h"

#include "editor/RowCounter.h"
#include "platform/FormatSettings.h"
#include "platform/ProcessSetup.h"
#include "platform/VersionInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

#include <functional>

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

namespace {

// Qt's texts that its Russian catalogue lacks (it predates them): what the
// file dialog says of a folder or a drive.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    // A QTranslator with no file loaded reports itself empty; this one holds its texts in code, so
    // it reports that it has some.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override
    {
        struct Text {
            const char *context;
            const char *source;
            const char *russian;
        };
        static const Text texts[] = {
            {"QAbstractFileIconProvider", "Folder", "Папка"},
            {"QAbstractFileIconProvider", "Drive", "Диск"},
            {"QAbstractFileIconProvider", "File", "Файл"},
            {"QAbstractFileIconProvider", "Shortcut", "Ярлык"},
            {"QAbstractFileIconProvider", "Alias", "Псевдоним"},
            {"QAbstractFileIconProvider", "Unknown", "Неизвестно"},
            {"QFileIconProvider", "Folder", "Папка"},
            {"QFileIconProvider", "Drive", "Диск"},
        };
        // An empty QString means "not translated here", so Qt asks the next translator or falls
        // back to the English source text.
        if (!context || !sourceText)
            return {};
        // Both context and source text must match, and the first match wins. For example,
        // ("QFileIconProvider", "Folder") gives "Папка", while ("QFileIconProvider", "File") finds
        // nothing here and is left to the catalogue.
        for (const Text &t : texts) {
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.russian);
        }
        return {};
    }
};

// A direct child QTranslator with this object name counts as already installed, which makes
// repeated calls harmless. A translator that fails to load or install is deleted, so no dead
// translator sits under the name and a later call can try again.
template <typename T>
bool installOnce(QCoreApplication *app, const QString &name, const std::function<bool(T *)> &load)
{
    if (app->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly))
        return true;
    auto *translator = new T(app);
    translator->setObjectName(name);
    if (load(translator) && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

} // namespace

// Returns only the catalogue's result. The in-code translator's loader always succeeds, and its
// outcome is ignored.
bool installQtTranslations()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    // The program speaks Russian whatever the desktop's language is.
    const bool catalogue = installOnce<QTranslator>(app, QStringLiteral("qtbase_ru"), [](QTranslator *t) {
        return t->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    });
    // Installed after the catalogue, so asked first; it answers only for its own texts.
    installOnce<MissingQtTexts>(app, QStringLiteral("qtbase_ru_missing"), [](MissingQtTexts *) { return true; });
    return catalogue;
}

QString aboutText()
{
    return QStringLiteral("Версия программы: ") + VersionInfo::program().fileVersion;
}

// Paths are not checked for existence; the caller tries them in order. cleanPath collapses "..",
// so duplicates compare equal. For example, "/opt/t/bin" gives "/opt/t/bin/help/index.html", then
// "/opt/t/share/tramelo/help/index.html", then "<data folder>/tramelo/help/index.html" for each
// desktop data folder.
QStringList helpFileCandidates(const QString &applicationDir)
{
    const QString index = QStringLiteral("help/index.html");
    QStringList out;
    const auto add = [&out](const QString &path) {
        const QString clean = QDir::cleanPath(path);
        if (!out.contains(clean))
            out.append(clean);
    };
    add(QDir(applicationDir).filePath(index));
    add(QDir(applicationDir).filePath(QStringLiteral("../share/tramelo/") + index));
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        add(QDir(data).filePath(QStringLiteral("tramelo/") + index));
    return out;
}

} // namespace tramelo
