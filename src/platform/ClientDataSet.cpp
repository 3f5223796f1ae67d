/*
 * Implements an in-memory client dataset fed by a remote application server over SOAP. Params
 * holds named, typed parameters. RemoteConnection encodes them as nested variant arrays, calls the
 * server's SAS_ operations, and decodes the returned parameters and data packets. ClientDataSet
 * stores rows in DataSetRows, which maps row numbers onto shared packet rows or locally written
 * copies. m_visible lists the rows that pass the optional filter, and the cursor (m_current,
 * m_bof, m_eof) is a position in m_visible. Changes go through m_buffer in Edit or Insert state
 * and reach the rows only on post; post then reapplies the filter.
 */
#include "platform/ClientDataSet.h"

#include <numeric>

#include "platform/DateTimeFields.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"

#include <QtMath>

namespace tramelo {

// ------------------------------------------------------------------ Param(s)

QString Param::asString() const { return variantToText(m_value); }

// A null value reads as 0. A value QVariant cannot turn into an int, such as the string "abc",
// raises DataSetError.
int Param::asInteger() const
{
    if (m_value.isNull())
        return 0;
    bool ok = false;
    const int v = m_value.toInt(&ok);
    if (!ok)
        throw DataSetError(QStringLiteral("'%1' is not a valid integer value").arg(m_value.toString()));
    return v;
}

double Param::asFloat() const
{
    if (m_value.isNull())
        return 0.0;
    bool ok = false;
    const double v = m_value.toDouble(&ok);
    if (!ok)
        throw DataSetError(QStringLiteral("'%1' is not a valid floating point value").arg(m_value.toString()));
    return v;
}

// Names are not checked for duplicates; findParam returns the first match.
Param &Params::createParam(FieldType type, const QString &name, ParamType direction)
{
    m_items.emplace_back(name, type, direction);
    return m_items.back();
}

// Matching ignores case, so "id" finds a parameter named "ID".
Param *Params::findParam(QStringView name)
{
    for (Param &p : m_items) {
        if (QStringView(p.name()).compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

const Param *Params::findParam(QStringView name) const
{
    // The const overloads reuse the non-const search, which does not modify the list.
    return const_cast<Params *>(this)->findParam(name);
}

Param &Params::paramByName(QStringView name)
{
    if (Param *p = findParam(name))
        return *p;
    throw DataSetError(QStringLiteral("Parameter '%1' not found").arg(name));
}

const Param &Params::paramByName(QStringView name) const
{
    return const_cast<Params *>(this)->paramByName(name);
}

// ---------------------------------------------------------- RemoteConnection

const QString RemoteConnection::kInterfaceId = QStringLiteral("IAppServerSOAP - {C99F4735-D6D2-495C-8CA2-E53E5A439E61}");
const QString RemoteConnection::kSoapAction = QStringLiteral("http://www.borland.com/namespaces/Types-IAppServerSOAP");

RemoteConnection::RemoteConnection()
{
    m_client.setInterfaceNamespace(QLatin1String(soapns::Types));
    m_client.setSoapActionTemplate(kSoapAction);
}

namespace {

SoapValue encodeValue(const Param &p)
{
    const QVariant &v = p.value();
    // A null or invalid value is sent as a SOAP null, whatever the declared type.
    if (v.isNull() || !v.isValid())
        return SoapValue::null();
    bool ok = true;
    SoapValue out;
    switch (p.dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
        // Word goes as a SOAP int, like SmallInt and Integer.
        out = SoapValue::fromInt(v.toInt(&ok));
        break;
    case FieldType::LargeInt:
        out = SoapValue::fromLong(v.toLongLong(&ok));
        break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        // Currency and the BCD kinds are sent as doubles, so they carry only double precision.
        out = SoapValue::fromDouble(v.toDouble(&ok));
        break;
    case FieldType::Boolean:
        out = SoapValue::fromBool(v.toBool());
        break;
    case FieldType::Date:
    case FieldType::DateTime: {
        // A QDate is first turned into a QDateTime through dateTimeFields.
        const QDateTime dt = v.typeId() == QMetaType::QDate ? dateTimeFields(v.toDate()) : v.toDateTime();
        ok = dt.isValid();
        // Written without a zone designator as yyyy-MM-ddThh:mm:ss.zzz. xsdDateTime reads such a
        // text back as zoneless fields.
        out = SoapValue::scalar(QStringLiteral("dateTime"), dt.toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz")));
        break;
    }
    default:
        out = SoapValue::fromString(v.toString());
        break;
    }
    // ok is set by the numeric conversions and by the date check. A LargeInt parameter holding
    // "x", for example, fails here with its name and value in the message.
    if (!ok)
        throw DataSetError(QStringLiteral("Parameter '%1' holds '%2', which does not fit its type")
                               .arg(p.name(), v.toString()));
    return out;
}

// An xsd:dateTime as it is written: without a zone designator its fields as
// they are (in no zone of ours, where they might not exist), with one the
// value with its offset.
QDateTime xsdDateTime(const QString &text)
{
    const qsizetype t = text.indexOf(QLatin1Char('T'));
    // Text without a 'T' is a date alone, read as an ISO date.
    if (t < 0)
        return dateTimeFields(QDate::fromString(text, Qt::ISODate));
    const QString time = text.mid(t + 1);
    // Only the text after 'T' is searched, so the hyphens of the date part do not count as an
    // offset.
    const bool zoned = time.endsWith(QLatin1Char('Z')) || time.contains(QLatin1Char('+')) || time.contains(QLatin1Char('-'));
    // A zoneless value is parsed as UTC so that its fields stay as written. "…T12:30:00" keeps
    // 12:30, and dateTimeFields then rewraps those fields.
    const QDateTime dt = QDateTime::fromString(zoned ? text : text + QLatin1Char('Z'), Qt::ISODateWithMs);
    return zoned ? dt : dateTimeFields(dt);
}

QVariant decodeValue(const SoapValue &v, FieldType declared)
{
    // Null is tested before bytes, and bytes before the type name, so a null dateTime never
    // reaches the date parser.
    if (v.isNull())
        return {};
    if (v.isBytes())
        return v.toBytes();
    const QString &type = v.typeName();
    // The small XSD integer types become int. long and unsignedInt, whose range can exceed int,
    // become long.
    if (type == QLatin1String("int") || type == QLatin1String("short") || type == QLatin1String("byte")
        || type == QLatin1String("unsignedShort") || type == QLatin1String("unsignedByte"))
        return v.toInt();
    if (type == QLatin1String("long") || type == QLatin1String("unsignedInt"))
        return v.toLong();
    if (type == QLatin1String("double") || type == QLatin1String("float") || type == QLatin1String("decimal"))
        return v.toDouble();
    if (type == QLatin1String("boolean"))
        return v.toBool();
    if (type == QLatin1String("dateTime")) {
        const QDateTime dt = xsdDateTime(v.lexical().trimmed());
        if (!dt.isValid())
            throw SoapParseError(QStringLiteral("'%1' is not a valid date and time").arg(v.lexical()));
        // The declared field type decides between a QDate and a QDateTime result.
        return declared == FieldType::Date ? QVariant(dt.date()) : QVariant(dt);
    }
    // Strings, unknown type names and every other type fall back to text.
    return v.toString();
}

} // namespace

SoapValue RemoteConnection::encodeParams(const Params &params)
{
    // An empty parameter list is sent as null, not as an empty array.
    if (params.count() == 0)
        return SoapValue::null();
    std::vector<SoapValue> items;
    items.reserve(size_t(params.count()));
    for (const Param &p : params) {
        std::vector<SoapValue> fields;
        // Each parameter is a four-element variant array: name, value, data type and direction,
        // the last two as integers. decodeParams reads the same positions.
        fields.push_back(SoapValue::fromString(p.name()));
        fields.push_back(encodeValue(p));
        fields.push_back(SoapValue::fromInt(int(p.dataType())));
        fields.push_back(SoapValue::fromInt(int(p.paramType())));
        items.push_back(SoapValue::variantArray(std::move(fields)));
    }
    return SoapValue::variantArray(std::move(items));
}

Params RemoteConnection::decodeParams(const SoapValue &v)
{
    Params out;
    if (v.isNull())
        return out;
    if (!v.isArray() && !v.isStruct())
        throw SoapParseError(QStringLiteral("The parameter packet is not an array"));
    for (const SoapMember &item : v.members()) {
        const auto &f = item.value.members();
        // Fewer than two elements would leave no value, and more than seven are refused.
        if (f.size() < 2 || f.size() > 7)
            throw SoapParseError(QStringLiteral("A parameter of the packet has %1 elements").arg(f.size()));
        // A short entry defaults to type Unknown and direction Input.
        const FieldType type = f.size() > 2 ? FieldType(f[2].value.toInt()) : FieldType::Unknown;
        const ParamType dir = f.size() > 3 ? ParamType(f[3].value.toInt()) : ParamType::Input;
        Param &p = out.createParam(type, f[0].value.toString(), dir);
        // The value is decoded with the declared type, so a Date parameter yields a QDate.
        p.setValue(decodeValue(f[1].value, type));
    }
    return out;
}

void RemoteConnection::readBackOutputs(const SoapMessage &reply, Params &params)
{
    // Only Output, InputOutput and Result parameters take returned values. Input parameters keep
    // the caller's values, and returned names with no match are dropped.
    const SoapValue *returned = reply.part(u"Params");
    if (!returned || returned->isNull())
        return;
    const Params answer = decodeParams(*returned);
    for (const Param &a : answer) {
        Param *p = params.findParam(a.name());
        if (p && (p->paramType() == ParamType::Output || p->paramType() == ParamType::InputOutput
                  || p->paramType() == ParamType::Result))
            p->setValue(a.value());
    }
}

DataPacket RemoteConnection::getRecords(const QString &provider, Params &params)
{
    // The reply's result part holds the data packet as bytes, and its Params part holds the
    // returned parameters.
    const SoapMessage reply = m_client.call(QStringLiteral("SAS_GetRecords"), {
        {QStringLiteral("ProviderName"), SoapValue::fromString(provider)},
        {QStringLiteral("Count"), SoapValue::fromInt(-1)},
        {QStringLiteral("Options"), SoapValue::fromInt(kPacketOptions)},
        {QStringLiteral("CommandText"), SoapValue::fromString(QString())},
        {QStringLiteral("Params"), encodeParams(params)},
        {QStringLiteral("OwnerData"), SoapValue::null()},
    });
    // A missing or null packet raises an error that names the provider.
    const SoapValue *data = reply.result();
    if (!data || data->isNull())
        throw SoapParseError(QStringLiteral("Provider %1 returned no data packet").arg(provider));
    // The packet is read before the outputs are copied back, so a packet that fails to read leaves
    // params unchanged.
    DataPacket packet = DataPacket::read(data->toBytes());
    readBackOutputs(reply, params);
    return packet;
}

void RemoteConnection::execute(const QString &provider, Params &params)
{
    const SoapMessage reply = m_client.call(QStringLiteral("SAS_Execute"), {
        {QStringLiteral("ProviderName"), SoapValue::fromString(provider)},
        {QStringLiteral("CommandText"), SoapValue::fromString(QString())},
        {QStringLiteral("Params"), encodeParams(params)},
        {QStringLiteral("OwnerData"), SoapValue::null()},
    });
    readBackOutputs(reply, params);
}

Params RemoteConnection::getParams(const QString &provider)
{
    const SoapMessage reply = m_client.call(QStringLiteral("SAS_GetParams"), {
        {QStringLiteral("ProviderName"), SoapValue::fromString(provider)},
        {QStringLiteral("OwnerData"), SoapValue::null()},
    });
    const SoapValue *result = reply.result();
    // A reply with no result gives an empty Params rather than an error.
    return result ? decodeParams(*result) : Params();
}

QStringList RemoteConnection::providerNames()
{
    const SoapMessage reply = m_client.call(QStringLiteral("SAS_GetProviderNames"), {});
    const SoapValue *result = reply.result();
    return result ? result->toStringList() : QStringList();
}

// ---------------------------------------------------------------- filtering

struct FilterExpr {
    // And, Or and Not are inner nodes. The comparison operators are leaves that compare field with
    // literal.
    enum class Op { And, Or, Not, Eq, Ne, Lt, Gt, Le, Ge };
    Op op = Op::Eq;
    // Not uses left only; its right stays null.
    std::shared_ptr<FilterExpr> left, right;
    QString field;
    QVariant literal;
};

namespace {

class FilterParser {
public:
    explicit FilterParser(const QString &text) : m_text(text) {}

    std::shared_ptr<FilterExpr> parse()
    {
        auto e = parseOr();
        skipBlanks();
        // Text left over after a complete expression is an error, as in "a = 1 b".
        if (m_pos != m_text.size())
            fail();
        return e;
    }

private:
    [[noreturn]] void fail()
    {
        throw DataSetError(QStringLiteral("Filter expression '%1' is not valid").arg(m_text));
    }
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    // Matches ignore case and must end at a word boundary. The first two letters of "order" are
    // not taken as the keyword "or", because a letter follows them.
    bool keyword(const char *word)
    {
        skipBlanks();
        const QLatin1String w(word);
        if (m_text.mid(m_pos, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype after = m_pos + w.size();
        if (after < m_text.size() && (m_text.at(after).isLetterOrNumber() || m_text.at(after) == QLatin1Char('_')))
            return false;
        m_pos = after;
        return true;
    }
    std::shared_ptr<FilterExpr> binary(FilterExpr::Op op, std::shared_ptr<FilterExpr> l, std::shared_ptr<FilterExpr> r)
    {
        auto e = std::make_shared<FilterExpr>();
        e->op = op;
        e->left = std::move(l);
        e->right = std::move(r);
        return e;
    }
    std::shared_ptr<FilterExpr> parseOr()
    {
        auto e = parseAnd();
        // Or binds looser than And, and And binds looser than Not. Chains group to the left, so
        // "a=1 or b=2 or c=3" is ((a=1 or b=2) or c=3).
        while (keyword("or"))
            e = binary(FilterExpr::Op::Or, e, parseAnd());
        return e;
    }
    std::shared_ptr<FilterExpr> parseAnd()
    {
        auto e = parseUnary();
        while (keyword("and"))
            e = binary(FilterExpr::Op::And, e, parseUnary());
        return e;
    }
    std::shared_ptr<FilterExpr> parseUnary()
    {
        if (keyword("not"))
            return binary(FilterExpr::Op::Not, parseUnary(), nullptr);
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('(')) {
            ++m_pos;
            auto e = parseOr();
            skipBlanks();
            if (m_pos >= m_text.size() || m_text.at(m_pos) != QLatin1Char(')'))
                fail();
            ++m_pos;
            return e;
        }
        return parseComparison();
    }
    std::shared_ptr<FilterExpr> parseComparison()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        // Field names are runs of letters, digits and underscores. A name in quotes or with a dot
        // fails here.
        while (m_pos < m_text.size() && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == QLatin1Char('_')))
            ++m_pos;
        if (m_pos == start)
            fail();
        auto e = std::make_shared<FilterExpr>();
        e->field = m_text.mid(start, m_pos - start);
        skipBlanks();
        // Two-character operators are tried first, so "<=" is not read as "<" followed by "=".
        static const std::pair<const char *, FilterExpr::Op> ops[] = {
            {"<>", FilterExpr::Op::Ne}, {"<=", FilterExpr::Op::Le}, {">=", FilterExpr::Op::Ge},
            {"=", FilterExpr::Op::Eq},  {"<", FilterExpr::Op::Lt},  {">", FilterExpr::Op::Gt},
        };
        bool found = false;
        for (const auto &[text, op] : ops) {
            const QLatin1String t(text);
            if (m_text.mid(m_pos, t.size()) == t) {
                e->op = op;
                m_pos += t.size();
                found = true;
                break;
            }
        }
        if (!found)
            fail();
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('\'')) {
            QString s;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size())
                    fail();
                const QChar c = m_text.at(m_pos++);
                if (c == QLatin1Char('\'')) {
                    // A doubled quote inside a literal stands for one quote: 'it''s' gives it's.
                    if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('\'')) {
                        s += c;
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                s += c;
            }
            e->literal = s;
        } else {
            const qsizetype numStart = m_pos;
            // An unquoted literal is a number made of digits, dots and signs up to the first other
            // character. In "x = 1e5" it stops at 'e', gives 1, and parse then fails on the
            // leftover text.
            while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == QLatin1Char('.')
                                             || m_text.at(m_pos) == QLatin1Char('-') || m_text.at(m_pos) == QLatin1Char('+')))
                ++m_pos;
            bool ok = false;
            // An empty run fails the conversion, as for an unquoted word in "a = b".
            const double v = m_text.mid(numStart, m_pos - numStart).toDouble(&ok);
            if (!ok)
                fail();
            e->literal = v;
        }
        return e;
    }

    QString m_text;
    qsizetype m_pos = 0;
};

int compareValues(const QVariant &a, const QVariant &literal, bool *comparable)
{
    *comparable = !a.isNull();
    if (!*comparable)
        return 0;
    if (literal.typeId() == QMetaType::Double) {
        bool ok = false;
        // Text cells are parsed with strToFloat; other types go through QVariant's conversion.
        // Text that does not parse is not comparable.
        const double x = a.typeId() == QMetaType::QString ? strToFloat(a.toString(), &ok) : a.toDouble(&ok);
        if (!ok) {
            *comparable = false;
            return 0;
        }
        const double y = literal.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Against a quoted literal, the cell's text form is compared case-sensitively, so "10" sorts
    // before "9".
    return QString::compare(variantToText(a), literal.toString(), Qt::CaseSensitive);
}

bool evaluate(const FilterExpr &e, const QList<DataField> &fields, const QVector<QVariant> &row)
{
    using Op = FilterExpr::Op;
    switch (e.op) {
    case Op::And:
        // Short-circuits: the right side is not evaluated once the left decides.
        return evaluate(*e.left, fields, row) && evaluate(*e.right, fields, row);
    case Op::Or:
        return evaluate(*e.left, fields, row) || evaluate(*e.right, fields, row);
    case Op::Not:
        return !evaluate(*e.left, fields, row);
    default:
        break;
    }
    int idx = -1;
    // The field is looked up for every row evaluated. An unknown name raises on the first row, and
    // an empty dataset never evaluates it.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(e.field, Qt::CaseInsensitive) == 0) {
            idx = i;
            break;
        }
    }
    if (idx < 0)
        throw DataSetError(QStringLiteral("Field '%1' not found").arg(e.field));
    bool comparable = false;
    // A row shorter than the field list reads the missing cell as null.
    const int c = compareValues(idx < row.size() ? row[idx] : QVariant(), e.literal, &comparable);
    // Example: with a null cell, "x = 1" is false and "x <> 1" is true.
    if (!comparable)
        return e.op == Op::Ne;
    switch (e.op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
    default: return false;
    }
}

} // namespace

// ------------------------------------------------------------------- Field

const QString &Field::fieldName() const { return m_ds->m_fields[m_index].name; }
FieldType Field::dataType() const { return m_ds->m_fields[m_index].type; }
// Reads go through the dataset's cell, so in Edit or Insert state they see the edit buffer.
QVariant Field::value() const { return m_ds->cell(m_index); }
bool Field::isNull() const { return m_ds->cell(m_index).isNull(); }
QString Field::asString() const { return variantToText(m_ds->cell(m_index)); }

int Field::asInteger() const
{
    const QVariant &v = m_ds->cell(m_index);
    if (v.isNull())
        return 0;
    bool ok = false;
    int r = v.toInt(&ok);
    // Text is retried trimmed, so " 12 " reads as 12.
    if (!ok && v.typeId() == QMetaType::QString)
        r = v.toString().trimmed().toInt(&ok);
    // A double that toInt rejects is rounded with qRound64; 2.5 gives 3.
    if (!ok && (v.typeId() == QMetaType::Double))
        return int(qRound64(v.toDouble()));
    if (!ok)
        throw DataSetError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    return r;
}

double Field::asFloat() const
{
    const QVariant &v = m_ds->cell(m_index);
    if (v.isNull())
        return 0.0;
    bool ok = false;
    const double r = v.typeId() == QMetaType::QString ? strToFloat(v.toString(), &ok) : v.toDouble(&ok);
    if (!ok)
        throw DataSetError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
    return r;
}

bool Field::asBoolean() const { return m_ds->cell(m_index).toBool(); }

QDate Field::asDate() const
{
    const QVariant &v = m_ds->cell(m_index);
    // A date-time cell gives its date part, and text is parsed by strToDate.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString)
        return strToDate(v.toString());
    return v.toDate();
}

QDateTime Field::asDateTime() const
{
    const QVariant &v = m_ds->cell(m_index);
    if (v.typeId() == QMetaType::QDate)
        return dateTimeFields(v.toDate());
    return v.toDateTime();
}

void Field::setValue(const QVariant &v)
{
    // Writes go only to the buffer; the row changes on post.
    if (m_ds->m_state != DataSetState::Edit && m_ds->m_state != DataSetState::Insert)
        throw DataSetError(QStringLiteral("Dataset %1 is not in edit or insert mode").arg(m_ds->m_name));
    m_ds->m_buffer[m_index] = v;
}

// ----------------------------------------------------------- ClientDataSet

ClientDataSet::ClientDataSet(QString name, QString providerName, RemoteConnection *server)
    : m_name(std::move(name)), m_provider(std::move(providerName)), m_server(server)
{
}

void ClientDataSet::requireActive() const
{
    if (m_state == DataSetState::Inactive)
        throw DataSetError(QStringLiteral("Cannot perform this operation on a closed dataset (%1)").arg(m_name));
}

void ClientDataSet::requireRecord() const
{
    requireActive();
    // While inserting, the buffer is the current record, even in an empty dataset.
    if (m_state == DataSetState::Insert)
        return;
    if (m_current < 0)
        throw DataSetError(QStringLiteral("Dataset %1 has no current record").arg(m_name));
}

QVariant ClientDataSet::cell(int index) const
{
    requireRecord();
    // In Edit or Insert state values come from the buffer, so reads see changes not yet posted.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer[index];
    // m_current is a position in m_visible, which gives the row number in m_rows.
    return m_rows.value(m_visible[size_t(m_current)], index);
}

void ClientDataSet::setPacket(DataPacket &&packet)
{
    m_fields = std::move(packet.fields);
    // A columnar packet is shared rather than copied. Otherwise each packet row is moved in as a
    // locally owned row.
    if (packet.columns) {
        m_rows.reset(std::move(packet.columns));
    } else {
        m_rows.clear();
        for (QVector<QVariant> &row : packet.rows)
            m_rows.append(std::move(row));
    }
    // The state becomes Browse before first, because first goes through moveTo, which would post
    // an Edit or Insert.
    m_state = DataSetState::Browse;
    rebuildVisible();
    first();
}

void ClientDataSet::open()
{
    // An open dataset is not refetched; close first to reload.
    if (active())
        return;
    if (m_provider.isEmpty() || !m_server)
        throw DataSetError(QStringLiteral("Missing data provider or data packet (%1)").arg(m_name));
    // getRecords sends m_params and copies the output values back into them before the packet
    // becomes the rows.
    setPacket(m_server->getRecords(m_provider, m_params));
}

void ClientDataSet::openPacket(DataPacket &&packet)
{
    // Closes first, so openPacket replaces whatever was open, where open leaves an active dataset
    // alone.
    close();
    setPacket(std::move(packet));
}

void ClientDataSet::close()
{
    m_state = DataSetState::Inactive;
    m_rows.clear();
    m_visible.clear();
    m_current = -1;
    m_eof = m_bof = true;
    m_buffer.clear();
    // A provider-backed dataset forgets its fields on close. A local one keeps the structure it
    // was given.
    if (!m_provider.isEmpty())
        m_fields.clear();
}

void ClientDataSet::execute()
{
    if (m_provider.isEmpty() || !m_server)
        throw DataSetError(QStringLiteral("Missing data provider (%1)").arg(m_name));
    m_server->execute(m_provider, m_params);
}

void ClientDataSet::createDataSet(const QList<DataField> &fields)
{
    // The dataset starts empty and active in Browse state, replacing any rows it had.
    m_fields = fields;
    m_rows.clear();
    m_state = DataSetState::Browse;
    rebuildVisible();
    first();
}

void ClientDataSet::emptyDataSet()
{
    requireActive();
    m_rows.clear();
    m_state = DataSetState::Browse;
    rebuildVisible();
    first();
}

void ClientDataSet::append()
{
    requireActive();
    // A pending edit or insert is posted before the new buffer starts.
    if (m_state != DataSetState::Browse)
        post();
    // One null cell per field.
    m_buffer = QVector<QVariant>(m_fields.size());
    m_state = DataSetState::Insert;
}

void ClientDataSet::edit()
{
    requireActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_current < 0)
        throw DataSetError(QStringLiteral("Dataset %1 has no current record to edit").arg(m_name));
    // The current row is copied into the buffer; cancel discards the copy.
    m_buffer = m_rows.row(m_visible[size_t(m_current)]);
    m_state = DataSetState::Edit;
}

void ClientDataSet::post()
{
    requireActive();
    if (m_state == DataSetState::Insert) {
        m_rows.append(m_buffer);
        const int row = int(m_rows.size()) - 1;
        m_state = DataSetState::Browse;
        rebuildVisible();
        // The new record becomes current when the filter lets it through.
        const auto it = std::find(m_visible.begin(), m_visible.end(), row);
        if (it != m_visible.end()) {
            m_current = int(it - m_visible.begin());
            m_eof = m_bof = false;
        } else {
            first();
        }
    } else if (m_state == DataSetState::Edit) {
        // The position is mapped to a row before the rebuild. If the filter now hides the edited
        // row, the cursor keeps its position, clamped to the last record.
        const int row = m_visible[size_t(m_current)];
        m_rows.replace(row, m_buffer);
        m_state = DataSetState::Browse;
        rebuildVisible();
        const auto it = std::find(m_visible.begin(), m_visible.end(), row);
        if (it != m_visible.end())
            m_current = int(it - m_visible.begin());
        else
            moveTo(std::min(m_current, recordCount() - 1));
    }
    m_buffer.clear();
}

void ClientDataSet::cancel()
{
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        m_state = DataSetState::Browse;
    m_buffer.clear();
}

void ClientDataSet::deleteRecord()
{
    requireActive();
    // Deleting while inserting drops the unposted record and nothing else.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    // An edit in progress is cancelled, not posted, before the delete.
    cancel();
    if (m_current < 0)
        throw DataSetError(QStringLiteral("Cannot delete from an empty dataset (%1)").arg(m_name));
    const int keep = m_current;
    m_rows.remove(m_visible[size_t(m_current)]);
    rebuildVisible();
    // The cursor keeps its position, so the following record becomes current. Deleting the last
    // record moves back one, and deleting the only record leaves none current.
    moveTo(std::min(keep, recordCount() - 1));
}

std::optional<Field> ClientDataSet::findField(QStringView name)
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (QStringView(m_fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return Field(this, i);
    }
    return std::nullopt;
}

Field ClientDataSet::fieldByName(QStringView name)
{
    if (auto f = findField(name))
        return *f;
    throw DataSetError(QStringLiteral("%1: Field '%2' not found").arg(m_name, name));
}

Field ClientDataSet::field(int index)
{
    if (index < 0 || index >= m_fields.size())
        throw DataSetError(QStringLiteral("%1: field index %2 out of range").arg(m_name).arg(index));
    return Field(this, index);
}

int ClientDataSet::recordCount() const
{
    // A closed dataset has 0 records.
    return active() ? int(m_visible.size()) : 0;
}

void ClientDataSet::moveTo(int recNo)
{
    // Moving posts a pending edit or insert first.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        post();
    const int n = recordCount();
    if (n == 0) {
        m_current = -1;
        m_eof = m_bof = true;
        return;
    }
    // Out-of-range positions are clamped: moveTo(10) on 3 records lands on position 2.
    m_current = std::clamp(recNo, 0, n - 1);
    m_bof = m_eof = false;
}

void ClientDataSet::first()
{
    moveTo(0);
    // first sets BOF even when records exist; with none, it sets EOF too.
    m_bof = true;
    if (recordCount() == 0)
        m_eof = true;
}

void ClientDataSet::last()
{
    moveTo(recordCount() - 1);
    m_eof = true;
}

void ClientDataSet::next()
{
    requireActive();
    if (m_state != DataSetState::Browse)
        post();
    // At the last record next sets EOF and stays there; prior at the first record sets BOF.
    m_bof = false;
    if (m_current + 1 < recordCount())
        ++m_current;
    else
        m_eof = true;
}

void ClientDataSet::prior()
{
    requireActive();
    if (m_state != DataSetState::Browse)
        post();
    m_eof = false;
    if (m_current > 0)
        --m_current;
    else
        m_bof = true;
}

bool ClientDataSet::locate(QStringView fieldName, const QVariant &value)
{
    requireActive();
    int idx = -1;
    for (int i = 0; i < m_fields.size() && idx < 0; ++i) {
        if (QStringView(m_fields[i].name).compare(fieldName, Qt::CaseInsensitive) == 0)
            idx = i;
    }
    if (idx < 0)
        throw DataSetError(QStringLiteral("%1: Field '%2' not found").arg(m_name, fieldName));
    // A cell matches when it equals the value as a QVariant or has the same text form. A null
    // value matches only a null cell, which is the first such cell.
    const QString wanted = variantToText(value);
    for (size_t i = 0; i < m_visible.size(); ++i) {
        const QVariant v = m_rows.value(m_visible[i], idx);
        if (v.isNull() != value.isNull())
            continue;
        if (v.isNull() || v == value || variantToText(v) == wanted) {
            moveTo(int(i));
            return true;
        }
    }
    return false;
}

void ClientDataSet::setFilter(const QString &expr)
{
    m_filter = expr;
    // The expression is parsed even while filtering is off, so an invalid one raises at once.
    // Blank text removes the filter.
    m_filterExpr = expr.trimmed().isEmpty() ? nullptr : FilterParser(expr).parse();
    if (m_filtered && active()) {
        rebuildVisible();
        first();
    }
}

void ClientDataSet::setFiltered(bool on)
{
    m_filtered = on;
    if (active()) {
        // Turning filtering on or off moves the cursor to the first record.
        rebuildVisible();
        first();
    }
}

void ClientDataSet::rebuildVisible()
{
    m_visible.clear();
    m_visible.reserve(size_t(m_rows.size()));
    // Filtering needs both the flag and a parsed expression.
    const bool apply = m_filtered && m_filterExpr;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!apply || evaluate(*m_filterExpr, m_fields, m_rows.row(i)))
            m_visible.push_back(i);
    }
    // Keeps m_current inside the new visible range; the callers then position it.
    if (m_current >= int(m_visible.size()))
        m_current = int(m_visible.size()) - 1;
}

QVector<QVariant> ClientDataSet::rowValues(int recNo) const
{
    requireActive();
    if (recNo < 0 || recNo >= recordCount())
        throw DataSetError(QStringLiteral("%1: record %2 out of range").arg(m_name).arg(recNo));
    // recNo is a visible position, not a storage row.
    return m_rows.row(m_visible[size_t(recNo)]);
}

QVariant ClientDataSet::recordValue(int recNo, int field) const
{
    requireActive();
    if (recNo < 0 || recNo >= recordCount())
        throw DataSetError(QStringLiteral("%1: record %2 out of range").arg(m_name).arg(recNo));
    if (field < 0 || field >= m_fields.size())
        throw DataSetError(QStringLiteral("%1: field index %2 out of range").arg(m_name).arg(field));
    return m_rows.value(m_visible[size_t(recNo)], field);
}

// ------------------------------------------------------------- DataSetRows

void DataSetRows::clear()
{
    m_packet.reset();
    m_own.clear();
    m_index.clear();
}

// The index starts as the identity 0..rowCount-1 over the packet rows.
void DataSetRows::reset(std::shared_ptr<const PacketColumns> packet)
{
    clear();
    m_packet = std::move(packet);
    m_index.resize(size_t(m_packet->rowCount()));
    std::iota(m_index.begin(), m_index.end(), 0);
}

QVariant DataSetRows::value(int r, int column) const
{
    // A non-negative entry points into the shared packet. A negative one encodes an own row as -1
    // - slot, so -1 is m_own[0] and -2 is m_own[1].
    const int i = m_index[size_t(r)];
    // Columns beyond the packet read as null.
    if (i >= 0)
        return column < m_packet->columnCount() ? m_packet->value(i, column) : QVariant();
    return m_own[size_t(-1 - i)].value(column);
}

QVector<QVariant> DataSetRows::row(int r) const
{
    const int i = m_index[size_t(r)];
    return i >= 0 ? m_packet->row(i) : m_own[size_t(-1 - i)];
}

void DataSetRows::append(QVector<QVariant> row)
{
    m_own.push_back(std::move(row));
    // A row appended at slot n-1 is recorded as -n.
    m_index.push_back(-int(m_own.size()));
}

void DataSetRows::replace(int r, QVector<QVariant> row)
{
    int &i = m_index[size_t(r)];
    // The shared packet is never written. The first change to a row copies it into m_own and
    // repoints the index, and later changes overwrite that copy.
    if (i >= 0) {
        m_own.push_back(std::move(row));
        i = -int(m_own.size());
    } else {
        m_own[size_t(-1 - i)] = std::move(row);
    }
}

void DataSetRows::remove(int r)
{
    // A written record's storage stays until the rows are cleared.
    m_index.erase(m_index.begin() + r);
}

} // namespace tramelo
