/*
 * Writes SOAP RPC envelopes and reads them back. EnvelopeWriter first walks the parameters to give
 * the namespaces of structures and array item types prefixes from NS2 upward, and to estimate the
 * size of long string arrays. It then writes through XmlOut, which builds UTF-8 directly into a
 * buffer that may come from LargeBuffers. Structures are written as href placeholders and emitted
 * afterwards with matching ids. EnvelopeReader parses into a shared SoapWire, files ids and checks
 * depth in one pass over each Body, and throws SoapFault for a Fault element. It then validates
 * every href and returns parts that point back into the wire.
 */
#include "platform/SoapCodec.h"

#include "platform/Errors.h"
#include "platform/LargeBuffers.h"

#include "platform/SoapWire.h"

#include <QHash>
#include <QMap>

#include <cstring>
#include <functional>
#include <unordered_map>

namespace tramelo {

// Compares names without case; the first matching part wins, and nullptr is returned when none
// matches.
const SoapValue *SoapMessage::part(QStringView name) const
{
    for (const SoapParam &p : parts) {
        if (QStringView(p.name).compare(name, Qt::CaseInsensitive) == 0)
            return &p.value;
    }
    return nullptr;
}

// A lone part is the result whatever its name. Otherwise the result is the first part named Result
// or Return, compared without case, or nullptr.
const SoapValue *SoapMessage::result() const
{
    if (parts.size() == 1)
        return &parts.front().value;
    for (const SoapParam &p : parts) {
        if (p.name.compare(QLatin1String("Result"), Qt::CaseInsensitive) == 0
            || p.name.compare(QLatin1String("Return"), Qt::CaseInsensitive) == 0)
            return &p.value;
    }
    return nullptr;
}

namespace {

// ---------------------------------------------------------------- writing

// XML text written straight into UTF-8, byte for byte as QXmlStreamWriter
// writes it (escapes, empty elements, the declaration), at the speed large
// replies need.
class XmlOut {
public:
    // Accepted and ignored: this writer never indents.
    void setAutoFormatting(bool) {}

    void writeStartDocument() { append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"); }
    // Closes every element still open, innermost first, then ends the text with a newline.
    void writeEndDocument()
    {
        while (!m_open.empty())
            writeEndElement();
        append("\n");
    }

    // Closes any pending start tag first. The UTF-8 name is pushed so the end tag can reuse it,
    // and the new tag stays open so attributes can follow.
    void writeStartElement(QStringView name)
    {
        closeStartTag();
        m_open.push_back(utf8Name(name));
        append("<");
        append(QByteArrayView(m_open.back()));
        m_tagOpen = true;
    }
    // Not pushed onto m_open. m_emptyOpen makes the next closeStartTag write "/>", so attributes
    // can still be added, and whatever is written next completes the element.
    void writeEmptyElement(QStringView name)
    {
        closeStartTag();
        append("<");
        appendEscaped(name, false);
        m_tagOpen = true;
        m_emptyOpen = true;
    }
    // Meaningful only while a start tag is open, because it appends straight into that tag. The
    // name is escaped as text and the value in attribute mode.
    void writeAttribute(QStringView name, QStringView value)
    {
        append(" ");
        appendEscaped(name, false);
        append("=\"");
        appendEscaped(value, true);
        append("\"");
    }
    // Widened to QString so that a Latin-1 value goes through the same escaping.
    void writeAttribute(QStringView name, QLatin1StringView value) { writeAttribute(name, QString(value)); }
    void writeCharacters(QStringView text)
    {
        closeStartTag();
        appendEscaped(text, false);
    }
    void writeTextElement(QStringView name, QStringView text)
    {
        writeStartElement(name);
        closeStartTag(); // written out even when empty: <t></t>
        appendEscaped(text, false);
        writeEndElement();
    }
    // A pending empty element is closed first, which leaves the enclosing tag complete. Then an
    // element with no content yet closes itself, and one with content gets an end tag. Start "a"
    // then end gives "<a/>"; start "a", characters "x", end gives "<a>x</a>". With nothing open
    // the call does nothing.
    void writeEndElement()
    {
        if (m_emptyOpen)
            closeStartTag();
        if (m_open.empty())
            return;
        if (m_tagOpen) {
            append("/>");
            m_tagOpen = false;
        } else {
            append("</");
            append(QByteArrayView(m_open.back()));
            append(">");
        }
        m_open.pop_back();
    }

    // Plain text items (<item>text</item>) of a string array, one after another.
    void writeTextItems(QStringView name, const QStringList &items)
    {
        // Builds each tag once and appends it for every item, bypassing m_open because each item
        // opens and closes at once. An empty list writes nothing and leaves a pending start tag as
        // it was.
        if (items.isEmpty())
            return;
        closeStartTag();
        const QByteArray open = "<" + name.toUtf8() + ">";
        const QByteArray close = "</" + name.toUtf8() + ">";
        for (const QString &text : items) {
            append(QByteArrayView(open));
            appendEscaped(text, false);
            append(QByteArrayView(close));
        }
    }

    // Room for the whole text at once when its size is known beforehand:
    // growing a large buffer by doubling copies it each time unless the
    // allocator happens to remap it.
    // The buffer is one kept from an earlier large reply where one is free.
    void reserve(qsizetype bytes)
    {
        // The buffer only ever grows here. The bytes already written are copied into the new
        // buffer, whose size then covers the estimate. m_large tells take() to hand the buffer to
        // LargeBuffers.
        if (bytes > m_out.size()) {
            QByteArray buffer = LargeBuffers::acquire(bytes);
            if (m_size > 0)
                std::memcpy(buffer.data(), m_out.constData(), size_t(m_size));
            m_out = std::move(buffer);
            xml::adviseLarge(m_out.data(), size_t(bytes));
            m_large = true;
        }
    }

    // Cuts the buffer down to the bytes written and lets LargeBuffers keep a reference to a large
    // one before moving it out.
    QByteArray take()
    {
        m_out.resize(m_size);
        if (m_large)
            LargeBuffers::remember(m_out);
        return std::move(m_out);
    }

private:
    // Ends a start tag left open for attributes, with "/>" for an empty element and ">" otherwise.
    // It is called before any content, so attributes can no longer follow.
    void closeStartTag()
    {
        if (!m_tagOpen)
            return;
        append(m_emptyOpen ? "/>" : ">");
        m_tagOpen = m_emptyOpen = false;
    }

    // Element names repeat ("item" by the thousand): encode each once.
    QByteArray utf8Name(QStringView name)
    {
        // Only the last name is cached. A run of "item" elements is encoded once, but names that
        // alternate are encoded each time.
        if (name != m_lastName) {
            m_lastName = name.toString();
            m_lastNameUtf8 = m_lastName.toUtf8();
        }
        return m_lastNameUtf8;
    }

    // The size of m_out is the room in use; m_size is the number of bytes written. Growth goes to
    // the larger of the need and twice the size plus 4096, so a first request for 10 bytes gets
    // 4096. Resizing may move the data, so pointers returned by an earlier call become stale.
    char *room(qsizetype n)
    {
        if (m_size + n > m_out.size())
            m_out.resize(std::max(m_size + n, 2 * m_out.size() + 4096));
        return m_out.data() + m_size;
    }
    void append(const char *text) { append(QByteArrayView(text)); }
    void append(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return; // an empty view may have no data pointer, which memcpy must not get
        std::memcpy(room(bytes.size()), bytes.data(), size_t(bytes.size()));
        m_size += bytes.size();
    }

    // Reserves the worst case up front, writes through a raw pointer, and adds only the bytes
    // actually used to m_size. Units of 0x80 and above become UTF-8: U+0416 gives 0xD0 0x96, and a
    // surrogate pair gives four bytes. A lone surrogate, U+FFFE and U+FFFF are dropped.
    void appendEscaped(QStringView text, bool attribute)
    {
        // At most six bytes a UTF-16 unit ("&quot;", "&#13;").
        char *const start = room(6 * text.size());
        char *d = start;
        const char16_t *p = text.utf16();
        const char16_t *const end = p + text.size();
        const auto put = [&d](const char *s) {
            while (*s)
                *d++ = *s++;
        };
        for (; p < end; ++p) {
            const char16_t c = *p;
            if (c >= 0x80) {
                if (c < 0x800) {
                    *d++ = char(0xC0 | (c >> 6));
                    *d++ = char(0x80 | (c & 0x3F));
                } else if (c >= 0xD800 && c < 0xE000) {
                    // A surrogate pair; a lone surrogate cannot be written.
                    if (c < 0xDC00 && p + 1 < end && p[1] >= 0xDC00 && p[1] < 0xE000) {
                        // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                        // 0x1F600.
                        const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
                        ++p;
                        *d++ = char(0xF0 | (cp >> 18));
                        *d++ = char(0x80 | ((cp >> 12) & 0x3F));
                        *d++ = char(0x80 | ((cp >> 6) & 0x3F));
                        *d++ = char(0x80 | (cp & 0x3F));
                    }
                } else if (c != 0xFFFE && c != 0xFFFF) {
                    *d++ = char(0xE0 | (c >> 12));
                    *d++ = char(0x80 | ((c >> 6) & 0x3F));
                    *d++ = char(0x80 | (c & 0x3F));
                }
                continue;
            }
            switch (c) {
            case '<': put("&lt;"); break;
            case '>': put("&gt;"); break;
            case '&': put("&amp;"); break;
            case '"': put("&quot;"); break;
            // In attributes, tab, newline and carriage return become character references, so a
            // reader's attribute-value normalisation cannot turn them into spaces. In text they
            // stay raw.
            case '\t': attribute ? put("&#9;") : void(*d++ = '\t'); break;
            case '\n': attribute ? put("&#10;") : void(*d++ = '\n'); break;
            case '\r': attribute ? put("&#13;") : void(*d++ = '\r'); break;
            default:
                if (c >= 0x20)
                    *d++ = char(c);
                break; // other control characters have no place in XML
            }
        }
        m_size += d - start;
    }

    // Sized ahead of the text; only the first m_size bytes have been written.
    QByteArray m_out;
    bool m_large = false; // m_out came from LargeBuffers
    qsizetype m_size = 0;
    // UTF-8 names of the open elements, innermost last, used for their end tags.
    std::vector<QByteArray> m_open;
    // A start tag still waits for its ">" or "/>", so attributes may be added.
    bool m_tagOpen = false;
    // The open tag came from writeEmptyElement and will close as "/>".
    bool m_emptyOpen = false;
    QString m_lastName;
    QByteArray m_lastNameUtf8;
};

// Use one writer per envelope. Prefixes, pending references, ids and the XML buffer are never
// reset, so each SoapCodec function builds a fresh writer.
class EnvelopeWriter {
public:
    explicit EnvelopeWriter(const SoapReplyStyle &style) : m_style(style)
    {
        m_xml.setAutoFormatting(false);
    }

    // Namespaces are collected before begin() because their prefixes are declared on Body. An
    // estimate above 1 MiB reserves that much plus 4096 bytes. References go inside the method
    // element or after it, as the style says.
    QByteArray rpc(const QString &ns, const QString &element, const std::vector<SoapParam> &parts)
    {
        collectNamespaces(parts);
        if (m_estimate > kLargeReply)
            m_xml.reserve(m_estimate + 4096);
        begin();
        m_xml.writeStartElement(QStringLiteral("NS1:") + element);
        m_xml.writeAttribute(QStringLiteral("xmlns:NS1"), ns);
        for (const SoapParam &p : parts)
            writeValue(p.name, p.value);
        if (m_style.referencesInsideMethod)
            writeReferences();
        m_xml.writeEndElement();
        if (!m_style.referencesInsideMethod)
            writeReferences();
        return end();
    }

    // The exception class becomes its own element, declared in the namespace "urn:" plus the class
    // and typed with it. For example, class "Err" gives <NS1:Err xmlns:NS1="urn:Err"
    // xsi:type="NS1:Err"/> inside detail.
    QByteArray fault(const QString &code, const QString &text, const QString &detailClass)
    {
        begin();
        m_xml.writeStartElement(QStringLiteral("SOAP-ENV:Fault"));
        m_xml.writeTextElement(QStringLiteral("faultcode"), code);
        m_xml.writeTextElement(QStringLiteral("faultstring"), text);
        if (!detailClass.isEmpty()) {
            m_xml.writeStartElement(QStringLiteral("detail"));
            m_xml.writeStartElement(QStringLiteral("NS1:") + detailClass);
            m_xml.writeAttribute(QStringLiteral("xmlns:NS1"), QStringLiteral("urn:") + detailClass);
            m_xml.writeAttribute(QStringLiteral("xsi:type"), QStringLiteral("NS1:") + detailClass);
            m_xml.writeEndElement();
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement();
        return end();
    }

private:
    void begin()
    {
        if (m_style.xmlDeclaration)
            m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("SOAP-ENV:Envelope"));
        m_xml.writeAttribute(QStringLiteral("xmlns:SOAP-ENV"), QLatin1String(soapns::Envelope));
        m_xml.writeAttribute(QStringLiteral("xmlns:xsd"), QLatin1String(soapns::Xsd));
        m_xml.writeAttribute(QStringLiteral("xmlns:xsi"), QLatin1String(soapns::Xsi));
        m_xml.writeAttribute(QStringLiteral("xmlns:SOAP-ENC"), QLatin1String(soapns::Encoding));
        m_xml.writeStartElement(QStringLiteral("SOAP-ENV:Body"));
        // The swapped style puts the attribute under the SOAP-ENC prefix with the envelope
        // namespace as its value. The usual style puts it under SOAP-ENV with the encoding
        // namespace.
        if (m_style.swappedEncodingAttribute)
            m_xml.writeAttribute(QStringLiteral("SOAP-ENC:encodingStyle"), QLatin1String(soapns::Envelope));
        else
            m_xml.writeAttribute(QStringLiteral("SOAP-ENV:encodingStyle"), QLatin1String(soapns::Encoding));
        // QMap orders these declarations by namespace text, not by prefix or by the order in which
        // namespaces were found.
        for (auto it = m_prefixes.cbegin(); it != m_prefixes.cend(); ++it)
            m_xml.writeAttribute(QStringLiteral("xmlns:") + it.value(), it.key());
    }

    QByteArray end()
    {
        m_xml.writeEndElement(); // Body
        m_xml.writeEndElement(); // Envelope
        m_xml.writeEndDocument();
        return m_xml.take();
    }

    void collectNamespaces(const std::vector<SoapParam> &parts)
    {
        // Numbering starts at NS2 because NS1 is the method's prefix: the first new namespace gets
        // 0 + 2. A namespace already filed keeps its prefix.
        std::function<void(const SoapValue &)> walk = [&](const SoapValue &v) {
            if (v.isStruct() && !v.typeNamespace().isEmpty() && !m_prefixes.contains(v.typeNamespace()))
                m_prefixes.insert(v.typeNamespace(), QStringLiteral("NS%1").arg(m_prefixes.size() + 2));
            QString itemNs, itemLocal;
            if (v.isArray() && splitQualified(v.typeName(), &itemNs, &itemLocal) && !m_prefixes.contains(itemNs))
                m_prefixes.insert(itemNs, QStringLiteral("NS%1").arg(m_prefixes.size() + 2));
            // Thirteen bytes cover "<item>" and "</item>". For example, 100000 items of 10 units
            // add 3,300,000 bytes, well over kLargeReply.
            if (const QStringList *items = v.stringItems()) {
                // Two bytes a unit (Cyrillic) and the item's tags; anything
                // longer grows the buffer as usual.
                for (const QString &text : *items)
                    m_estimate += 2 * text.size() + 13;
                return; // plain texts, no namespaces
            }
            for (const SoapMember &m : v.members())
                walk(m.value);
        };
        for (const SoapParam &p : parts)
            walk(p.value);
    }

    // Item types of arrays of structures come as "{namespace}Type".
    static bool splitQualified(const QString &type, QString *ns, QString *local)
    {
        // "{urn:a}Row" splits into "urn:a" and "Row". A type without a leading "{" and a closing
        // "}" is not qualified.
        const qsizetype close = type.indexOf(QLatin1Char('}'));
        if (!type.startsWith(QLatin1Char('{')) || close < 0)
            return false;
        *ns = type.mid(1, close - 1);
        *local = type.mid(close + 1);
        return true;
    }

    // With urn:a filed as NS2, "{urn:a}Row" becomes "NS2:Row". An unqualified type is returned
    // unchanged.
    QString qualifiedItemType(const QString &type) const
    {
        QString ns, local;
        if (!splitQualified(type, &ns, &local))
            return type;
        return m_prefixes.value(ns) + QLatin1Char(':') + local;
    }

    // A structure whose namespace has no prefix, such as an empty namespace, keeps its bare type
    // name.
    QString qualifiedType(const SoapValue &v) const
    {
        const auto it = m_prefixes.constFind(v.typeNamespace());
        return it == m_prefixes.cend() ? v.typeName() : it.value() + QLatin1Char(':') + v.typeName();
    }

    bool isReferenced(const SoapValue &v) const
    {
        // Structures always go by reference. Arrays do so only under multiRefArrays and only
        // without a VarArrayType.
        return v.isStruct() || (m_style.multiRefArrays && v.isArray() && v.varArrayType() == 0);
    }

    // A referenced value leaves an empty element with href="#n", ids counting from 1, and is
    // queued by address. The parts passed to rpc() must therefore stay alive until it returns.
    void writeValue(const QString &name, const SoapValue &v)
    {
        if (isReferenced(v)) {
            const int id = ++m_lastId;
            m_xml.writeEmptyElement(name);
            m_xml.writeAttribute(QStringLiteral("href"), QStringLiteral("#%1").arg(id));
            m_pending.push_back({id, &v});
            return;
        }
        m_xml.writeStartElement(name);
        writeBody(v);
        m_xml.writeEndElement();
    }

    // Scalars default to xsd:string, and bytes go out as base64. A typed array declares its item
    // type and count, such as "NS2:Row[2]", or "xsd:anyType[3]" when untyped. Arrays of string
    // items take the writeTextItems path.
    void writeBody(const SoapValue &v)
    {
        switch (v.kind()) {
        case SoapValue::Kind::Null:
            m_xml.writeAttribute(QStringLiteral("xsi:nil"), QStringLiteral("true"));
            break;
        case SoapValue::Kind::Scalar:
            m_xml.writeAttribute(QStringLiteral("xsi:type"),
                                 v.typeName().isEmpty() ? QStringLiteral("xsd:string") : QStringLiteral("xsd:") + v.typeName());
            m_xml.writeCharacters(v.lexical());
            break;
        case SoapValue::Kind::Bytes:
            m_xml.writeAttribute(QStringLiteral("xsi:type"), QStringLiteral("xsd:base64Binary"));
            m_xml.writeCharacters(QString::fromLatin1(v.toBytes().toBase64()));
            break;
        case SoapValue::Kind::Array:
            if (v.varArrayType() != 0) {
                m_xml.writeAttribute(QStringLiteral("VarArrayType"), QString::number(v.varArrayType()));
            } else {
                const QString itemType = v.typeName().isEmpty() ? QStringLiteral("xsd:anyType") : qualifiedItemType(v.typeName());
                m_xml.writeAttribute(QStringLiteral("xsi:type"), QStringLiteral("SOAP-ENC:Array"));
                m_xml.writeAttribute(QStringLiteral("SOAP-ENC:arrayType"),
                                     QStringLiteral("%1[%2]").arg(itemType).arg(v.memberCount()));
            }
            if (const QStringList *items = v.stringItems()) {
                m_xml.writeTextItems(u"item", *items);
                break;
            }
            for (const SoapMember &m : v.members()) {
                if (v.varArrayType() == 0 && m.value.isScalar()) {
                    // Items of typed arrays carry no xsi:type of their own.
                    m_xml.writeTextElement(m.name, m.value.lexical());
                } else {
                    writeValue(m.name, m.value);
                }
            }
            break;
        case SoapValue::Kind::Struct:
            m_xml.writeAttribute(QStringLiteral("xsi:type"), qualifiedType(v));
            for (const SoapMember &m : v.members())
                writeValue(m.name, m.value);
            break;
        }
    }

    // Walks by index because writeBody may append to m_pending during the loop, which could
    // reallocate it; each entry is copied out first. Example: a structure A holding structure B. A
    // gets #1 at its part; B gets #2 while A is written and is emitted after A.
    void writeReferences()
    {
        // Referenced values may reference further values; ids keep counting up.
        for (size_t i = 0; i < m_pending.size(); ++i) {
            const auto [id, value] = m_pending[i];
            // Structures are named by their qualified type and arrays by SOAP-ENC:Array.
            const QString element = value->isStruct() ? qualifiedType(*value) : QStringLiteral("SOAP-ENC:Array");
            m_xml.writeStartElement(element);
            m_xml.writeAttribute(QStringLiteral("id"), QString::number(id));
            writeBody(*value);
            m_xml.writeEndElement();
        }
        m_pending.clear();
    }

    static constexpr qsizetype kLargeReply = 1024 * 1024;

    SoapReplyStyle m_style;
    XmlOut m_xml;
    qsizetype m_estimate = 0; // bytes the long string arrays will take
    QMap<QString, QString> m_prefixes; // namespace -> prefix
    // Referenced values still waiting for their id-tagged element, in id order.
    std::vector<std::pair<int, const SoapValue *>> m_pending;
    // The last id handed out; the next href gets one more.
    int m_lastId = 0;
};

// ---------------------------------------------------------------- reading

constexpr int kMaxDepth = 200;
// A Fault element counts only in this namespace. A Fault in any other namespace is read like a
// method element.
constexpr std::string_view kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

// Use one reader per reply: m_heights and the filed ids belong to a single parse.
class EnvelopeReader {
public:
    // Without "href" anywhere in the text there is nothing to resolve, and
    // the ids need not be filed.
    explicit EnvelopeReader(QByteArray xml)
        : m_wire(std::make_shared<SoapWire>(std::move(xml)))
    {
        // Items taken out of the tree carry no attributes: the rest is enough.
        const QByteArray &text = m_wire->xml.parsedText();
        m_mayReference = contains(text, "href");
    }

    SoapMessage read()
    {
        // The root must be an element whose local name is Envelope; its prefix and namespace are
        // not checked.
        const pugi::xml_node envelope = m_wire->xml.root();
        if (!envelope)
            fail(QStringLiteral("The reply holds no XML element"));
        if (xml::localName(envelope.name()) != "Envelope")
            fail(QStringLiteral("The reply is not a SOAP envelope"));

        // Envelope children: optional Header, then Body.
        std::vector<pugi::xml_node> bodies;
        // Every Body child of the envelope is taken, not just the first.
        for (pugi::xml_node c = envelope.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element && xml::localName(c.name()) == "Body")
                bodies.push_back(c);
        }
        // scan() runs over all bodies before any part is read, so an id in a later Body can
        // resolve a reference in an earlier one.
        bool anyHref = false;
        for (pugi::xml_node body : bodies)
            scan(body, &anyHref);

        SoapMessage message;
        bool methodSeen = false;
        std::vector<pugi::xml_node> parts;
        for (pugi::xml_node body : bodies) {
            for (pugi::xml_node c = body.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element)
                    continue;
                // A Fault anywhere in a Body, before or after the method element, ends the read by
                // throwing.
                if (xml::localName(c.name()) == "Fault" && xml::namespaceOf(c, c.name()) == kEnvelopeNs)
                    readFault(c);
                // Only the first element without an id becomes the method. Its element children
                // without an id become the parts, in document order.
                if (methodSeen || c.attribute("id"))
                    continue; // a multi-referenced node at Body level
                methodSeen = true;
                message.methodNamespace = xml::toQString(xml::namespaceOf(c, c.name()));
                message.methodName = xml::toQString(xml::localName(c.name()));
                for (pugi::xml_node p = c.first_child(); p; p = p.next_sibling()) {
                    if (p.type() == pugi::node_element && !p.attribute("id"))
                        parts.push_back(p);
                }
            }
        }
        if (!methodSeen)
            fail(QStringLiteral("The SOAP envelope holds no method element"));

        // References are checked once, up front: every one must name a known
        // element, none may lead back to itself, and the depth through them
        // stays bounded. Values referenced many times are read from the one
        // element each time, never copied per path.
        if (anyHref) {
            // Skipped when no href was seen, since scan() has already bounded the plain nesting
            // depth.
            for (pugi::xml_node p : parts)
                height(p, 1);
        }
        message.parts.reserve(parts.size());
        for (pugi::xml_node p : parts)
            message.parts.push_back({xml::toQString(xml::localName(p.name())), SoapValue::onWire(m_wire, p.internal_object())});
        return message;
    }

private:
    [[noreturn]] static void fail(const QString &text) { throw SoapParseError(text); }

    // memmem is many times faster than QByteArray's rolling-hash search.
    static bool contains(const QByteArray &bytes, const char *what)
    {
        return memmem(bytes.constData(), size_t(bytes.size()), what, std::strlen(what)) != nullptr;
    }

    // Walks the body once: files every element with an id, refuses nesting
    // beyond the limit and notes whether any href needs checking.
    void scan(pugi::xml_node body, bool *anyHref)
    {
        // Iterative pre-order walk: go down to a first child, otherwise climb until a sibling
        // exists, and stop on returning to body. The depth is 1 for Body's children. An element
        // beyond kMaxDepth fails. So does one at exactly the limit when xml.items reports items,
        // which height() counts as one more level.
        auto &ids = const_cast<SoapWire &>(*m_wire).ids;
        pugi::xml_node n = body.first_child();
        int depth = 1;
        while (n && n != body) {
            if (n.type() == pugi::node_element) {
                if (depth > kMaxDepth || (depth == kMaxDepth && m_wire->xml.items(n)))
                    fail(QStringLiteral("The reply is nested too deeply"));
                for (pugi::xml_attribute a = m_mayReference ? n.first_attribute() : pugi::xml_attribute(); a;
                     a = a.next_attribute()) {
                    const std::string_view name = a.name();
                    // ids maps each id's text to its element for m_wire->target(). Attributes are
                    // only read when "href" occurs somewhere in the text.
                    if (name == "id")
                        ids.emplace(std::string_view(a.value()), n.internal_object());
                    else if (name == "href")
                        *anyHref = true;
                }
                if (pugi::xml_node child = n.first_child()) {
                    n = child;
                    ++depth;
                    continue;
                }
            }
            while (n != body && !n.next_sibling()) {
                n = n.parent();
                --depth;
            }
            if (n != body)
                n = n.next_sibling();
        }
    }

    // Depth of the value below an element, following hrefs; each referenced
    // element is measured once.
    int height(pugi::xml_node e, int depth)
    {
        // Returns the number of levels from e downward, counting e itself. An href is replaced by
        // its target at the same depth. The target's height is cached, and is -1 while it is being
        // measured, so meeting -1 again means a cycle. A cached height is checked against the
        // current depth: height 5 reached at depth 197 gives 202, which exceeds 201 and fails.
        if (depth > kMaxDepth)
            fail(QStringLiteral("The reply's references form a cycle or nest too deeply"));
        if (const pugi::xml_attribute href = e.attribute("href")) {
            const pugi::xml_node target = m_wire->target(href.value());
            if (!target) {
                std::string_view key = href.value();
                if (key.starts_with('#'))
                    key.remove_prefix(1);
                // The message drops a leading "#", so href "#7" is reported as "#7" rather than
                // "##7".
                fail(QStringLiteral("The reply refers to an unknown element #%1").arg(xml::toQString(key)));
            }
            auto [it, fresh] = m_heights.try_emplace(target.internal_object(), -1);
            if (!fresh) {
                if (it->second < 0)
                    fail(QStringLiteral("The reply's references form a cycle or nest too deeply"));
                if (depth + it->second > kMaxDepth + 1)
                    fail(QStringLiteral("The reply's references form a cycle or nest too deeply"));
                return it->second;
            }
            const int h = height(target, depth);
            m_heights[target.internal_object()] = h;
            return h;
        }
        int below = 0;
        if (m_wire->xml.items(e)) {
            if (depth + 1 > kMaxDepth)
                fail(QStringLiteral("The reply's references form a cycle or nest too deeply"));
            below = 1;
        }
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element)
                below = std::max(below, height(c, depth + 1));
        }
        return below + 1;
    }

    // Always throws SoapFault. faultcode, faultstring and faultactor take the whole text of their
    // elements, and only the code is trimmed.
    [[noreturn]] void readFault(pugi::xml_node fault)
    {
        QString code, text, actor, detail;
        for (pugi::xml_node c = fault.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const std::string_view name = xml::localName(c.name());
            if (name == "faultcode") {
                code = m_wire->xml.allText(c);
            } else if (name == "faultstring") {
                text = m_wire->xml.allText(c);
            } else if (name == "faultactor") {
                actor = m_wire->xml.allText(c);
            } else if (name == "detail") {
                // The exception class, when given, is the first typed child.
                for (pugi::xml_node d = c.first_child(); d && detail.isEmpty(); d = d.next_sibling()) {
                    if (d.type() != pugi::node_element)
                        continue;
                    std::string_view type;
                    for (pugi::xml_attribute a = d.first_attribute(); a; a = a.next_attribute()) {
                        const std::string_view qname = a.name();
                        if (xml::localName(qname) == "type" && qname.find(':') != std::string_view::npos
                            && xml::namespaceOf(d, qname) == soapns::Xsi)
                            type = a.value();
                    }
                    detail = xml::toQString(type.empty() ? xml::localName(d.name()) : xml::localName(type));
                }
            }
        }
        throw SoapFault(code.trimmed(), text, actor, detail);
    }

    std::shared_ptr<SoapWire> m_wire;
    bool m_mayReference = true;
    // Maps each target element to its height, or to -1 while it is being measured.
    std::unordered_map<pugi::xml_node_struct *, int> m_heights;
};

} // namespace

namespace SoapCodec {

// Requests use the default style.
QByteArray writeRequest(const QString &ns, const QString &method, const std::vector<SoapParam> &params)
{
    return EnvelopeWriter(SoapReplyStyle{}).rpc(ns, method, params);
}

QByteArray writeResponse(const QString &ns, const QString &method, const std::vector<SoapParam> &parts,
                         const SoapReplyStyle &style)
{
    // The reply element is the method name plus "Response": "Login" gives "LoginResponse".
    return EnvelopeWriter(style).rpc(ns, method + QStringLiteral("Response"), parts);
}

QByteArray writeFault(const QString &faultCode, const QString &faultString, const QString &detailClass,
                      const SoapReplyStyle &style)
{
    return EnvelopeWriter(style).fault(faultCode, faultString, detailClass);
}

// The reader takes its own QByteArray from the const reference; the rvalue overload below moves
// the caller's buffer in instead.
SoapMessage read(const QByteArray &xml)
{
    return EnvelopeReader(xml).read();
}

SoapMessage read(QByteArray &&xml)
{
    return EnvelopeReader(std::move(xml)).read();
}

} // namespace SoapCodec

} // namespace tramelo
