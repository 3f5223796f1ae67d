#pragma once

#include <QString>

namespace tramelo {

// A shared library loaded at run time: dlopen on Linux, LoadLibrary on
// Windows. The name is a file name looked up the system's own way, or a path.
class DynamicLibrary {
public:
    enum class Failure {
        None,
        // The file (or a library it needs) is not there.
        NotFound,
        // It is there but cannot be loaded (not a library of this platform, ...).
        NotLoadable,
    };

    // The library's handle, or null with the failure and the system's error
    // code (the Windows code of the same case on Linux, whose loader has none).
    static void *open(const QString &name, Failure *failure, int *systemCode);
    // An exported function; null when the library lacks it.
    static void *symbol(void *handle, const char *name);
    static void close(void *handle);

    // A library's file name on this platform: base + ".so" or ".dll".
    static QString fileName(const QString &base);
};

} // namespace tramelo
