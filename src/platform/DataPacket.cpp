#include "platform/DataPacket.h"

#include "platform/Errors.h"
#include "platform/SoapValue.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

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

DataPacket DataPacket::parse(const QByteArray &xml)
{
    DataPacket packet;
    QXmlStreamReader r(xml);
    QVector<bool> binary;
    QHash<QString, int> index; // attribute name -> field
    bool seenPacket = false;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = r.name();
        if (name == QLatin1String("DATAPACKET")) {
            seenPacket = true;
        } else if (name == QLatin1String("FIELD")) {
            const QXmlStreamAttributes a = r.attributes();
            DataField f;
            f.name = a.value(QLatin1String("attrname")).toString();
            const QStringView type = a.value(QLatin1String("fieldtype"));
            const QStringView subtype = a.value(QLatin1String("SUBTYPE"));
            f.type = fromPacketType(type, subtype);
            f.width = a.value(QLatin1String("WIDTH")).toInt();
            if (f.name.isEmpty())
                throw SoapParseError(QStringLiteral("A field of the data packet has no name"));
            binary.append(type == QLatin1String("bin.hex"));
            index.insert(f.name, int(packet.fields.size()));
            packet.fields.append(f);
            r.skipCurrentElement();
        } else if (name == QLatin1String("ROW")) {
            QVector<QVariant> row(packet.fields.size());
            const QXmlStreamAttributes attrs = r.attributes();
            for (const QXmlStreamAttribute &a : attrs) {
                const auto it = index.constFind(a.name().toString());
                if (it == index.cend())
                    continue; // RowState and the like
                row[it.value()] = parseValue(packet.fields[it.value()].type, a.value().toString(), binary[it.value()]);
            }
            packet.rows.append(std::move(row));
            r.skipCurrentElement();
        }
    }
    if (r.hasError())
        throw SoapParseError(QStringLiteral("Malformed data packet: %1").arg(r.errorString()));
    if (!seenPacket)
        throw SoapParseError(QStringLiteral("The reply holds no data packet"));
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
