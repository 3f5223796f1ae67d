#include "platform/XmlDocument.h"

#include "platform/Errors.h"
#include "platform/ZlibInflate.h"

#include <QStringDecoder>

#include <cstdlib>
#include <cstring>
#include <mutex>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    // UTF-16 units: one per byte that is not a continuation byte (10xxxxxx),
    // counted eight bytes at a time; four-byte sequences take the slow road.
    constexpr quint64 high = 0x8080808080808080ull;
    qsizetype continuation = 0;
    quint64 any = 0;
    const unsigned char *q = p;
    for (; end - q >= 8; q += 8) {
        quint64 w;
        std::memcpy(&w, q, 8);
        any |= w;
        // One bit per continuation byte, summed by a multiplication.
        const quint64 marks = (w & high & ~(w << 1)) >> 7;
        continuation += qsizetype((marks * 0x0101010101010101ull) >> 56);
    }
    for (; q < end; ++q) {
        any |= *q;
        continuation += (*q & 0xC0) == 0x80;
    }
    if ((any & high) == 0)
        return QString::fromLatin1(s.data(), qsizetype(s.size()));
    const qsizetype units = qsizetype(s.size()) - continuation;
    QString out(units, Qt::Uninitialized);
    auto *d = reinterpret_cast<char16_t *>(out.data());
    char16_t *const dEnd = d + units;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *d++ = char16_t(c);
            ++p;
        } else if (c >= 0xC2 && c < 0xE0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            *d++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c < 0xF0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            const unsigned cp = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))
                break; // overlong or a surrogate: not UTF-8
            *d++ = char16_t(cp);
            p += 3;
        } else {
            break; // four-byte sequences (two units) and invalid bytes
        }
        if (d > dEnd)
            break;
    }
    if (p == end && d == dEnd)
        return out;
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

qsizetype utf8ToUtf16(std::string_view s, char16_t *out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *const end = p + s.size();
    char16_t *d = out;
    while (p < end) {
        unsigned c = *p;
        if (c < 0x80) {
#ifdef __SSE2__
            // ASCII sixteen bytes at a time. Up to sixteen units are stored
            // even when fewer are ASCII: units never outnumber the bytes read,
            // so sixteen bytes left means room for sixteen units.
            while (end - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 8), _mm_unpackhi_epi8(v, zero));
                const unsigned mask = unsigned(_mm_movemask_epi8(v));
                if (mask != 0) {
                    const int ascii = __builtin_ctz(mask);
                    p += ascii;
                    d += ascii;
                    break;
                }
                p += 16;
                d += 16;
            }
            if (p == end)
                break;
            c = *p;
            if (c < 0x80) {
                *d++ = char16_t(c);
                ++p;
                continue;
            }
#else
            *d++ = char16_t(c);
            ++p;
            continue;
#endif
        }
        // Multi-byte sequences; two-byte ones (Cyrillic) in a tight loop.
        while (c >= 0xC2 && c < 0xE0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            *d++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            if (p == end)
                return d - out;
            c = *p;
        }
        if (c < 0x80)
            continue;
        if (c >= 0xE0 && c < 0xF0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            const unsigned cp = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))
                return -1; // overlong or a surrogate
            *d++ = char16_t(cp);
            p += 3;
        } else if (c >= 0xF0 && c < 0xF5 && end - p >= 4 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80
                   && (p[3] & 0xC0) == 0x80) {
            const unsigned cp = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF)
                return -1;
            *d++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *d++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            p += 4;
        } else {
            return -1;
        }
    }
    return d - out;
}

QString StringPool::make(std::string_view utf8)
{
    const qsizetype n = qsizetype(utf8.size());
    if (n == 0)
        return QString();
    if (n > kBlockUnits / 8)
        return toQString(utf8); // long texts get blocks of their own
    if (!m_block.d_ptr() || m_used + n + 1 > kBlockUnits) {
        m_block = QString::DataPointer(QTypedArrayData<char16_t>::allocate(kBlockUnits));
        m_used = 0;
    }
    char16_t *const start = m_block.data() + m_used;
    const qsizetype units = utf8ToUtf16(utf8, start);
    if (units < 0)
        return QString::fromUtf8(utf8.data(), n); // replaced as Qt replaces
    start[units] = u'\0';
    m_used += units + 1;
    m_block.d_ptr()->ref();
    return QString(QString::DataPointer(m_block.d_ptr(), start, units));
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
    // A compacted copy is decoded in its own buffer, with no second one.
    auto decoded = spaced ? QByteArray::fromBase64Encoding(std::move(compact), QByteArray::AbortOnBase64DecodingErrors)
                          : QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    *out = std::move(*decoded);
    // Results of raw data may alias the input; make the bytes our own.
    if (!spaced)
        out->detach();
    return true;
}

} // namespace xml

} // namespace tramelo
