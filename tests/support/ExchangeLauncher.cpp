/*
 * Asks a separate exchange launcher, reached at the base address in TRAMELO_EXCHANGE_LAUNCHER, to
 * start exchanges, stop them and return their stderr. Each call posts plain text to one path:
 * /start takes the arguments one per line and answers "id port", while /stop and /stderr take the
 * id.
 */
#include "support/ExchangeLauncher.h"

#include "platform/HttpTransport.h"

namespace tramelo::test {

namespace {

QString launcher()
{
    return qEnvironmentVariable("TRAMELO_EXCHANGE_LAUNCHER");
}

HttpReply call(const QString &path, const QByteArray &body)
{
    HttpSettings settings;
    // Short calls on loopback; no proxy of the system's applies to them.
    settings.stallTimeoutMs = 0;
    return HttpTransport::post(launcher() + path, body, {{"Content-Type", "text/plain"}}, settings);
}

} // namespace

bool exchangeLauncherInUse()
{
    return !launcher().isEmpty();
}

int launchExchange(const QStringList &args, int *port, QString *error)
{
    try {
        const HttpReply r = call(QStringLiteral("/start"), args.join(QLatin1Char('\n')).toUtf8());
        // A reply of "3 41234" gives exchange id 3 on port 41234. Non-numeric parts become 0
        // through toInt.
        const QStringList parts = QString::fromUtf8(r.body).split(QLatin1Char(' '));
        if (r.status == 200 && parts.size() == 2) {
            *port = parts[1].toInt();
            return parts[0].toInt();
        }
        *error = QString::fromUtf8(r.body);
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
    }
    // The result is -1 both for a refused or malformed reply, whose body becomes the reason, and
    // for a transport exception.
    return -1;
}

void stopLaunchedExchange(int id)
{
    try {
        call(QStringLiteral("/stop"), QByteArray::number(id));
    } catch (const std::exception &) {
        // The launcher has gone, and its exchanges with it.
    }
}

QString launchedExchangeErrors(int id)
{
    try {
        return QString::fromUtf8(call(QStringLiteral("/stderr"), QByteArray::number(id)).body);
    } catch (const std::exception &) {
        // If the launcher is unreachable, the caller gets empty text rather than an exception.
        return {};
    }
}

} // namespace tramelo::test
