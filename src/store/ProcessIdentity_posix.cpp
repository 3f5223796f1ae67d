#include "store/ProcessIdentity.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tramelo::store {

namespace {

QString bootId()
{
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
}

// Field 22 of /proc/PID/stat (the start time in clock ticks since boot); the
// command name before it may hold blanks and parentheses, so fields are
// counted after its closing parenthesis.
QString startTimeOf(qint64 pid, bool *zombie = nullptr)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the name: state is field 3, so start time (22) is index 19.
    if (zombie)
        *zombie = !fields.isEmpty() && fields[0] == "Z";
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

} // namespace

QString currentProcessIdentity()
{
    const qint64 pid = qint64(::getpid());
    return QStringLiteral("%1:%2:%3").arg(bootId()).arg(pid).arg(startTimeOf(pid));
}

bool processRunning(const QString &identity)
{
    const QStringList parts = identity.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return false;
    if (parts[0] != bootId())
        return false; // the computer was restarted since
    bool ok = false;
    const qint64 pid = parts[1].toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    bool zombie = false;
    const QString start = startTimeOf(pid, &zombie);
    return !zombie && !start.isEmpty() && start == parts[2];
}

QString currentUserName()
{
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

void makeFilePrivate(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && (st.st_mode & 077))
        ::chmod(native.constData(), st.st_mode & 0700);
}

void makeFolderPrivate(const QString &path)
{
    ::chmod(QFile::encodeName(path).constData(), 0700);
}

} // namespace tramelo::store
