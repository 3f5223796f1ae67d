#include "platform/DynamicLibrary.h"

#include <windows.h>

namespace tramelo {

void *DynamicLibrary::open(const QString &name, Failure *failure, int *systemCode)
{
    // No "cannot load" message box from the system: the caller reports.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t *>(name.utf16()));
    const DWORD error = module ? 0 : GetLastError();
    SetThreadErrorMode(oldMode, nullptr);
    *systemCode = int(error);
    if (module) {
        *failure = Failure::None;
        return reinterpret_cast<void *>(module);
    }
    // A missing module (or one of its dependencies) is the normal case.
    const bool missing = error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    *failure = missing ? Failure::NotFound : Failure::NotLoadable;
    return nullptr;
}

void *DynamicLibrary::symbol(void *handle, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void DynamicLibrary::close(void *handle)
{
    if (handle)
        FreeLibrary(static_cast<HMODULE>(handle));
}

QString DynamicLibrary::fileName(const QString &base)
{
    return base + QStringLiteral(".dll");
}

} // namespace tramelo
