#pragma once

#include "platform/HttpTransport.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <stdexcept>

namespace tramelo {
class Tdata_Mod;
}

namespace tramelo::cli {

// Arguments of one subcommand after the common options were taken out.
struct CliArgs {
    QString url;          // --url
    HttpSettings http;    // --proxy, --proxy-user, --proxy-password, --insecure
    QStringList rest;     // everything else, in order

    // Takes "--name VALUE" out of rest; false when absent. Raises UsageError
    // when the option is last and has no value.
    bool take(const QString &name, QString *value);
    // Takes every "--name VALUE" out of rest, in order.
    QStringList takeAll(const QString &name);
    bool takeFlag(const QString &name);
    // Takes "--name PORT"; false when absent, a usage error when PORT is no
    // TCP port.
    bool takePort(const QString &name, int *port);
    // Takes "--password TEXT" or "--password-stdin", which reads the first
    // line of standard input (without its line break): a password in the
    // arguments shows in process lists. False when neither was given; a usage
    // error for both.
    bool takePassword(QString *password);
    // The URL, or a usage error when it was not given.
    QString requireUrl() const;
    // A usage error when anything is left over.
    void requireNoRest() const;
};

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &m) : std::runtime_error(m.toStdString()), message(m) {}
    QString message;
};

using CliCommand = std::function<int(CliArgs &)>;

// Points the data module's two channels at the given base address with the
// common proxy and certificate options.
void configureDataModule(Tdata_Mod &dm, const CliArgs &args);

// Subcommands register themselves from their own source files.
struct CliRegistrar {
    CliRegistrar(const char *name, const char *usage, CliCommand run);
};

// Standard output through one buffer: texts are converted to UTF-8 straight
// into it and written in large blocks, flushed before anything goes to
// stderr and when the program ends.
class OutStream {
public:
    OutStream() { m_buffer.resize(kCapacity); }
    ~OutStream() { flush(); }
    OutStream(const OutStream &) = delete;
    OutStream &operator=(const OutStream &) = delete;

    void write(QStringView text);
    void write(char c)
    {
        if (m_used >= kCapacity)
            flush();
        m_buffer[m_used++] = c;
    }
    void flush();

private:
    static constexpr qsizetype kCapacity = 1 << 16;
    QByteArray m_buffer;
    qsizetype m_used = 0;
};
OutStream &stdoutStream();

// Writes UTF-8 text and a line break to stdout / stderr. Messages to stderr
// carry server texts (fault strings) of any length: they are cut to their
// first kMaxMessageChars characters.
constexpr qsizetype kMaxMessageChars = 2000;
QString clipped(const QString &text);
void out(const QString &line);
void err(const QString &line);

} // namespace tramelo::cli
