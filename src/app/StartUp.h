#pragma once

#include <QString>

namespace tramelo {

// Process-wide formats every amount and date text relies on: decimal
// separator ",", short date format "dd.mm.yyyy", date separator ".".
void setProcessFormats();

// What the process establishes before any window exists: the Russian locale
// as the default, the formats above and the editors' row counter at 1.
void initialiseProcess();

// The "about" text: "Версия программы: " and the program file's version.
QString aboutText();

// The help file "SobrantHelp.chm" in the given directory (the executable's).
QString helpFilePath(const QString &applicationDir);

} // namespace tramelo
