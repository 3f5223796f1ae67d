#pragma once

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <string_view>

namespace tramelo {

// An XML text parsed in place: the tree's names and values point into the
// document's own buffer, so nothing is copied until a value is asked for.
// Refuses DTDs (no entity of a peer's is ever expanded) and trees that would
// need more memory than twice the text plus a small floor.
class XmlDocument {
public:
    // Takes the bytes over (no copy when nobody else shares them). Raises
    // SoapParseError whose text starts with `what` ("Malformed XML in reply").
    explicit XmlDocument(QByteArray bytes, const char *what = "reply");
    XmlDocument(const XmlDocument &) = delete;
    XmlDocument &operator=(const XmlDocument &) = delete;

    // The document element; empty when there is none.
    pugi::xml_node root() const { return m_doc.document_element(); }

private:
    QByteArray m_bytes;
    pugi::xml_document m_doc;
};

namespace xml {

inline std::string_view view(const char *s) { return s ? std::string_view(s) : std::string_view(); }

// Local part of a qualified name.
inline std::string_view localName(std::string_view qname)
{
    const size_t colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Namespace bound to the prefix of qname where node stands (its own and its
// ancestors' xmlns attributes); empty when undeclared.
std::string_view namespaceOf(pugi::xml_node node, std::string_view qname);

// Character data of an element without element children: its embedded value
// and any further text or CDATA pieces.
QByteArray elementText(pugi::xml_node node);
// The same when the element holds one piece only (the usual case): a view.
bool singleText(pugi::xml_node node, std::string_view *text);
// Every piece of text below the element, children's included, in order.
QString allText(pugi::xml_node node);

// UTF-8 to a QString of exactly the size it needs, in one pass after a
// count; invalid sequences are replaced as QString::fromUtf8 does.
QString toQString(std::string_view s);

// UTF-8 to UTF-16 into room for at least s.size() units; the units written,
// or -1 when s is not valid UTF-8 (nothing usable written then).
qsizetype utf8ToUtf16(std::string_view s, char16_t *out);

// Builds many short texts as QStrings cut from shared blocks: one allocation
// a block rather than one a string. Each string holds a reference on its
// block, so a block lives while any string cut from it does; blocks are small
// enough that a string kept alone holds little beyond itself. The strings
// are ordinary QStrings (zero-terminated; a write detaches a shared one).
class StringPool {
public:
    StringPool() = default;
    StringPool(const StringPool &) = delete;
    StringPool &operator=(const StringPool &) = delete;

    // The text as QString::fromUtf8 would give it; empty text gives a null string.
    QString make(std::string_view utf8);

private:
    static constexpr qsizetype kBlockUnits = 16 * 1024;
    QString::DataPointer m_block; // holds one reference of its own
    qsizetype m_used = 0;
};

// Base64 as XML Schema allows it: whitespace anywhere is ignored. False when
// the text is not valid base64.
bool decodeBase64(std::string_view text, QByteArray *out);

} // namespace xml

} // namespace tramelo
