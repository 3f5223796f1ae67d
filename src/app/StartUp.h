#pragma once

#include <QString>
#include <QStringList>

namespace tramelo {

// Process-wide formats every amount and date text relies on: decimal
// separator ",", short date format "dd.mm.yyyy", date separator ".".
void setProcessFormats();

// What the process establishes before any window exists: the Russian locale
// as the default, the formats above and the editors' row counter at 1.
void initialiseProcess();

// Loads Qt's own Russian texts (text-field context menus, standard buttons,
// file dialogs) from Qt's translations folder into the running application.
// Returns false when they are not installed: Qt then speaks English. Calling
// it again changes nothing.
bool installQtTranslations();

// The "about" text: "Версия программы: " and the program file's version.
QString aboutText();

// Where the user's guide (HTML, "index.html" of the folder "help") may lie,
// in the order looked at: beside the program (a build), in the
// installation's data folder beside its bin folder, then in the desktop's
// data folders. applicationDir is the program's folder.
QStringList helpFileCandidates(const QString &applicationDir);

} // namespace tramelo
