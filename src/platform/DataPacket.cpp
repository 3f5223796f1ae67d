#include "platform/DataPacket.h"

#include "platform/Errors.h"
#include "platform/SoapValue.h"
#include "platform/XmlDocument.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QXmlStreamWriter>

#include <charconv>
#include <string_view>
#include <unordered_map>

namespace tramelo {

int DataPacket::fieldIndex(QStringView name) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (QStringView(fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString DataPacket::packetTypeName(FieldType t)
{
    switch (t) {
    case FieldType::String:
    case FieldType::Memo:
        return QStringLiteral("string");
    case FieldType::WideString:
        return QStringLiteral("string.uni");
    case FieldType::SmallInt:
    case FieldType::Word:
        return QStringLiteral("i2");
    case FieldType::Integer:
        return QStringLiteral("i4");
    case FieldType::LargeInt:
        return QStringLiteral("i8");
    case FieldType::Float:
    case FieldType::Currency:
        return QStringLiteral("r8");
    case FieldType::BCD:
        return QStringLiteral("fixed");
    case FieldType::FMTBcd:
        return QStringLiteral("fixedFMT");
    case FieldType::Boolean:
        return QStringLiteral("boolean");
    case FieldType::Date:
        return QStringLiteral("date");
    case FieldType::Time:
        return QStringLiteral("time");
    case FieldType::DateTime:
        return QStringLiteral("dateTime");
    case FieldType::Unknown:
    case FieldType::Cursor:
        break;
    }
    return QStringLiteral("string");
}

FieldType DataPacket::fromPacketType(QStringView type, QStringView subtype)
{
    if (type == QLatin1String("string"))
        return subtype == QLatin1String("WideText") ? FieldType::WideString : FieldType::String;
    if (type == QLatin1String("string.uni"))
        return FieldType::WideString;
    if (type == QLatin1String("i1") || type == QLatin1String("i2") || type == QLatin1String("ui1") || type == QLatin1String("ui2"))
        return FieldType::SmallInt;
    if (type == QLatin1String("i4") || type == QLatin1String("ui4"))
        return FieldType::Integer;
    if (type == QLatin1String("i8") || type == QLatin1String("ui8"))
        return FieldType::LargeInt;
    if (type == QLatin1String("r8") || type == QLatin1String("r4"))
        return subtype == QLatin1String("Money") ? FieldType::Currency : FieldType::Float;
    if (type == QLatin1String("fixed"))
        return FieldType::BCD;
    if (type == QLatin1String("fixedFMT"))
        return FieldType::FMTBcd;
    if (type == QLatin1String("boolean"))
        return FieldType::Boolean;
    if (type == QLatin1String("date"))
        return FieldType::Date;
    if (type == QLatin1String("time"))
        return FieldType::Time;
    if (type == QLatin1String("dateTime") || type == QLatin1String("SQLdateTime"))
        return FieldType::DateTime;
    if (type == QLatin1String("bin.hex"))
        return subtype == QLatin1String("Text") || subtype == QLatin1String("WideText") ? FieldType::Memo : FieldType::Unknown;
    return FieldType::String;
}

namespace {

QVariant parseValue(FieldType type, const QString &text, bool binary)
{
    bool ok = true;
    QVariant v;
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
        v = text.trimmed().toInt(&ok);
        break;
    case FieldType::LargeInt:
        v = text.trimmed().toLongLong(&ok);
        break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        v = soapParseDouble(text, &ok);
        break;
    case FieldType::Boolean: {
        const QString t = text.trimmed().toUpper();
        ok = t == QLatin1String("TRUE") || t == QLatin1String("FALSE") || t == QLatin1String("1") || t == QLatin1String("0");
        v = t == QLatin1String("TRUE") || t == QLatin1String("1");
        break;
    }
    case FieldType::Date: {
        const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyyMMdd"));
        ok = d.isValid();
        v = d;
        break;
    }
    case FieldType::Time: {
        const QString t = text.trimmed();
        QTime tm = QTime::fromString(t.left(8), QStringLiteral("hh:mm:ss"));
        ok = tm.isValid();
        v = tm;
        break;
    }
    case FieldType::DateTime: {
        // YYYYMMDDThh:mm:ssSSS, milliseconds optional.
        const QString t = text.trimmed();
        const QDate d = QDate::fromString(t.left(8), QStringLiteral("yyyyMMdd"));
        QTime tm(0, 0);
        if (t.size() > 9) {
            tm = QTime::fromString(t.mid(9, 8), QStringLiteral("hh:mm:ss"));
            if (tm.isValid() && t.size() >= 20)
                tm = tm.addMSecs(t.mid(17, 3).toInt());
        }
        ok = d.isValid() && tm.isValid();
        v = QDateTime(d, tm);
        break;
    }
    default:
        if (binary) {
            auto decoded = QByteArray::fromBase64Encoding(text.toLatin1());
            ok = bool(decoded);
            v = type == FieldType::Memo ? QVariant(QString::fromUtf8(*decoded)) : QVariant(*decoded);
        } else {
            v = text;
        }
        break;
    }
    if (!ok)
        throw SoapParseError(QStringLiteral("The data packet holds an invalid value '%1'").arg(text.left(40)));
    return v;
}

QString valueText(FieldType type, const QVariant &v)
{
    switch (type) {
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        return soapDoubleText(v.toDouble());
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("yyyyMMdd"));
    case FieldType::Time:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.toString(QStringLiteral("yyyyMMdd'T'hh:mm:ss")) + QStringLiteral("%1").arg(dt.time().msec(), 3, 10, QLatin1Char('0'));
    }
    default:
        return v.toString();
    }
}

} // namespace

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

template <typename T>
bool parseNumber(std::string_view s, T *out)
{
    s = trimmed(s);
    if (s.size() > 1 && s.front() == '+' && s[1] != '-')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && end == s.data() + s.size();
}

[[noreturn]] void invalidValue(std::string_view text)
{
    throw SoapParseError(QStringLiteral("The data packet holds an invalid value '%1'")
                             .arg(QString::fromUtf8(text.data(), qsizetype(std::min<size_t>(text.size(), 40)))));
}

// The number written in n decimal digits at `at`; false when they are not all digits.
bool digitsAt(std::string_view t, size_t at, size_t n, int *out)
{
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        v = v * 10 + (t[i] - '0');
    }
    *out = v;
    return true;
}

// Typed value straight from the packet's UTF-8 text; the usual types without
// passing through a QString.
QVariant parseValueUtf8(FieldType type, std::string_view text, bool binary, xml::StringPool &pool)
{
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word: {
        int v = 0;
        if (!parseNumber(text, &v))
            invalidValue(text);
        return v;
    }
    case FieldType::LargeInt: {
        qlonglong v = 0;
        if (!parseNumber(text, &v))
            invalidValue(text);
        return v;
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::FMTBcd: {
        const std::string_view t = trimmed(text);
        double v = 0;
        if (t == "NaN" || t == "INF" || t == "+INF" || t == "-INF" || !parseNumber(t, &v))
            return parseValue(type, xml::toQString(text), binary);
        return v;
    }
    case FieldType::String:
    case FieldType::WideString:
        if (!binary) {
            // Built in the variant's own storage: no copy of the string's
            // reference to count up and down.
            QVariant v{QMetaType::fromType<QString>()};
            QString made = pool.make(text);
            static_cast<QString *>(v.data())->swap(made);
            return v;
        }
        break;
    case FieldType::Boolean: {
        const std::string_view t = trimmed(text);
        if (t == "TRUE" || t == "1" || t == "true")
            return true;
        if (t == "FALSE" || t == "0" || t == "false")
            return false;
        break;
    }
    case FieldType::Date: {
        // The usual yyyyMMdd; anything else the long way.
        const std::string_view t = trimmed(text);
        int y, m, d;
        if (t.size() == 8 && digitsAt(t, 0, 4, &y) && digitsAt(t, 4, 2, &m) && digitsAt(t, 6, 2, &d)) {
            const QDate date(y, m, d);
            if (date.isValid())
                return date;
        }
        break;
    }
    case FieldType::DateTime: {
        // yyyyMMddThh:mm:ss with milliseconds or without.
        const std::string_view t = trimmed(text);
        int y, mo, d, h, mi, sec, ms = 0;
        if ((t.size() == 17 || t.size() == 20) && digitsAt(t, 0, 4, &y) && digitsAt(t, 4, 2, &mo)
            && digitsAt(t, 6, 2, &d) && digitsAt(t, 9, 2, &h) && t[11] == ':' && digitsAt(t, 12, 2, &mi)
            && t[14] == ':' && digitsAt(t, 15, 2, &sec) && (t.size() == 17 || digitsAt(t, 17, 3, &ms))) {
            const QDate date(y, mo, d);
            const QTime time(h, mi, sec, ms);
            if (date.isValid() && time.isValid())
                return QDateTime(date, time);
        }
        break;
    }
    default:
        break;
    }
    if (binary) {
        QByteArray compact;
        compact.reserve(qsizetype(text.size()));
        for (char c : text) {
            if (!isBlank(c))
                compact.append(c);
        }
        const QByteArray decoded = QByteArray::fromBase64(compact);
        return type == FieldType::Memo ? QVariant(QString::fromUtf8(decoded)) : QVariant(decoded);
    }
    return parseValue(type, xml::toQString(text), binary);
}

// The key a field is found by: letters' case ignored one code point at a
// time, as the dataset compares names (QStringView::compare, CaseInsensitive).
QString lookupKey(const QString &name)
{
    QString key;
    key.reserve(name.size());
    for (const char32_t c : QStringView(name).toUcs4())
        key.append(QStringView(QChar::fromUcs4(QChar::toCaseFolded(c))));
    return key;
}

} // namespace

DataPacket DataPacket::parse(const QByteArray &xml)
{
    return parse(QByteArray(xml));
}

DataPacket DataPacket::parse(QByteArray &&bytes)
{
    const XmlDocument doc(std::move(bytes), "data packet");
    const pugi::xml_node root = doc.root();
    if (!root || std::string_view(root.name()) != "DATAPACKET")
        throw SoapParseError(QStringLiteral("The reply holds no data packet"));

    DataPacket packet;
    std::vector<std::string_view> names; // UTF-8, as the rows spell them
    QVector<bool> binary;
    std::unordered_map<std::string_view, int> index;
    QSet<QString> keys;
    const pugi::xml_node fieldsNode = root.child("METADATA").child("FIELDS");
    for (pugi::xml_node f = fieldsNode.child("FIELD"); f; f = f.next_sibling("FIELD")) {
        DataField field;
        const std::string_view name = f.attribute("attrname").value();
        field.name = xml::toQString(name);
        const QString type = QString::fromUtf8(f.attribute("fieldtype").value());
        const QString subtype = QString::fromUtf8(f.attribute("SUBTYPE").value());
        field.type = fromPacketType(type, subtype);
        field.width = f.attribute("WIDTH").as_int();
        if (field.name.isEmpty())
            throw SoapParseError(QStringLiteral("A field of the data packet has no name"));
        // Two fields the dataset cannot tell apart: one would shadow the other.
        const QString key = lookupKey(field.name);
        if (keys.contains(key))
            throw SoapParseError(QStringLiteral("Пакет данных описывает поле \"%1\" дважды").arg(field.name));
        keys.insert(key);
        binary.append(type == QLatin1String("bin.hex"));
        index.emplace(name, int(packet.fields.size()));
        names.push_back(name);
        packet.fields.append(field);
    }

    const pugi::xml_node rowData = root.child("ROWDATA");
    qsizetype rowCount = 0;
    for (pugi::xml_node r = rowData.child("ROW"); r; r = r.next_sibling("ROW"))
        ++rowCount;
    packet.rows.reserve(rowCount);
    const int fieldCount = int(packet.fields.size());
    std::vector<FieldType> types;
    types.reserve(size_t(fieldCount));
    for (const DataField &f : std::as_const(packet.fields))
        types.push_back(f.type);
    xml::StringPool pool;
    for (pugi::xml_node r = rowData.child("ROW"); r; r = r.next_sibling("ROW")) {
        QVector<QVariant> row(fieldCount);
        QVariant *const cells = row.data();
        // Rows name their fields in the packet's order; look up only when not.
        int next = 0;
        for (pugi::xml_attribute a = r.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            int i = -1;
            if (next < fieldCount && names[size_t(next)] == name) {
                i = next;
            } else {
                const auto it = index.find(name);
                if (it == index.end())
                    continue; // RowState and the like
                i = it->second;
            }
            next = i + 1;
            cells[i] = parseValueUtf8(types[size_t(i)], a.value(), binary.at(i), pool);
        }
        packet.rows.append(std::move(row));
    }
    return packet;
}

QByteArray DataPacket::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    for (const DataField &f : fields) {
        w.writeEmptyElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), f.name);
        w.writeAttribute(QStringLiteral("fieldtype"), packetTypeName(f.type));
        if (f.type == FieldType::String || f.type == FieldType::WideString)
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.width > 0 ? f.width : 255));
        if (f.type == FieldType::Currency)
            w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Money"));
    }
    w.writeEndElement(); // FIELDS
    w.writeEmptyElement(QStringLiteral("PARAMS"));
    w.writeEndElement(); // METADATA
    w.writeStartElement(QStringLiteral("ROWDATA"));
    for (const auto &row : rows) {
        w.writeEmptyElement(QStringLiteral("ROW"));
        for (int i = 0; i < fields.size() && i < row.size(); ++i) {
            if (!row[i].isNull())
                w.writeAttribute(fields[i].name, valueText(fields[i].type, row[i]));
        }
    }
    w.writeEndElement(); // ROWDATA
    w.writeEndElement(); // DATAPACKET
    w.writeEndDocument();
    return out;
}

} // namespace tramelo
