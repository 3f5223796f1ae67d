/*
 * Holds the process-wide worker factory pointer; an atomic keeps setting and reading it from
 * different threads well defined, and the pointer never owns the factory.
 */
#include "login/LoginWorkerFactory.h"

#include <atomic>

namespace tramelo {

const QString kSignatureMeansMissing = QStringLiteral("Вход с использованием ЭЦП недоступен: не установлены средства ЭЦП");

namespace {
std::atomic<LoginWorkerFactory *> g_factory{nullptr};
}

void setLoginWorkerFactory(LoginWorkerFactory *factory)
{
    g_factory = factory;
}

LoginWorkerFactory *loginWorkerFactory()
{
    return g_factory;
}

} // namespace tramelo
