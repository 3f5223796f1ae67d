#pragma once

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tramelo {

// The plain items of one SOAP-encoded array (<item>text</item> or <item/>,
// no attributes, nothing else inside), read without a tree node each: their
// texts are views into the document's buffer, references already decoded.
struct XmlItemRun {
    std::string_view name; // the items' element name as written
    std::vector<std::pair<uint32_t, uint32_t>> items; // offset and length of each text
};

struct XmlCut;

// An XML text parsed in place: the tree's names and values point into the
// document's own buffer, so nothing is copied until a value is asked for.
// Refuses DTDs (no entity of a peer's is ever expanded) and trees that would
// need more memory than twice the text plus a small floor.
class XmlDocument {
public:
    // Takes the bytes over (no copy when nobody else shares them). Raises
    // SoapParseError whose text starts with `what` ("Malformed XML in reply").
    // With takeArrays, long runs of plain items of elements that carry an
    // arrayType attribute are read without tree nodes (see items()); the tree
    // then holds those elements empty.
    explicit XmlDocument(QByteArray bytes, const char *what = "reply", bool takeArrays = false);
    XmlDocument(const XmlDocument &) = delete;
    XmlDocument &operator=(const XmlDocument &) = delete;

    // The document element; empty when there is none.
    pugi::xml_node root() const { return m_doc.document_element(); }

    // The items taken out of the tree below an element; nullptr when none were.
    const XmlItemRun *items(pugi::xml_node e) const
    {
        if (m_runs.empty())
            return nullptr;
        const auto it = m_runs.find(e.internal_object());
        return it == m_runs.end() ? nullptr : &it->second;
    }
    std::string_view itemText(const XmlItemRun &run, size_t i) const
    {
        return {m_bytes.constData() + run.items[i].first, run.items[i].second};
    }
    // The text the tree was parsed from (names and values point into it).
    const QByteArray &parsedText() const { return m_skeleton.isEmpty() ? m_bytes : m_skeleton; }
    // Every piece of text below the element in order, items included.
    QString allText(pugi::xml_node node) const;
    // True when the parser would read the bytes as UTF-8 as they are: no
    // byte-order mark of UTF-16 or UTF-32, no other encoding declared.
    static bool isPlainUtf8(const QByteArray &bytes);
    // The parsed text (values decoded in place) taken over by the caller;
    // the tree goes with it.
    QByteArray takeText();

private:
    void parse(char *text, size_t size, const char *what, qint64 budget, int encoding,
               const std::vector<XmlCut> &cuts);
    void gatherText(pugi::xml_node node, QByteArray &out, int depth) const;

    QByteArray m_bytes;
    // What the parser reads when items were taken out: the text without them.
    QByteArray m_skeleton;
    pugi::xml_document m_doc;
    std::unordered_map<pugi::xml_node_struct *, XmlItemRun> m_runs;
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
    ~StringPool() { retire(); }

private:
    void retire();

    static constexpr qsizetype kBlockUnits = 16 * 1024;
    // A block's count starts with one reference for the pool and one for
    // every string the block could hold, handed out without atomic work; the
    // ones not handed out are given back when the pool leaves the block.
    static constexpr int kReserve = int(kBlockUnits);
    QTypedArrayData<char16_t> *m_block = nullptr;
    char16_t *m_data = nullptr;
    qsizetype m_used = 0;
    int m_issued = 0;
};

// A hint for a large block about to be filled from the start: fresh pages
// come in large pages where the system allows, so filling it faults a few
// times rather than once a 4 KiB page. Does nothing for small blocks.
void adviseLargeFresh(void *data, size_t size);
// The same hint without mapping anything ahead: for blocks that may be
// filled only in part.
void adviseLarge(void *data, size_t size);

// An attribute's value as the parser reads it (references decoded, line
// ends, line feeds and tabs as blanks): its length once decoded, written over
// the text when `write`; -1 when the parser would read it otherwise (a
// reference it leaves as it is, a NUL).
qsizetype decodeAttributeValue(char *s, size_t n, bool write);

// Base64 as XML Schema allows it: whitespace anywhere is ignored. False when
// the text is not valid base64.
bool decodeBase64(std::string_view text, QByteArray *out);

} // namespace xml

} // namespace tramelo
