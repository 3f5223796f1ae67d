// tramelo-cli dataset: opens (or executes) one provider of the remote-dataset
// channel through the data module's connection, as the client's datasets do.
#include "CliCommon.h"

#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "remote/data_Unit.h"

namespace tramelo::cli {

namespace {

// Maps a type name to its FieldType, matching case-insensitively, so "Integer" and "INTEGER" both
// give FieldType::Integer. Any other name, an empty one included, is a usage error that quotes the
// text as given.
FieldType typeFromText(const QString &t)
{
    static const QMap<QString, FieldType> types = {
        {QStringLiteral("string"), FieldType::String},   {QStringLiteral("integer"), FieldType::Integer},
        {QStringLiteral("float"), FieldType::Float},     {QStringLiteral("boolean"), FieldType::Boolean},
        {QStringLiteral("date"), FieldType::Date},       {QStringLiteral("cursor"), FieldType::Cursor},
    };
    const auto it = types.constFind(t.toLower());
    if (it == types.cend())
        throw UsageError(QStringLiteral("unknown parameter type '%1'").arg(t));
    return it.value();
}

// Unlike the type, the direction is compared exactly. The caller lowers it first, so "IN" arrives
// here as "in".
ParamType dirFromText(const QString &d)
{
    if (d == QLatin1String("in"))
        return ParamType::Input;
    if (d == QLatin1String("out"))
        return ParamType::Output;
    if (d == QLatin1String("inout"))
        return ParamType::InputOutput;
    throw UsageError(QStringLiteral("unknown parameter direction '%1'").arg(d));
}

// Converts a parameter's value text to a QVariant of its declared type. Text that does not parse
// throws a usage error naming the parameter.
QVariant valueFor(FieldType type, const QString &text, const QString &name)
{
    bool ok = true;
    QVariant v;
    switch (type) {
    case FieldType::Integer:
        // The text is trimmed first, so " 42 " gives 42, while "4.2" fails.
        v = text.trimmed().toInt(&ok);
        break;
    case FieldType::Float:
        v = strToFloat(text, &ok);
        break;
    case FieldType::Boolean: {
        const QString t = text.trimmed().toLower();
        // After trimming and lowering, only these four spellings are accepted, so "yes" or "2" is
        // refused.
        ok = t == QLatin1String("true") || t == QLatin1String("false") || t == QLatin1String("1") || t == QLatin1String("0");
        v = t == QLatin1String("true") || t == QLatin1String("1");
        break;
    }
    case FieldType::Date: {
        // The platform's date format is tried first, and the ISO form only when that gives no
        // valid date.
        QDate d = strToDate(text);
        if (!d.isValid())
            d = QDate::fromString(text.trimmed(), Qt::ISODate);
        ok = d.isValid();
        v = d;
        break;
    }
    // String, Cursor and any other type keep the text untrimmed.
    default:
        v = text;
        break;
    }
    if (!ok)
        throw UsageError(QStringLiteral("parameter %1: '%2' is not a valid value of its type").arg(name, text));
    return v;
}

// Takes every option, then declares each --param on the dataset in the order given. It then either
// executes the provider or opens it and prints its rows as tab-separated text. Finally it prints
// every non-cursor output parameter.
int runDataset(CliArgs &args)
{
    args.requireUrl(); // before anything else is parsed
    QString provider;
    // An option given with an empty value counts as missing.
    if (!args.take(QStringLiteral("--provider"), &provider) || provider.isEmpty())
        throw UsageError(QStringLiteral("--provider is required"));
    const QStringList specs = args.takeAll(QStringLiteral("--param"));
    const bool execute = args.takeFlag(QStringLiteral("--execute"));
    args.requireNoRest();

    Tdata_Mod dm;
    configureDataModule(dm, args);
    // ds is declared after dm, so it is destroyed first and never outlives the connection it
    // holds.
    ClientDataSet ds(QStringLiteral("cli"), provider, &dm.SoapConnection1);

    for (const QString &spec : specs) {
        // NAME:TYPE:DIR[=VALUE]
        const qsizetype eq = spec.indexOf(QLatin1Char('='));
        const QString head = eq < 0 ? spec : spec.left(eq);
        const QStringList parts = head.split(QLatin1Char(':'));
        // A head with other than three parts, such as "ID:integer", is refused, as is an empty
        // name.
        if (parts.size() != 3 || parts[0].isEmpty())
            throw UsageError(QStringLiteral("expected --param NAME:TYPE:DIR[=VALUE], got '%1'").arg(spec));
        const FieldType type = typeFromText(parts[1]);
        Param &p = ds.params().createParam(type, parts[0], dirFromText(parts[2].toLower()));
        // Without '=' the parameter is left unset. "NAME:string:in=" sets an empty string, while
        // "NAME:integer:in=" fails to parse.
        if (eq >= 0)
            p.setValue(valueFor(type, spec.mid(eq + 1), parts[0]));
    }

    if (execute) {
        // Executing prints no rows, only the output parameters below.
        ds.execute();
    } else {
        ds.open();
        QStringList header;
        for (const DataField &f : ds.fieldDefs())
            header.append(f.name);
        out(header.join(QLatin1Char('\t')));
        for (ds.first(); !ds.eof(); ds.next()) {
            QStringList cells;
            for (int i = 0; i < ds.fieldCount(); ++i) {
                QString text = ds.field(i).asString();
                // Tabs and line feeds inside a value become spaces and carriage returns are
                // dropped. Each record therefore stays on one line, with one column per tab.
                text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
                text.remove(QLatin1Char('\r'));
                cells.append(text);
            }
            out(cells.join(QLatin1Char('\t')));
        }
    }
    // This runs after both branches, so out and in-out parameters follow any rows as NAME=VALUE
    // lines. Cursor-typed ones are skipped.
    for (const Param &p : ds.params()) {
        if (p.paramType() == ParamType::Output || p.paramType() == ParamType::InputOutput) {
            if (p.dataType() != FieldType::Cursor)
                out(p.name() + QLatin1Char('=') + p.asString());
        }
    }
    return 0;
}

const CliRegistrar reg("dataset",
                       "dataset --url BASE --provider NAME [--param NAME:TYPE:DIR[=VALUE]]... [--execute]",
                       runDataset);

} // namespace

} // namespace tramelo::cli
