// tramelo-cli: runs the client's own code paths from the command line, for
// support and scripting.
#include "CliCommon.h"

#include "platform/ConsoleOutput.h"
#include "platform/Errors.h"
#include "platform/ProcessSetup.h"
#include "remote/data_Unit.h"

#include <QCoreApplication>
#include <QStringEncoder>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace tramelo::cli {

namespace {

// usage is the one-line synopsis shown in the help text and again after a usage error. run is
// called with the parsed common options.
struct Entry {
    const char *usage;
    CliCommand run;
};

// A function-local static map is created on first call. Registrars in any file can therefore add
// to it during static initialization, whatever the order in which those files initialize.
std::map<QString, Entry> &commands()
{
    static std::map<QString, Entry> c;
    return c;
}

void printUsage(FILE *to)
{
    std::fputs("Usage: tramelo-cli COMMAND [options]\n\nCommands:\n", to);
    // std::map keeps the entries ordered by name, so the commands are listed sorted.
    for (const auto &[name, entry] : commands())
        std::fprintf(to, "  %s\n", entry.usage);
    std::fputs("\nCommon options:\n"
               "  --url BASE                base address of the service\n"
               "  --proxy HOST:PORT         HTTP proxy (default: the environment's)\n"
               "  --proxy-user NAME         proxy user name\n"
               "  --proxy-password TEXT     proxy password\n"
               "  --insecure                accept server certificates that do not verify\n"
               "  --stall-timeout SECONDS   a call without progress for this long has timed out (default 60)\n",
               to);
}

} // namespace

CliRegistrar::CliRegistrar(const char *name, const char *usage, CliCommand run)
{
    // A second registration under the same name replaces the first.
    commands()[QString::fromLatin1(name)] = Entry{usage, std::move(run)};
}

// Finds the first occurrence anywhere in rest and takes the next token as its value, even if that
// token starts with "--". Both tokens are removed. With rest ["--in", "a", "--out"], take("--out")
// throws. A repeated option leaves its later copies for requireNoRest to report, unless takeAll is
// used.
bool CliArgs::take(const QString &name, QString *value)
{
    const qsizetype i = rest.indexOf(name);
    if (i < 0)
        return false;
    if (i + 1 >= rest.size())
        throw UsageError(QStringLiteral("%1 needs a value").arg(name));
    *value = rest.at(i + 1);
    rest.remove(i, 2);
    return true;
}

QStringList CliArgs::takeAll(const QString &name)
{
    QStringList values;
    QString v;
    // Repeats take until the option is gone, so the values come back in the order they appeared.
    while (take(name, &v))
        values.append(v);
    return values;
}

bool CliArgs::takeFlag(const QString &name)
{
    // Removes every occurrence and returns true if there was at least one, so a repeated flag is
    // not left over for requireNoRest.
    return rest.removeAll(name) > 0;
}

bool CliArgs::takePort(const QString &name, int *port)
{
    QString value;
    if (!take(name, &value))
        return false;
    bool ok = false;
    const int n = value.toInt(&ok);
    // Accepts 1 to 65535 and leaves *port unchanged when the option is absent.
    if (!ok || n <= 0 || n > 65535)
        throw UsageError(QStringLiteral("%1 needs a TCP port").arg(name));
    *port = n;
    return true;
}

bool CliArgs::takePassword(QString *password)
{
    // Both forms are taken before they are compared, so each is consumed from rest even when the
    // pair is refused.
    const bool fromStdin = takeFlag(QStringLiteral("--password-stdin"));
    const bool given = take(QStringLiteral("--password"), password);
    if (fromStdin && given)
        throw UsageError(QStringLiteral("--password and --password-stdin exclude each other"));
    if (fromStdin) {
        // Reads a single line from standard input; readLine drops the line ending.
        QTextStream input(stdin);
        *password = input.readLine();
    }
    // False when neither form is given, in which case *password is left as it was.
    return fromStdin || given;
}

QString CliArgs::requireUrl() const
{
    // The URL is filled from --url by run(). A blank or whitespace-only value counts as missing.
    // The URL is returned untrimmed; configureDataModule trims it.
    if (url.trimmed().isEmpty())
        throw UsageError(QStringLiteral("--url is required"));
    return url;
}

void CliArgs::requireNoRest() const
{
    // Only the first leftover token is named.
    if (!rest.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument '%1'").arg(rest.first()));
}

void configureDataModule(Tdata_Mod &dm, const CliArgs &args)
{
    dm.SetServiceBase(args.requireUrl().trimmed());
    dm.SetProxy(args.http.proxy, args.http.proxyUser, args.http.proxyPassword);
    dm.SetAllowInvalidCertificates(args.http.allowInvalidCertificates);
}

void OutStream::write(QStringView text)
{
    // Pieces small enough that their UTF-8 (at most three bytes a UTF-16
    // unit) fits the buffer's free room.
    while (!text.isEmpty()) {
        // Flushes when fewer than 3 * 1024 bytes are free, so each pass has room for at least 1024
        // UTF-16 units. For example, 5000 free bytes allow 1666 units in this pass.
        if (kCapacity - m_used < 3 * 1024)
            flush();
        const qsizetype room = (kCapacity - m_used) / 3;
        qsizetype n = std::min(text.size(), room);
        // Only when more text follows: the high surrogate is held back for the next pass, so each
        // encoder call sees whole pairs.
        if (n < text.size() && text.at(n - 1).isHighSurrogate())
            --n; // never split a surrogate pair
        // A fresh encoder for each piece carries no state between pieces, which is why surrogate
        // pairs must not be split across pieces.
        QStringEncoder utf8(QStringEncoder::Utf8);
        char *end = utf8.appendToBuffer(m_buffer.data() + m_used, text.left(n));
        // appendToBuffer returns the end of what it wrote, which becomes the new fill level.
        m_used = end - m_buffer.constData();
        text = text.mid(n);
    }
}

void OutStream::flush()
{
    // Buffered bytes are written first. stdout is flushed even when the buffer is empty.
    if (m_used > 0) {
        std::fwrite(m_buffer.constData(), 1, size_t(m_used), stdout);
        m_used = 0;
    }
    std::fflush(stdout);
}

OutStream &stdoutStream()
{
    // One buffer serves the whole process. main() flushes it after the command returns, so output
    // still buffered at exit is written.
    static OutStream stream;
    return stream;
}

void out(const QString &line)
{
    OutStream &s = stdoutStream();
    s.write(line);
    s.write('\n');
}

QString clipped(const QString &text)
{
    // Only messages on standard error are clipped. If the cut would end on a high surrogate, one
    // unit less is kept. The suffix counts the dropped UTF-16 units; for example, 10 dropped gives
    // " ... (10 more characters)".
    if (text.size() <= kMaxMessageChars)
        return text;
    qsizetype keep = kMaxMessageChars;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral(" ... (%1 more characters)").arg(text.size() - keep);
}

void err(const QString &line)
{
    stdoutStream().flush(); // keeps the two streams in order on a terminal
    // Written as UTF-8, which matches the UTF-8 console output set up in main().
    std::fputs(clipped(line).toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

} // namespace tramelo::cli

namespace {

int run(int argc, char **argv);

} // namespace

int main(int argc, char **argv)
{
    // The process and console are set up before any command runs. The final flush writes any
    // standard output still held in OutStream.
    tramelo::prepareProcess();
    tramelo::useUtf8ConsoleOutput();
    const int rc = run(argc, argv);
    tramelo::cli::stdoutStream().flush();
    return rc;
}

namespace {

int run(int argc, char **argv)
{
    using namespace tramelo;
    using namespace tramelo::cli;
    // The application object supplies the arguments. mid(1) drops the program name.
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // With no arguments, usage goes to standard error with exit code 2. An explicit --help or -h
    // sends it to standard output with exit code 0.
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    const auto it = commands().find(name);
    if (it == commands().end()) {
        err(QStringLiteral("tramelo-cli: unknown command '%1'").arg(name));
        printUsage(stderr);
        return 2;
    }
    CliArgs cli;
    cli.rest = args;
    // The common options are taken out of rest before the command runs. They may therefore appear
    // anywhere among the command's own arguments.
    try {
        QString v;
        // --url is optional at this point; commands that need it call requireUrl.
        cli.take(QStringLiteral("--url"), &cli.url);
        if (cli.take(QStringLiteral("--proxy"), &v))
            cli.http.proxy = v;
        if (cli.take(QStringLiteral("--proxy-user"), &v))
            cli.http.proxyUser = v;
        if (cli.take(QStringLiteral("--proxy-password"), &v))
            cli.http.proxyPassword = v;
        cli.http.allowInvalidCertificates = cli.takeFlag(QStringLiteral("--insecure"));
        // How long a call may go without progress before it counts as timed out.
        if (cli.take(QStringLiteral("--stall-timeout"), &v)) {
            bool ok = false;
            const int seconds = v.trimmed().toInt(&ok);
            if (!ok || seconds < 0)
                throw UsageError(QStringLiteral("--stall-timeout needs seconds, got '%1'").arg(v));
            // The timeout is set both as the process-wide default and in the command's HTTP
            // settings. For example, 30 seconds gives 30000 ms. Zero is accepted.
            setStallTimeoutMsByDefault(seconds * 1000);
            cli.http.stallTimeoutMs = seconds * 1000;
        }
        // Code paths that build their own settings (the login worker among
        // them) take the opt-in from the process-wide default.
        setAllowInvalidCertificatesByDefault(cli.http.allowInvalidCertificates);
        // The command's return value becomes the process exit code.
        return it->second.run(cli);
    } catch (const UsageError &e) {
        err(QStringLiteral("tramelo-cli %1: %2").arg(name, e.message));
        err(QStringLiteral("usage: ") + QString::fromLatin1(it->second.usage));
        return 2;
    } catch (const TransportError &e) {
        // A positive status is shown in front of the message, as in "HTTP 404: ...". Otherwise
        // only the message is printed.
        err(e.status() > 0 ? QStringLiteral("HTTP %1: %2").arg(e.status()).arg(e.message()) : e.message());
        return 1;
    } catch (const Error &e) {
        err(e.message());
        return 1;
    } catch (const std::exception &e) {
        err(QString::fromUtf8(e.what()));
        return 1;
    }
}

} // namespace
