#pragma once

#include <QString>

namespace tramelo {

// Version information of the program file, compiled in (the platform reads it
// from the executable's resources).
struct VersionInfo {
    QString fileVersion;  // "1.0.22.2"
    QString internalName; // the program's internal name
    // Language and code page of the first translation, as eight hex digits.
    QString translation;

    static const VersionInfo &program();
};

} // namespace tramelo
