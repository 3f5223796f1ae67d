#pragma once

#include <QString>

namespace tramelo {

class TUniForm;

// "Файл → Загрузить лоты из файла..." and "Сохранить лоты в файл..." on the
// editor the main window shows (see editor/LotFile.h for the format). The
// value being typed is posted first. Load returns false when the file could
// not be read at all; report holds what the user must be told, empty when
// every line was taken. Save returns false with the reason in error.
bool LoadLotsFromFile(TUniForm &form, const QString &path, QString &report);
bool SaveLotsToFile(TUniForm &form, const QString &path, QString &error);

} // namespace tramelo
