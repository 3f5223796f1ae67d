/*
 * Builds SoapValue objects and reads them back. A value can come from local C++ data or, lazily,
 * from an element of a parsed SOAP section-5 reply. onWire follows href chains to the referenced
 * element and reads its xsi:type, xsi:nil, arrayType and VarArrayType attributes. It then sorts
 * the element into null, bytes, array, struct or scalar, keeping a shared pointer to the wire and
 * the node rather than copying content. loadText and loadMembers build scalar text and compound
 * members on first use. While members are still pending, memberCount, toStringList and forEachText
 * read straight from the node instead. Conversions read null as zero, false or empty, and raise
 * SoapParseError on text that does not parse.
 */
#include "platform/SoapValue.h"

#include "platform/Errors.h"
#include "platform/SoapWire.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>

namespace tramelo {

namespace {

// Shared by the scalar factories: it sets the kind, the type name and the lexical text, and
// nothing else.
SoapValue makeScalar(const QString &type, const QString &text)
{
    SoapValue v;
    v.setKind(SoapValue::Kind::Scalar);
    v.setTypeName(type);
    v.setLexical(text);
    return v;
}

// Raises SoapParseError with a message such as "'abc' is not a valid integer"; control never
// returns to the caller.
[[noreturn]] void badValue(const QString &text, const char *what)
{
    throw SoapParseError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
}

constexpr std::string_view kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
// Cap on href resolutions in onWire, so that a cycle such as #a pointing to #b pointing back to #a
// raises an error instead of looping forever.
constexpr int kMaxHops = 200;

// Type names repeat all over a reply; the usual ones share one string.
QString typeText(std::string_view local)
{
    // Returning a copy of one of these shares its storage under Qt's implicit sharing, so repeated
    // type names don't each allocate; names outside this table are converted anew each time.
    static const QString common[] = {
        QStringLiteral("string"), QStringLiteral("int"), QStringLiteral("boolean"), QStringLiteral("double"),
        QStringLiteral("long"), QStringLiteral("dateTime"), QStringLiteral("base64Binary"), QStringLiteral("Array"),
    };
    const QLatin1StringView l(local.data(), qsizetype(local.size()));
    for (const QString &c : common) {
        if (c == l)
            return c;
    }
    return xml::toQString(local);
}

// Attributes without a prefix are in no namespace; others by their prefix.
bool isXsi(pugi::xml_node element, std::string_view qname)
{
    // An unprefixed name fails the first test, so a plain "type" attribute never counts as
    // xsi:type; any prefix counts as long as it resolves to the instance namespace.
    return qname.find(':') != std::string_view::npos && xml::namespaceOf(element, qname) == kXsiNs;
}

bool hasElementChild(pugi::xml_node e)
{
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element)
            return true;
    }
    return false;
}

QByteArray textOf(pugi::xml_node e)
{
    std::string_view single;
    // With a single text child, fromRawData views the parsed bytes without copying, so the result
    // is valid only while the parsed buffer lives; other layouts are assembled by
    // xml::elementText.
    if (xml::singleText(e, &single))
        return QByteArray::fromRawData(single.data(), qsizetype(single.size()));
    return xml::elementText(e);
}

} // namespace

SoapValue SoapValue::onWire(const std::shared_ptr<const SoapWire> &wire, pugi::xml_node_struct *element)
{
    pugi::xml_node e(element);
    // Each pass replaces e with its target, so the loop ends on an element without href; since the
    // hop check precedes the lookup, up to 200 references are followed and a 201st raises.
    for (int hops = 0;; ++hops) {
        const pugi::xml_attribute href = e.attribute("href");
        if (!href)
            break;
        if (hops >= kMaxHops)
            throw SoapParseError(QStringLiteral("The reply's references form a cycle or nest too deeply"));
        const pugi::xml_node target = wire->target(href.value());
        if (!target) {
            // The leading '#' is stripped only for the error message.
            std::string_view key = href.value();
            if (key.starts_with('#'))
                key.remove_prefix(1);
            throw SoapParseError(QStringLiteral("The reply refers to an unknown element #%1").arg(xml::toQString(key)));
        }
        e = target;
    }

    SoapValue v;
    std::string_view type;
    bool nil = false;
    bool arrayTyped = false;
    int varArrayType = 0;
    // In this single pass, type and nil count only in the instance namespace, arrayType counts
    // under any prefix or none, and VarArrayType only under that exact unprefixed name.
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view qname = a.name();
        const std::string_view local = xml::localName(qname);
        if (local == "type" && isXsi(e, qname)) {
            type = a.value();
        } else if (local == "nil" && isXsi(e, qname)) {
            const std::string_view value = a.value();
            // Only "true" or "1" mark nil; "false" or any other text leaves the element to be read
            // normally.
            nil = value == "true" || value == "1";
        } else if (local == "arrayType") {
            arrayTyped = true;
            std::string_view at = xml::localName(a.value());
            // Example: arrayType="xsd:string[3]" gives local "string[3]", cut to "string", stored
            // as "xsd:string"; whatever prefix the reply used is replaced by "xsd:".
            at = at.substr(0, at.find('['));
            v.m_type = QStringLiteral("xsd:") + xml::toQString(at);
        } else if (qname == "VarArrayType") {
            const std::string_view value = a.value();
            // Text that does not parse falls back to 0, as if the attribute were absent, so it
            // does not by itself make the value an array.
            if (std::from_chars(value.data(), value.data() + value.size(), varArrayType).ec != std::errc())
                varArrayType = 0;
        }
    }
    const std::string_view typeLocal = xml::localName(type);
    // Items read without nodes belong to elements with an arrayType only.
    const bool hasChildren = (arrayTyped && wire->xml.items(e)) || hasElementChild(e);
    // xsi:type Array marks an array even without arrayType; m_type then keeps only what arrayType
    // set, empty if none.
    if (typeLocal == "Array")
        arrayTyped = true;

    // nil wins over type and content: the default value, the same one an absent value reads as, is
    // returned.
    if (nil)
        return {};
    // Decoded at once into owned bytes, so the result no longer refers to the wire; a base64Binary
    // element with element children falls through to the compound cases.
    if (typeLocal == "base64Binary" && !hasChildren) {
        QByteArray bytes;
        const QByteArray text = textOf(e);
        if (!xml::decodeBase64(std::string_view(text.constData(), size_t(text.size())), &bytes))
            throw SoapParseError(QStringLiteral("A base64 value in the reply is not valid"));
        return fromBytes(bytes);
    }
    // The remaining kinds hold the wire through the shared pointer, keeping the node and any views
    // into the buffer valid for as long as the value lives.
    v.m_wire = wire;
    v.m_node = e.internal_object();
    // Precedence: array markers beat element children, and element children beat text.
    if (varArrayType != 0 || arrayTyped) {
        v.m_kind = Kind::Array;
        v.m_varArrayType = varArrayType;
        v.m_membersPending = true;
    } else if (hasChildren) {
        v.m_kind = Kind::Struct;
        v.m_type = typeText(typeLocal);
        v.m_membersPending = true;
    } else if (typeLocal.empty() && textOf(e).isEmpty()) {
        return {}; // an empty untyped element counts as nil
    } else {
        v.m_kind = Kind::Scalar;
        v.m_type = typeText(typeLocal);
        v.m_textPending = true;
    }
    return v;
}

void SoapValue::loadText() const
{
    // Called when text is first needed; clearing the flag makes later reads use m_text.
    m_text = QString::fromUtf8(textOf(pugi::xml_node(m_node)));
    m_textPending = false;
}

void SoapValue::loadMembers() const
{
    // No node means the value came from fromStringList. Each string becomes a string scalar named
    // "item", and the list is then dropped, so the members hold the only copy.
    if (!m_node) {
        m_members.clear();
        m_members.reserve(size_t(m_stringItems.size()));
        const QString item = QStringLiteral("item");
        for (const QString &text : std::as_const(m_stringItems))
            m_members.push_back({item, fromString(text)});
        m_stringItems = QStringList();
        m_membersPending = false;
        return;
    }
    const pugi::xml_node e(m_node);
    m_members.clear();
    m_members.reserve(memberCount());
    // Run items go before element children, the same order memberCount counts and eachWireText
    // visits.
    if (const XmlItemRun *run = m_wire->xml.items(e)) {
        // Plain items read as any plain element is: text, or nil when empty.
        const QString name = xml::toQString(xml::localName(run->name));
        xml::StringPool pool;
        for (size_t i = 0; i < run->items.size(); ++i) {
            const std::string_view text = m_wire->xml.itemText(*run, i);
            SoapValue v;
            // An empty item stays the default value, i.e. nil; a non-empty one becomes a Scalar
            // with no type name.
            if (!text.empty()) {
                v.m_kind = Kind::Scalar;
                v.m_text = pool.make(text);
            }
            m_members.push_back({name, std::move(v)});
        }
    }
    QString name;
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || c.attribute("id"))
            continue; // text, or a multi-referenced value filed by its id
        const std::string_view local = xml::localName(c.name());
        // The name is rebuilt only when the local name changes, so a run of <item> children shares
        // one QString.
        if (QLatin1StringView(local.data(), qsizetype(local.size())) != name)
            name = xml::toQString(local);
        // Going through onWire resolves hrefs inside members and keeps nested compounds lazy in
        // turn.
        m_members.push_back({name, onWire(m_wire, c.internal_object())});
    }
    m_membersPending = false;
}

size_t SoapValue::memberCount() const
{
    if (!m_membersPending)
        return m_members.size();
    if (!m_node)
        return size_t(m_stringItems.size());
    // Counts without building: run items plus element children lacking an id, the same set
    // loadMembers produces, so its reserve is exact.
    size_t n = 0;
    if (const XmlItemRun *run = m_wire->xml.items(pugi::xml_node(m_node)))
        n = run->items.size();
    for (pugi::xml_node c = pugi::xml_node(m_node).first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && !c.attribute("id"))
            ++n;
    }
    return n;
}

QString soapDoubleText(double v)
{
    // NaN, INF and -INF are written in XML Schema spelling; other numbers take the shortest
    // round-trip form, e.g. 0.1 gives "0.1" rather than seventeen digits.
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Shortest text that reads back to the same double.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

double soapParseDouble(const QString &text, bool *ok)
{
    // Surrounding whitespace is ignored, but the special words match exactly, case included;
    // "+INF" is accepted on reading though never written.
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

// These factories make owned values tied to no wire.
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
    // Kept as the list itself; members are built only if someone asks.
    SoapValue r;
    r.m_kind = Kind::Array;
    r.m_type = QStringLiteral("xsd:string");
    r.m_stringItems = v;
    r.m_membersPending = true;
    return r;
}

// Members are named "item" in the given order, with itemType kept as the type name exactly as
// passed.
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

// Members are named "V"; varArrayType is stored as the numeric code and no type name is set.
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

// The fields are moved in unchanged: names, order and any duplicates stay as given.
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
    // Bytes are read back as UTF-8 text, not as base64; arrays and structs raise.
    switch (m_kind) {
    case Kind::Null:
        return {};
    case Kind::Scalar:
        return lexical();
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
    // Example: "3000000000" parses as a qint64 but exceeds 2147483647, so it raises instead of
    // wrapping.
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
    // Decimal only, after trimming: " 42 " gives 42, while "4.2" or "0x10" raise.
    const qint64 v = lexical().trimmed().toLongLong(&ok);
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
    const double v = soapParseDouble(lexical(), &ok);
    if (!ok)
        badValue(m_text, "floating point value");
    return v;
}

bool SoapValue::toBool() const
{
    if (m_kind == Kind::Null)
        return false;
    const QString t = toString().trimmed();
    // Examples: "TRUE" and "True" pass through the case-insensitive compare, while "yes" or "2"
    // raise; compounds already raise inside toString.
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
        QByteArray decoded;
        // While text is pending, the reply's raw bytes are decoded directly, skipping the UTF-8
        // QString; the error message quotes at most 40 characters.
        if (m_textPending) {
            const QByteArray text = textOf(pugi::xml_node(m_node));
            if (!xml::decodeBase64(std::string_view(text.constData(), size_t(text.size())), &decoded))
                badValue(QString::fromUtf8(text.left(40)), "base64 value");
            return decoded;
        }
        // Loaded or built text is narrowed with toLatin1 before decoding.
        const QByteArray text = m_text.toLatin1();
        if (!xml::decodeBase64(std::string_view(text.constData(), size_t(text.size())), &decoded))
            badValue(m_text.left(40), "base64 value");
        return decoded;
    }
    default:
        badValue(QStringLiteral("(compound)"), "base64 value");
    }
}

namespace {

// Texts of a compound's items straight from the reply: plain items convert
// once, anything else goes the long way through a value.
template <typename F>
void eachWireText(const std::shared_ptr<const SoapWire> &wire, pugi::xml_node_struct *node, F &&f)
{
    // Run items first, then element children. A child with neither attributes nor child nodes
    // yields the text held in its own value, an id-bearing child is skipped, and any other goes
    // through onWire and toString, so a compound child raises.
    xml::StringPool pool;
    if (const XmlItemRun *run = wire->xml.items(pugi::xml_node(node))) {
        for (size_t i = 0; i < run->items.size(); ++i)
            f(pool.make(wire->xml.itemText(*run, i)));
    }
    for (pugi::xml_node c = pugi::xml_node(node).first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (!c.first_attribute() && !c.first_child())
            f(pool.make(xml::view(c.value())));
        else if (!c.attribute("id"))
            f(SoapValue::onWire(wire, c.internal_object()).toString());
    }
}

} // namespace

QStringList SoapValue::toStringList() const
{
    QStringList out;
    if (m_kind == Kind::Null)
        return out;
    if (m_kind != Kind::Array && m_kind != Kind::Struct)
        throw SoapParseError(QStringLiteral("The value is not an array"));
    if (const QStringList *items = stringItems())
        return *items;
    // All child nodes are counted, not just elements, so the count is an upper bound. Example:
    // three <item> children plus one <item id="x"> reserve 4 slots, fill 3, then shrink to 3.
    if (m_membersPending) {
        // Room for every element child: a referenced one among them is rare.
        qsizetype children = 0;
        if (const XmlItemRun *run = m_wire->xml.items(pugi::xml_node(m_node)))
            children = qsizetype(run->items.size());
        for (pugi::xml_node c = pugi::xml_node(m_node).first_child(); c; c = c.next_sibling())
            ++children;
        out.reserve(children);
        xml::adviseLargeFresh(out.data(), size_t(out.capacity()) * sizeof(QString));
        // Each text swapped into a slot made beforehand, without the checks
        // and bookkeeping of a list append per item.
        out.resize(children);
        QString *const made = out.data();
        qsizetype n = 0;
        // swap moves each text into its ready-made empty slot without copying.
        eachWireText(m_wire, m_node, [made, &n](QString &&text) { made[n++].swap(text); });
        // Drops the slots left unused by skipped id elements and non-element nodes.
        out.resize(n);
        return out;
    }
    for (const SoapMember &m : m_members)
        out.append(m.value.toString());
    return out;
}

void SoapValue::forEachText(const std::function<void(const QString &)> &f) const
{
    if (m_kind == Kind::Null)
        return;
    if (m_kind != Kind::Array && m_kind != Kind::Struct)
        throw SoapParseError(QStringLiteral("The value is not an array"));
    // The same three sources as toStringList, in the same order, but handed to f one at a time
    // without building a list.
    if (const QStringList *items = stringItems()) {
        for (const QString &text : *items)
            f(text);
    } else if (m_membersPending) {
        eachWireText(m_wire, m_node, [&f](QString &&text) { f(text); });
    } else {
        for (const SoapMember &m : m_members)
            f(m.value.toString());
    }
}

const SoapValue *SoapValue::member(QStringView name) const
{
    for (const SoapMember &m : members()) {
        // Linear and case-insensitive, so "result" finds "Result"; when names repeat, the first
        // match wins.
        if (QStringView(m.name).compare(name, Qt::CaseInsensitive) == 0)
            return &m.value;
    }
    return nullptr;
}

const SoapValue &SoapValue::field(QStringView name) const
{
    // An absent name yields this default value, which reads as null, so field("x").toInt() gives 0
    // without a null check.
    static const SoapValue nil;
    const SoapValue *v = member(name);
    return v ? *v : nil;
}

} // namespace tramelo
