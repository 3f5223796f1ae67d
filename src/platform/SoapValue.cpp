#include "platform/SoapValue.h"

#include "platform/Errors.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace tramelo {

namespace {

SoapValue makeScalar(const QString &type, const QString &text)
{
    SoapValue v;
    v.setKind(SoapValue::Kind::Scalar);
    v.setTypeName(type);
    v.setLexical(text);
    return v;
}

[[noreturn]] void badValue(const QString &text, const char *what)
{
    throw SoapParseError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
}

} // namespace

QString soapDoubleText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Shortest text that reads back to the same double.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

double soapParseDouble(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (t == QLatin1String("INF") || t == QLatin1String("+INF"))
        return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-INF"))
        return -std::numeric_limits<double>::infinity();
    return t.toDouble(ok); // C locale: "." only
}

SoapValue SoapValue::fromInt(int v) { return makeScalar(QStringLiteral("int"), QString::number(v)); }
SoapValue SoapValue::fromLong(qint64 v) { return makeScalar(QStringLiteral("long"), QString::number(v)); }
SoapValue SoapValue::fromDouble(double v) { return makeScalar(QStringLiteral("double"), soapDoubleText(v)); }
SoapValue SoapValue::fromBool(bool v)
{
    return makeScalar(QStringLiteral("boolean"), v ? QStringLiteral("true") : QStringLiteral("false"));
}
SoapValue SoapValue::fromString(const QString &v) { return makeScalar(QStringLiteral("string"), v); }
SoapValue SoapValue::scalar(const QString &xsdType, const QString &lexical) { return makeScalar(xsdType, lexical); }

SoapValue SoapValue::fromBytes(const QByteArray &v)
{
    SoapValue r;
    r.m_kind = Kind::Bytes;
    r.m_type = QStringLiteral("base64Binary");
    r.m_bytes = v;
    return r;
}

SoapValue SoapValue::fromStringList(const QStringList &v)
{
    std::vector<SoapValue> items;
    items.reserve(v.size());
    for (const QString &s : v)
        items.push_back(fromString(s));
    return array(QStringLiteral("xsd:string"), std::move(items));
}

SoapValue SoapValue::array(const QString &itemType, std::vector<SoapValue> items)
{
    SoapValue r;
    r.m_kind = Kind::Array;
    r.m_type = itemType;
    r.m_members.reserve(items.size());
    for (SoapValue &item : items)
        r.m_members.push_back({QStringLiteral("item"), std::move(item)});
    return r;
}

SoapValue SoapValue::variantArray(std::vector<SoapValue> items, int varArrayType)
{
    SoapValue r;
    r.m_kind = Kind::Array;
    r.m_varArrayType = varArrayType;
    r.m_members.reserve(items.size());
    for (SoapValue &item : items)
        r.m_members.push_back({QStringLiteral("V"), std::move(item)});
    return r;
}

SoapValue SoapValue::structure(const QString &typeName, const QString &typeNamespace,
                               std::vector<SoapMember> fields)
{
    SoapValue r;
    r.m_kind = Kind::Struct;
    r.m_type = typeName;
    r.m_typeNs = typeNamespace;
    r.m_members = std::move(fields);
    return r;
}

QString SoapValue::toString() const
{
    switch (m_kind) {
    case Kind::Null:
        return {};
    case Kind::Scalar:
        return m_text;
    case Kind::Bytes:
        return QString::fromUtf8(m_bytes);
    case Kind::Array:
    case Kind::Struct:
        break;
    }
    throw SoapParseError(QStringLiteral("A compound value cannot be read as text"));
}

int SoapValue::toInt() const
{
    if (m_kind == Kind::Null)
        return 0;
    const qint64 v = toLong();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        badValue(m_text, "integer");
    return static_cast<int>(v);
}

qint64 SoapValue::toLong() const
{
    if (m_kind == Kind::Null)
        return 0;
    if (m_kind != Kind::Scalar)
        badValue(QStringLiteral("(compound)"), "integer");
    bool ok = false;
    const qint64 v = m_text.trimmed().toLongLong(&ok);
    if (!ok)
        badValue(m_text, "integer");
    return v;
}

double SoapValue::toDouble() const
{
    if (m_kind == Kind::Null)
        return 0.0;
    if (m_kind != Kind::Scalar)
        badValue(QStringLiteral("(compound)"), "floating point value");
    bool ok = false;
    const double v = soapParseDouble(m_text, &ok);
    if (!ok)
        badValue(m_text, "floating point value");
    return v;
}

bool SoapValue::toBool() const
{
    if (m_kind == Kind::Null)
        return false;
    const QString t = toString().trimmed();
    if (t == QLatin1String("true") || t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    badValue(t, "boolean");
}

QByteArray SoapValue::toBytes() const
{
    switch (m_kind) {
    case Kind::Null:
        return {};
    case Kind::Bytes:
        return m_bytes;
    case Kind::Scalar: {
        auto decoded = QByteArray::fromBase64Encoding(m_text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            badValue(m_text.left(40), "base64 value");
        return *decoded;
    }
    default:
        badValue(QStringLiteral("(compound)"), "base64 value");
    }
}

QStringList SoapValue::toStringList() const
{
    QStringList out;
    if (m_kind == Kind::Null)
        return out;
    if (m_kind != Kind::Array && m_kind != Kind::Struct)
        throw SoapParseError(QStringLiteral("The value is not an array"));
    out.reserve(static_cast<qsizetype>(m_members.size()));
    for (const SoapMember &m : m_members)
        out.append(m.value.toString());
    return out;
}

const SoapValue *SoapValue::member(QStringView name) const
{
    for (const SoapMember &m : m_members) {
        if (QStringView(m.name).compare(name, Qt::CaseInsensitive) == 0)
            return &m.value;
    }
    return nullptr;
}

const SoapValue &SoapValue::field(QStringView name) const
{
    static const SoapValue nil;
    const SoapValue *v = member(name);
    return v ? *v : nil;
}

} // namespace tramelo
