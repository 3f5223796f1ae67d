#include "platform/SoapCodec.h"

#include "platform/Errors.h"

#include <QHash>
#include <QMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

namespace tramelo {

const SoapValue *SoapMessage::part(QStringView name) const
{
    for (const SoapParam &p : parts) {
        if (QStringView(p.name).compare(name, Qt::CaseInsensitive) == 0)
            return &p.value;
    }
    return nullptr;
}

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

class EnvelopeWriter {
public:
    explicit EnvelopeWriter(const SoapReplyStyle &style) : m_style(style), m_xml(&m_out)
    {
        m_xml.setAutoFormatting(false);
    }

    QByteArray rpc(const QString &ns, const QString &element, const std::vector<SoapParam> &parts)
    {
        collectNamespaces(parts);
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
        if (m_style.swappedEncodingAttribute)
            m_xml.writeAttribute(QStringLiteral("SOAP-ENC:encodingStyle"), QLatin1String(soapns::Envelope));
        else
            m_xml.writeAttribute(QStringLiteral("SOAP-ENV:encodingStyle"), QLatin1String(soapns::Encoding));
        for (auto it = m_prefixes.cbegin(); it != m_prefixes.cend(); ++it)
            m_xml.writeAttribute(QStringLiteral("xmlns:") + it.value(), it.key());
    }

    QByteArray end()
    {
        m_xml.writeEndElement(); // Body
        m_xml.writeEndElement(); // Envelope
        m_xml.writeEndDocument();
        return m_out;
    }

    void collectNamespaces(const std::vector<SoapParam> &parts)
    {
        std::function<void(const SoapValue &)> walk = [&](const SoapValue &v) {
            if (v.isStruct() && !v.typeNamespace().isEmpty() && !m_prefixes.contains(v.typeNamespace()))
                m_prefixes.insert(v.typeNamespace(), QStringLiteral("NS%1").arg(m_prefixes.size() + 2));
            QString itemNs, itemLocal;
            if (v.isArray() && splitQualified(v.typeName(), &itemNs, &itemLocal) && !m_prefixes.contains(itemNs))
                m_prefixes.insert(itemNs, QStringLiteral("NS%1").arg(m_prefixes.size() + 2));
            for (const SoapMember &m : v.members())
                walk(m.value);
        };
        for (const SoapParam &p : parts)
            walk(p.value);
    }

    // Item types of arrays of structures come as "{namespace}Type".
    static bool splitQualified(const QString &type, QString *ns, QString *local)
    {
        const qsizetype close = type.indexOf(QLatin1Char('}'));
        if (!type.startsWith(QLatin1Char('{')) || close < 0)
            return false;
        *ns = type.mid(1, close - 1);
        *local = type.mid(close + 1);
        return true;
    }

    QString qualifiedItemType(const QString &type) const
    {
        QString ns, local;
        if (!splitQualified(type, &ns, &local))
            return type;
        return m_prefixes.value(ns) + QLatin1Char(':') + local;
    }

    QString qualifiedType(const SoapValue &v) const
    {
        const auto it = m_prefixes.constFind(v.typeNamespace());
        return it == m_prefixes.cend() ? v.typeName() : it.value() + QLatin1Char(':') + v.typeName();
    }

    bool isReferenced(const SoapValue &v) const
    {
        return v.isStruct() || (m_style.multiRefArrays && v.isArray() && v.varArrayType() == 0);
    }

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
                                     QStringLiteral("%1[%2]").arg(itemType).arg(v.members().size()));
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

    void writeReferences()
    {
        // Referenced values may reference further values; ids keep counting up.
        for (size_t i = 0; i < m_pending.size(); ++i) {
            const auto [id, value] = m_pending[i];
            const QString element = value->isStruct() ? qualifiedType(*value) : QStringLiteral("SOAP-ENC:Array");
            m_xml.writeStartElement(element);
            m_xml.writeAttribute(QStringLiteral("id"), QString::number(id));
            writeBody(*value);
            m_xml.writeEndElement();
        }
        m_pending.clear();
    }

    SoapReplyStyle m_style;
    QByteArray m_out;
    QXmlStreamWriter m_xml;
    QMap<QString, QString> m_prefixes; // namespace -> prefix
    std::vector<std::pair<int, const SoapValue *>> m_pending;
    int m_lastId = 0;
};

// ---------------------------------------------------------------- reading

constexpr int kMaxDepth = 200;

QStringView localPart(QStringView qname)
{
    const qsizetype colon = qname.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? qname : qname.mid(colon + 1);
}

class EnvelopeReader {
public:
    explicit EnvelopeReader(const QByteArray &xml) : m_xml(xml) {}

    SoapMessage read()
    {
        if (!nextStart())
            fail(QStringLiteral("The reply holds no XML element"));
        if (m_xml.name() != QLatin1String("Envelope"))
            fail(QStringLiteral("The reply is not a SOAP envelope"));

        // Envelope children: optional Header, then Body.
        bool bodySeen = false;
        SoapMessage message;
        bool methodSeen = false;
        while (nextChildStart()) {
            if (m_xml.name() != QLatin1String("Body")) {
                m_xml.skipCurrentElement();
                continue;
            }
            bodySeen = true;
            while (nextChildStart()) {
                if (m_xml.name() == QLatin1String("Fault") && m_xml.namespaceUri() == QLatin1String(soapns::Envelope))
                    readFault();
                const bool isReference = m_xml.attributes().hasAttribute(QLatin1String("id"));
                if (!methodSeen && !isReference) {
                    methodSeen = true;
                    message.methodNamespace = m_xml.namespaceUri().toString();
                    message.methodName = m_xml.name().toString();
                    readMethod(message);
                } else {
                    // A multi-referenced node at Body level.
                    SoapValue ignored = readElement(1, nullptr);
                    Q_UNUSED(ignored);
                }
            }
        }
        if (m_xml.hasError())
            fail(QStringLiteral("Malformed XML in reply: %1").arg(m_xml.errorString()));
        if (!bodySeen || !methodSeen)
            fail(QStringLiteral("The SOAP envelope holds no method element"));
        for (SoapParam &p : message.parts)
            resolve(p.value, 0);
        return message;
    }

private:
    [[noreturn]] void fail(const QString &text) { throw SoapParseError(text); }

    bool nextStart()
    {
        while (!m_xml.atEnd()) {
            if (m_xml.readNext() == QXmlStreamReader::StartElement)
                return true;
        }
        if (m_xml.hasError())
            fail(QStringLiteral("Malformed XML in reply: %1").arg(m_xml.errorString()));
        return false;
    }

    // Next child start element of the current element; false at its end.
    bool nextChildStart()
    {
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement)
                return false;
        }
        if (m_xml.hasError())
            fail(QStringLiteral("Malformed XML in reply: %1").arg(m_xml.errorString()));
        fail(QStringLiteral("The reply ends before the envelope is complete"));
    }

    void readFault()
    {
        QString code, text, actor, detail;
        while (nextChildStart()) {
            const QStringView name = m_xml.name();
            if (name == QLatin1String("faultcode")) {
                code = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == QLatin1String("faultstring")) {
                text = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == QLatin1String("faultactor")) {
                actor = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == QLatin1String("detail")) {
                // The exception class, when given, is the first typed child.
                while (nextChildStart()) {
                    if (detail.isEmpty()) {
                        const QStringView type = m_xml.attributes().value(QLatin1String(soapns::Xsi), QLatin1String("type"));
                        detail = type.isEmpty() ? m_xml.name().toString() : localPart(type).toString();
                    }
                    m_xml.skipCurrentElement();
                }
            } else {
                m_xml.skipCurrentElement();
            }
        }
        if (m_xml.hasError())
            fail(QStringLiteral("Malformed XML in fault: %1").arg(m_xml.errorString()));
        throw SoapFault(code.trimmed(), text, actor, detail);
    }

    void readMethod(SoapMessage &message)
    {
        while (nextChildStart()) {
            QString name = m_xml.name().toString();
            bool isReference = false;
            SoapValue v = readElement(1, &isReference);
            if (!isReference)
                message.parts.push_back({std::move(name), std::move(v)});
        }
    }

    // Element names repeat (every array item is "item"); share one string.
    QString elementName()
    {
        const QStringView n = m_xml.name();
        if (n != m_lastName)
            m_lastName = n.toString();
        return m_lastName;
    }

    // Reads the current element (the reader sits on its start tag) and returns
    // its value; elements with an id are also filed for href resolution.
    SoapValue readElement(int depth, bool *hasId = nullptr)
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral("The reply is nested too deeply"));

        SoapValue v;
        QString id;
        QString href;
        QStringView type;
        bool nil = false;
        bool arrayTyped = false;
        int varArrayType = 0;
        const QXmlStreamAttributes attrs = m_xml.attributes();
        for (const QXmlStreamAttribute &a : attrs) {
            const QStringView n = a.name();
            if (n == QLatin1String("id")) {
                id = a.value().toString();
            } else if (n == QLatin1String("href")) {
                href = a.value().toString();
            } else if (n == QLatin1String("type") && a.namespaceUri() == QLatin1String(soapns::Xsi)) {
                type = a.value();
            } else if (n == QLatin1String("nil") && a.namespaceUri() == QLatin1String(soapns::Xsi)) {
                nil = a.value() == QLatin1String("true") || a.value() == QLatin1String("1");
            } else if (n == QLatin1String("arrayType")) {
                arrayTyped = true;
                QStringView at = localPart(a.value());
                const qsizetype bracket = at.indexOf(QLatin1Char('['));
                v.setTypeName(QStringLiteral("xsd:") + (bracket < 0 ? at : at.left(bracket)).toString());
            } else if (n == QLatin1String("VarArrayType")) {
                varArrayType = a.value().toInt();
            }
        }
        const QStringView typeLocal = localPart(type);
        if (typeLocal == QLatin1String("Array"))
            arrayTyped = true;
        const bool bytesTyped = typeLocal == QLatin1String("base64Binary");
        const QString typeName = typeLocal.toString();

        QString text;
        bool hasChildren = false;
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Characters) {
                if (!hasChildren) {
                    if (text.isEmpty())
                        text = m_xml.text().toString();
                    else
                        text += m_xml.text();
                }
            } else if (token == QXmlStreamReader::StartElement) {
                hasChildren = true;
                QString childName = elementName();
                bool childIsReference = false;
                SoapValue child = readElement(depth + 1, &childIsReference);
                if (!childIsReference)
                    v.members().push_back({std::move(childName), std::move(child)});
            } else if (token == QXmlStreamReader::EndElement) {
                break;
            }
        }
        if (m_xml.hasError())
            fail(QStringLiteral("Malformed XML in reply: %1").arg(m_xml.errorString()));

        if (!href.isEmpty()) {
            v = SoapValue();
            v.setKind(SoapValue::Kind::Null);
            v.setLexical(href); // placeholder, resolved later
            v.setTypeName(QStringLiteral("#href"));
        } else if (nil) {
            v = SoapValue();
        } else if (bytesTyped && !hasChildren) {
            auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                fail(QStringLiteral("A base64 value in the reply is not valid"));
            v = SoapValue::fromBytes(*decoded);
        } else if (varArrayType != 0 || arrayTyped) {
            v.setKind(SoapValue::Kind::Array);
            v.setVarArrayType(varArrayType);
        } else if (hasChildren) {
            v.setKind(SoapValue::Kind::Struct);
            v.setTypeName(typeName);
        } else if (text.isEmpty() && typeName.isEmpty()) {
            v = SoapValue(); // an empty untyped element counts as nil
        } else {
            v.setKind(SoapValue::Kind::Scalar);
            v.setTypeName(typeName);
            v.setLexical(text);
        }
        if (hasId)
            *hasId = !id.isEmpty();
        if (!id.isEmpty())
            m_ids.insert(id, v);
        return v;
    }

    static bool isHref(const SoapValue &v) { return v.isNull() && v.typeName() == QLatin1String("#href"); }

    void resolve(SoapValue &v, int depth)
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral("The reply's references form a cycle or nest too deeply"));
        if (isHref(v)) {
            QString key = v.lexical();
            if (key.startsWith(QLatin1Char('#')))
                key.remove(0, 1);
            const auto it = m_ids.constFind(key);
            if (it == m_ids.cend())
                fail(QStringLiteral("The reply refers to an unknown element #%1").arg(key));
            v = it.value();
        }
        for (SoapMember &m : v.members())
            resolve(m.value, depth + 1);
    }

    QXmlStreamReader m_xml;
    QHash<QString, SoapValue> m_ids;
    QString m_lastName;
};

} // namespace

namespace SoapCodec {

QByteArray writeRequest(const QString &ns, const QString &method, const std::vector<SoapParam> &params)
{
    return EnvelopeWriter(SoapReplyStyle{}).rpc(ns, method, params);
}

QByteArray writeResponse(const QString &ns, const QString &method, const std::vector<SoapParam> &parts,
                         const SoapReplyStyle &style)
{
    return EnvelopeWriter(style).rpc(ns, method + QStringLiteral("Response"), parts);
}

QByteArray writeFault(const QString &faultCode, const QString &faultString, const QString &detailClass,
                      const SoapReplyStyle &style)
{
    return EnvelopeWriter(style).fault(faultCode, faultString, detailClass);
}

SoapMessage read(const QByteArray &xml)
{
    return EnvelopeReader(xml).read();
}

} // namespace SoapCodec

} // namespace tramelo
