#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <cstring>

namespace tramelo {

namespace {

// The Windows codes for the two failures, which the messages carry.
constexpr int kModuleNotFound = 126;
constexpr int kBadModuleFormat = 193;

} // namespace

void *DynamicLibrary::open(const QString &name, Failure *failure, int *systemCode)
{
    dlerror();
    void *handle = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        *failure = Failure::None;
        *systemCode = 0;
        return handle;
    }
    const char *why = dlerror();
    // A missing module (or one of its dependencies) is the normal case.
    const bool missing = !why || std::strstr(why, "No such file");
    *failure = missing ? Failure::NotFound : Failure::NotLoadable;
    *systemCode = missing ? kModuleNotFound : kBadModuleFormat;
    return nullptr;
}

void *DynamicLibrary::symbol(void *handle, const char *name)
{
    return dlsym(handle, name);
}

void DynamicLibrary::close(void *handle)
{
    if (handle)
        dlclose(handle);
}

QString DynamicLibrary::fileName(const QString &base)
{
    return base + QStringLiteral(".so");
}

} // namespace tramelo
