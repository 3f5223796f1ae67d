// tramelo-cli loader: one call of the bid-loading interface through the data
// module's own client (with its reply decompression).
#include "CliCommon.h"

#include "platform/Errors.h"
#include "remote/data_Unit.h"

#include <QFile>
#include <QRegularExpression>

namespace tramelo::cli {

namespace {

// Reads a file as UTF-8 lines, turning CRLF into LF and dropping one final line feed. So
// "a\r\nb\r\n" gives two lines, while an empty file or one holding only a line feed gives none.
// Blank lines in between are kept.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1").arg(path));
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// A value as one text; array items one to a line, written as they are read
// rather than gathered first.
void writeValue(const QString &prefix, const SoapValue &v)
{
    OutStream &s = stdoutStream();
    if (v.isArray() || v.isStruct()) {
        if (!v.isArray())
            v.toStringList(); // a structure of compounds raises before anything is written
        s.write(prefix);
        bool first = true;
        // The prefix is written once, and each item after the first goes on its own line.
        v.forEachText([&](const QString &item) {
            if (!first)
                s.write('\n');
            first = false;
            s.write(item);
        });
    } else {
        const QString text = v.toString();
        s.write(prefix);
        s.write(text);
    }
    // Every value ends with one line feed, so an empty array prints just its prefix.
    s.write('\n');
}

// Calls one named loader operation with parameters from NAME=VALUE arguments. It then prints the
// declared result and each Var or Out part of the reply.
int runLoader(CliArgs &args)
{
    args.requireUrl(); // before anything else is parsed
    if (args.rest.isEmpty())
        throw UsageError(QStringLiteral("the operation is missing"));
    // The first remaining argument names the operation, and every later one must be NAME=VALUE.
    const QString opName = args.rest.takeFirst();
    const RpcOperation *op = Ivosk_Loader::operation(opName);
    if (!op)
        throw UsageError(QStringLiteral("Ivosk_Loader has no operation '%1'").arg(opName));

    QMap<QString, SoapValue> values;
    QMap<QString, QStringList> arrays;
    // The name must be an identifier with an optional "[]" marking an array item. The value is
    // everything after the first '=', line breaks included.
    static const QRegularExpression pair(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(\\[\\])?=(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    for (const QString &a : std::as_const(args.rest)) {
        const auto m = pair.match(a);
        if (!m.hasMatch())
            throw UsageError(QStringLiteral("expected NAME=VALUE, got '%1'").arg(a));
        const RpcParam *p = op->param(m.captured(1));
        if (!p)
            throw UsageError(QStringLiteral("%1 has no parameter '%2'").arg(op->name, m.captured(1)));
        // Only StringArray parameters are arrays.
        const bool array = p->type == RpcParam::Type::StringArray;
        const QString value = m.captured(3);
        if (!m.captured(2).isEmpty()) {
            if (!array)
                throw UsageError(QStringLiteral("%1 is not an array").arg(p->name));
            // Items from NAME[]=VALUE and lines from NAME=@FILE join one list in the order the
            // arguments come.
            arrays[p->name].append(value);
        } else if (array) {
            if (!value.startsWith(QLatin1Char('@')))
                throw UsageError(QStringLiteral("give the array %1 as %1=@FILE or %1[]=VALUE").arg(p->name));
            arrays[p->name] += readLines(value.mid(1));
        } else {
            // A scalar given twice keeps its last value, since insert replaces it.
            values.insert(p->name, SoapValue::fromString(value));
        }
    }
    // Arrays become values only after every argument is read, so items from several arguments form
    // one list.
    for (auto it = arrays.cbegin(); it != arrays.cend(); ++it)
        values.insert(it.key(), SoapValue::fromStringList(it.value()));

    Tdata_Mod dm;
    configureDataModule(dm, args);
    const SoapMessage reply = dm.GetIvosk_Loader().invoke(op->name, values);

    // A result is printed only when the operation declares one and the reply carries it. A Boolean
    // prints as true or false.
    if (op->result != RpcOperation::Result::None) {
        if (const SoapValue *r = reply.result()) {
            if (op->result == RpcOperation::Result::Boolean)
                out(r->toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            else
                writeValue(QString(), *r);
        }
    }
    // Var and Out parameters print in declaration order. One missing from the reply prints as
    // "NAME=" with nothing after it.
    for (const RpcParam &p : op->params) {
        if (p.dir != RpcParam::Dir::Var && p.dir != RpcParam::Dir::Out)
            continue;
        const SoapValue *v = reply.part(p.name);
        if (v)
            writeValue(p.name + QLatin1Char('='), *v);
        else
            out(p.name + QLatin1Char('='));
    }
    return 0;
}

const CliRegistrar reg("loader", "loader --url BASE OPERATION NAME=VALUE... (arrays: NAME=@FILE or NAME[]=VALUE)",
                       runLoader);

} // namespace

} // namespace tramelo::cli
