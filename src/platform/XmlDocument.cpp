#include "platform/XmlDocument.h"

#include "platform/Errors.h"
#include "platform/ZlibInflate.h"

#include <QStringDecoder>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tramelo {

namespace {

// pugixml takes its memory through one process-wide hook. While a document is
// being parsed on this thread the hook counts what the tree takes and refuses
// to go past the budget, so a text made of tiny elements cannot make the tree
// many times larger than itself.
thread_local qint64 t_budget = -1; // -1: no parse running on this thread

void *budgetedAllocate(size_t size)
{
    if (t_budget >= 0) {
        if (qint64(size) > t_budget)
            return nullptr;
        t_budget -= qint64(size);
    }
    return std::malloc(size);
}

void installAllocator()
{
    static std::once_flag once;
    std::call_once(once, [] { pugi::set_memory_management_functions(budgetedAllocate, std::free); });
}

struct BudgetScope {
    explicit BudgetScope(qint64 budget) { t_budget = budget; }
    ~BudgetScope() { t_budget = -1; }
};

// The tree may take twice the text, and any small document what it needs.
constexpr qint64 kTreeFloor = qint64(32) * 1024 * 1024;

// The encoding an XML declaration names, when it names one.
QByteArray declaredEncoding(const QByteArray &bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > 512)
        return {};
    const QByteArray decl = bytes.left(end);
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return {};
    qsizetype q = at + 8;
    while (q < decl.size() && (decl[q] == ' ' || decl[q] == '=' || decl[q] == '\t'))
        ++q;
    if (q >= decl.size() || (decl[q] != '"' && decl[q] != '\''))
        return {};
    const qsizetype close = decl.indexOf(decl[q], q + 1);
    return close < 0 ? QByteArray() : decl.mid(q + 1, close - q - 1).trimmed().toLower();
}

} // namespace

XmlDocument::XmlDocument(QByteArray bytes, const char *what) : m_bytes(std::move(bytes))
{
    installAllocator();
    keepLargeBuffersMapped();
    const QByteArray encoding = declaredEncoding(m_bytes);
    pugi::xml_encoding pugiEncoding = pugi::encoding_auto;
    if (!encoding.isEmpty() && encoding != "utf-8" && encoding != "utf8" && !encoding.startsWith("utf-16")
        && !encoding.startsWith("utf-32")) {
        // Rare: servers that declare an 8-bit code page. Convert once to UTF-8.
        QStringDecoder decoder(encoding.constData());
        if (!decoder.isValid())
            throw SoapParseError(QStringLiteral("The %1 is written in an unsupported encoding %2")
                                     .arg(QLatin1String(what), QString::fromLatin1(encoding)));
        const QString text = decoder.decode(m_bytes);
        m_bytes = text.toUtf8();
        pugiEncoding = pugi::encoding_utf8;
    }

    const unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol
                             | pugi::parse_embed_pcdata | pugi::parse_ws_pcdata_single | pugi::parse_doctype;
    pugi::xml_parse_result result;
    {
        BudgetScope budget(std::max(2 * qint64(m_bytes.size()), kTreeFloor));
        // data() detaches only when the bytes are shared; the parser writes
        // decoded texts over the buffer itself.
        result = m_doc.load_buffer_inplace(m_bytes.data(), size_t(m_bytes.size()), options, pugiEncoding);
    }
    if (result.status == pugi::status_out_of_memory)
        throw SoapParseError(QStringLiteral("The %1 holds too many elements for its size").arg(QLatin1String(what)));
    if (!result)
        throw SoapParseError(QStringLiteral("Malformed XML in %1: %2 at offset %3")
                                 .arg(QLatin1String(what), QLatin1String(result.description()))
                                 .arg(qint64(result.offset)));
    for (pugi::xml_node n = m_doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_doctype)
            throw SoapParseError(QStringLiteral("The %1 holds a document type declaration").arg(QLatin1String(what)));
    }
}

namespace xml {

QString toQString(std::string_view s)
{
    if (s.empty())
        return QString();
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    // UTF-16 units: one per lead byte, two for four-byte sequences; plain
    // ASCII needs no decoding at all.
    qsizetype units = 0;
    bool ascii = true;
    for (const unsigned char *q = p; q < end; ++q) {
        units += ((*q & 0xC0) != 0x80) + (*q >= 0xF0);
        ascii &= *q < 0x80;
    }
    if (ascii)
        return QString::fromLatin1(s.data(), qsizetype(s.size()));
    QString out(units, Qt::Uninitialized);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QChar *written = utf8.appendToBuffer(out.data(), QByteArrayView(s.data(), qsizetype(s.size())));
    // Invalid bytes become one replacement character each: the count differs.
    const qsizetype n = written - out.constData();
    if (n != units || utf8.hasError())
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    return out;
}

std::string_view namespaceOf(pugi::xml_node node, std::string_view qname)
{
    const size_t colon = qname.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
    if (prefix == "xml")
        return "http://www.w3.org/XML/1998/namespace";
    for (; node && node.type() == pugi::node_element; node = node.parent()) {
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            if (!name.starts_with("xmlns"))
                continue;
            if (prefix.empty() ? name.size() == 5 : (name.size() == 6 + prefix.size() && name[5] == ':' && name.substr(6) == prefix))
                return a.value();
        }
    }
    return {};
}

bool singleText(pugi::xml_node node, std::string_view *text)
{
    if (node.first_child())
        return false;
    *text = view(node.value());
    return true;
}

QByteArray elementText(pugi::xml_node node)
{
    QByteArray out(node.value());
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
    }
    return out;
}

namespace {

void gatherText(pugi::xml_node node, QByteArray &out, int depth)
{
    if (depth > 200)
        return;
    out += node.value();
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
        else if (c.type() == pugi::node_element)
            gatherText(c, out, depth + 1);
    }
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

QString allText(pugi::xml_node node)
{
    QByteArray out;
    gatherText(node, out, 0);
    return QString::fromUtf8(out);
}

bool decodeBase64(std::string_view text, QByteArray *out)
{
    const char *p = text.data();
    const char *end = p + text.size();
    QByteArray compact;
    bool spaced = false;
    for (const char *q = p; q < end; ++q) {
        if (isXmlSpace(*q)) {
            spaced = true;
            break;
        }
    }
    if (spaced) {
        compact.reserve(qsizetype(text.size()));
        for (const char *q = p; q < end; ++q) {
            if (!isXmlSpace(*q))
                compact.append(*q);
        }
    } else {
        compact = QByteArray::fromRawData(p, qsizetype(text.size()));
    }
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    *out = std::move(*decoded);
    // fromRawData results may alias the input; make the bytes our own.
    if (!spaced)
        out->detach();
    return true;
}

} // namespace xml

} // namespace tramelo
