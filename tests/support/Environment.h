#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace tramelo::test {

// Sets an environment variable (unsets it for a null value) for the life of
// the object, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

// Runs this process's local-time conversions in the named zone (TZ, e.g.
// "Europe/Moscow") for the life of the object, whatever zone the suite runs
// in. Programs the test starts inherit it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray &zone) : m_tz("TZ", zone) { tzset(); }

private:
    struct Retzset {
        ~Retzset() { tzset(); }
    };
    Retzset m_after; // destroyed last: after m_tz has put the old value back
    ScopedEnv m_tz;
};

} // namespace tramelo::test
