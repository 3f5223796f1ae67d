#include "platform/XmlDocument.h"

#include "platform/Errors.h"
#include "platform/NamedEncoding.h"
#include "platform/ZlibInflate.h"

#include <array>
#include <charconv>
#include <cstdlib>
#ifdef __linux__
#include <sys/mman.h>
#endif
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

// A stretch of the text taken out before parsing: [begin, end) holds the
// items of the element whose name starts at `parent`.
struct XmlCut {
    size_t begin;
    size_t end;
    size_t parent;
    XmlItemRun run;
};

namespace {

// Shorter arrays are left to the tree: too few items to gain anything.
constexpr size_t kMinRunItems = 16;

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ASCII name characters: 1 may start a name, 2 may only follow.
constexpr auto kNameChars = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c)
        t[size_t(c)] = 1;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[size_t(c)] = 1;
    t['_'] = t[':'] = 1;
    for (int c = '0'; c <= '9'; ++c)
        t[size_t(c)] = 2;
    t['-'] = t['.'] = 2;
    return t;
}();
inline bool isNameStart(char c) { return kNameChars[static_cast<unsigned char>(c)] == 1; }
inline bool isNameChar(char c) { return kNameChars[static_cast<unsigned char>(c)] != 0; }

// Short names compared in place: memcmp calls cost more than the names.
inline bool sameName(const char *p, std::string_view name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        if (p[i] != name[i])
            return false;
    }
    return true;
}

const char *findText(const char *p, const char *e, std::string_view what)
{
    return static_cast<const char *>(memmem(p, size_t(e - p), what.data(), what.size()));
}

// Length of the text once its references and line ends are decoded as the
// parser decodes them, written over the text when `write`; -1 for anything
// the parser would read differently (a reference it leaves as it is, a code
// point it writes as no valid UTF-8, a NUL). In an attribute's value every
// line end, line feed and tab reads as one blank.
qsizetype decodeText(char *s, size_t n, bool write, bool attribute = false)
{
    char *d = s;
    const char *p = s;
    const char *const e = s + n;
    while (p < e) {
        const char c = *p;
        if (c == '\r') {
            if (write)
                *d = attribute ? ' ' : '\n';
            ++d;
            p += (e - p >= 2 && p[1] == '\n') ? 2 : 1;
        } else if (attribute && (c == '\n' || c == '\t')) {
            if (write)
                *d = ' ';
            ++d;
            ++p;
        } else if (c == '&') {
            const char *semi = static_cast<const char *>(memchr(p, ';', size_t(std::min<ptrdiff_t>(e - p, 12))));
            if (!semi)
                return -1;
            const std::string_view ref(p + 1, size_t(semi - p - 1));
            char buf[4];
            int len = 1;
            if (ref == "lt") {
                buf[0] = '<';
            } else if (ref == "gt") {
                buf[0] = '>';
            } else if (ref == "amp") {
                buf[0] = '&';
            } else if (ref == "apos") {
                buf[0] = '\'';
            } else if (ref == "quot") {
                buf[0] = '"';
            } else if (ref.size() >= 2 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                unsigned cp = 0;
                if (digits.empty() || digits.size() > 7)
                    return -1;
                for (char h : digits) {
                    unsigned v;
                    if (h >= '0' && h <= '9')
                        v = unsigned(h - '0');
                    else if (hex && (h | 0x20) >= 'a' && (h | 0x20) <= 'f')
                        v = unsigned((h | 0x20) - 'a' + 10);
                    else
                        return -1;
                    cp = cp * (hex ? 16 : 10) + v;
                }
                if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
                    return -1;
                if (cp < 0x80) {
                    buf[0] = char(cp);
                } else if (cp < 0x800) {
                    buf[0] = char(0xC0 | (cp >> 6));
                    buf[1] = char(0x80 | (cp & 0x3F));
                    len = 2;
                } else if (cp < 0x10000) {
                    buf[0] = char(0xE0 | (cp >> 12));
                    buf[1] = char(0x80 | ((cp >> 6) & 0x3F));
                    buf[2] = char(0x80 | (cp & 0x3F));
                    len = 3;
                } else {
                    buf[0] = char(0xF0 | (cp >> 18));
                    buf[1] = char(0x80 | ((cp >> 12) & 0x3F));
                    buf[2] = char(0x80 | ((cp >> 6) & 0x3F));
                    buf[3] = char(0x80 | (cp & 0x3F));
                    len = 4;
                }
            } else {
                return -1;
            }
            if (write)
                std::memcpy(d, buf, size_t(len));
            d += len;
            p = semi + 1;
        } else if (c == '\0') {
            return -1;
        } else {
            if (write)
                *d = c;
            ++d;
            ++p;
        }
    }
    return d - s;
}

// First byte in [p, e) that ends or needs decoding in a text: '<', '&', CR, NUL.
const char *textStop(const char *p, const char *e)
{
#ifdef __SSE2__
    const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), cr = _mm_set1_epi8('\r'),
                  nul = _mm_setzero_si128();
    for (; e - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, nul)));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(hit)))
            return p + __builtin_ctz(mask);
    }
#endif
    for (; p < e; ++p) {
        if (*p == '<' || *p == '&' || *p == '\r' || *p == '\0')
            return p;
    }
    return e;
}

// The length an arrayType attribute declares ('...="xsd:string[400]"'); 0 when none.
size_t declaredLength(std::string_view attribute)
{
    const size_t open = attribute.rfind('[');
    if (open == std::string_view::npos)
        return 0;
    size_t n = 0;
    const char *p = attribute.data() + open + 1;
    const char *const end = attribute.data() + attribute.size();
    const auto [stop, ec] = std::from_chars(p, end, n);
    return ec == std::errc() && stop < end && *stop == ']' ? n : 0;
}

// A lexical pass over the text that finds the elements with an arrayType
// attribute whose whole content is a run of plain items. It only needs to
// tell markup from text: the parser still checks everything left in place,
// and a run is taken only when it is well-formed on its own and ends with
// its element's end tag. Anything it does not follow (a DTD, names outside
// ASCII, broken markup) ends the search and leaves the rest to the parser.
class RunFinder {
public:
    RunFinder(char *text, size_t size) : m_b(text), m_e(text + size) {}

    std::vector<XmlCut> find()
    {
        std::vector<XmlCut> cuts;
        const char *p = m_b;
        const char *const e = m_e;
        while ((p = static_cast<const char *>(memchr(p, '<', size_t(e - p))))) {
            if (e - p < 2)
                break;
            const char c = p[1];
            if (c == '!') {
                if (e - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
                    p = findText(p + 4, e, "-->");
                    if (!p)
                        break;
                    p += 3;
                } else if (e - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
                    p = findText(p + 9, e, "]]>");
                    if (!p)
                        break;
                    p += 3;
                } else {
                    break; // a document type: the parser decides
                }
                continue;
            }
            if (c == '?') {
                p = findText(p + 2, e, "?>");
                if (!p)
                    break;
                p += 2;
                continue;
            }
            if (c == '/') {
                p = static_cast<const char *>(memchr(p, '>', size_t(e - p)));
                if (!p)
                    break;
                ++p;
                continue;
            }
            // A start tag: its name, then attributes, honouring quotes.
            const char *name = p + 1;
            const char *q = name;
            if (!isNameStart(*q))
                break;
            while (q < e && isNameChar(*q))
                ++q;
            const std::string_view tag(name, size_t(q - name));
            bool arrayTyped = false;
            size_t declared = 0;
            bool empty = false;
            bool ok = false;
            while (q < e) {
                while (q < e && isSpace(*q))
                    ++q;
                if (q == e)
                    break;
                if (*q == '>') {
                    ++q;
                    ok = true;
                    break;
                }
                if (*q == '/') {
                    ok = e - q >= 2 && q[1] == '>';
                    empty = true;
                    q += 2;
                    break;
                }
                const char *a = q;
                while (q < e && isNameChar(*q))
                    ++q;
                if (q == a)
                    break;
                const std::string_view attr(a, size_t(q - a));
                while (q < e && isSpace(*q))
                    ++q;
                if (q == e || *q != '=')
                    break;
                ++q;
                while (q < e && isSpace(*q))
                    ++q;
                if (q == e || (*q != '"' && *q != '\''))
                    break;
                const char *close = static_cast<const char *>(memchr(q + 1, *q, size_t(e - q - 1)));
                if (!close)
                    break;
                q = close + 1;
                if (xml::localName(attr) == "arrayType") {
                    arrayTyped = true;
                    declared = declaredLength(std::string_view(a, size_t(close - a)));
                }
            }
            if (!ok)
                break;
            p = q;
            if (arrayTyped && !empty) {
                if (const char *end = takeRun(tag, q, declared, &cuts))
                    p = end;
            }
        }
        return cuts;
    }

private:
    // The items from `q` up to the end tag of `parent`: where that end tag
    // starts, with the cut filed; nullptr when the content is anything else.
    const char *takeRun(std::string_view parent, const char *q, size_t declared, std::vector<XmlCut> *cuts)
    {
        const char *const e = m_e;
        XmlItemRun run;
        // Room for the length the array declares, as far as the text can hold
        // that many items: growing the list would copy it and touch fresh pages.
        run.items.reserve(std::min(declared, size_t(e - q) / 4));
        std::vector<uint32_t> toDecode;
        const char *r = q;
        for (;;) {
            while (r < e && isSpace(*r))
                ++r;
            if (e - r < 2 || *r != '<')
                return nullptr;
            if (r[1] == '/') {
                const char *n = r + 2;
                if (size_t(e - n) < parent.size() || !sameName(n, parent))
                    return nullptr;
                n += parent.size();
                while (n < e && isSpace(*n))
                    ++n;
                if (n == e || *n != '>' || run.items.size() < kMinRunItems)
                    return nullptr;
                break;
            }
            const char *name = r + 1;
            const char *n = name;
            if (!isNameStart(*n))
                return nullptr;
            while (n < e && isNameChar(*n))
                ++n;
            const std::string_view item(name, size_t(n - name));
            if (run.items.empty())
                run.name = item;
            else if (item.size() != run.name.size() || !sameName(item.data(), run.name))
                return nullptr;
            if (n == e)
                return nullptr;
            if (*n == '/') {
                if (e - n < 2 || n[1] != '>')
                    return nullptr;
                run.items.emplace_back(uint32_t(n - m_b), 0);
                r = n + 2;
                continue;
            }
            if (*n != '>')
                return nullptr; // attributes: the tree reads those
            const char *text = n + 1;
            const char *stop = text;
            bool decode = false;
            for (;;) {
                stop = textStop(stop, e);
                if (stop == e || *stop == '\0')
                    return nullptr;
                if (*stop == '<')
                    break;
                decode = true;
                ++stop;
            }
            // The item's end tag, right after its text.
            const char *t = stop + 1;
            if (t == e || *t != '/' || size_t(e - t - 1) < item.size() || !sameName(t + 1, item))
                return nullptr;
            t += 1 + item.size();
            while (t < e && isSpace(*t))
                ++t;
            if (t == e || *t != '>')
                return nullptr;
            if (decode) {
                if (decodeText(const_cast<char *>(text), size_t(stop - text), false) < 0)
                    return nullptr;
                toDecode.push_back(uint32_t(run.items.size()));
            }
            run.items.emplace_back(uint32_t(text - m_b), uint32_t(stop - text));
            r = t + 1;
        }
        // Well-formed throughout: only now is the text written over.
        for (uint32_t i : toDecode) {
            auto &[offset, length] = run.items[i];
            length = uint32_t(decodeText(m_b + offset, length, true));
        }
        cuts->push_back({size_t(q - m_b), size_t(r - m_b), size_t(parent.data() - m_b), std::move(run)});
        return r;
    }

    char *m_b;
    char *m_e;
};

// Where the text begins plainly as UTF-8: the lexical pass reads bytes.
bool plainUtf8(const QByteArray &bytes)
{
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && isSpace(bytes[i]))
        ++i;
    return i + 1 < bytes.size() && bytes[i] == '<' && bytes[i + 1] != '\0';
}

} // namespace

bool XmlDocument::isPlainUtf8(const QByteArray &bytes)
{
    const QByteArray encoding = declaredEncoding(bytes);
    return (encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8") && plainUtf8(bytes);
}

namespace xml {

qsizetype decodeAttributeValue(char *s, size_t n, bool write)
{
    return decodeText(s, n, write, true);
}

} // namespace xml

XmlDocument::XmlDocument(QByteArray bytes, const char *what, bool takeArrays) : m_bytes(std::move(bytes))
{
    installAllocator();
    const QByteArray encoding = declaredEncoding(m_bytes);
    pugi::xml_encoding pugiEncoding = pugi::encoding_auto;
    if (!encoding.isEmpty() && encoding != "utf-8" && encoding != "utf8" && !encoding.startsWith("utf-16")
        && !encoding.startsWith("utf-32")) {
        // Rare: servers that declare an 8-bit code page. Convert once to UTF-8.
        const std::optional<QString> text = decodeNamedEncoding(encoding, m_bytes);
        if (!text)
            throw SoapParseError(QStringLiteral("The %1 is written in an unsupported encoding %2")
                                     .arg(QLatin1String(what), QString::fromLatin1(encoding)));
        m_bytes = text->toUtf8();
        pugiEncoding = pugi::encoding_utf8;
    }
    const qint64 budget = std::max(2 * qint64(m_bytes.size()), kTreeFloor);

    std::vector<XmlCut> cuts;
    const bool utf8 = pugiEncoding == pugi::encoding_utf8 || encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8";
    if (takeArrays && utf8 && m_bytes.size() < qsizetype(INT32_MAX) && plainUtf8(m_bytes)) {
        // data() detaches only when the bytes are shared.
        cuts = RunFinder(m_bytes.data(), size_t(m_bytes.size())).find();
    }
    if (cuts.empty()) {
        // The parser writes decoded texts over the buffer itself.
        parse(m_bytes.data(), size_t(m_bytes.size()), what, budget, pugiEncoding, cuts);
        return;
    }
    // The parser reads the text without the runs; the runs stay where they are.
    size_t kept = size_t(m_bytes.size());
    for (const XmlCut &c : cuts)
        kept -= c.end - c.begin;
    m_skeleton.resize(qsizetype(kept));
    char *d = m_skeleton.data();
    size_t from = 0;
    for (const XmlCut &c : cuts) {
        std::memcpy(d, m_bytes.constData() + from, c.begin - from);
        d += c.begin - from;
        from = c.end;
    }
    std::memcpy(d, m_bytes.constData() + from, size_t(m_bytes.size()) - from);
    parse(m_skeleton.data(), kept, what, budget, pugiEncoding, cuts);

    // Each run goes to its element, found by where its name lies in the text.
    std::unordered_map<const char *, XmlItemRun *> byName;
    size_t removed = 0;
    for (XmlCut &c : cuts) {
        byName.emplace(m_skeleton.constData() + (c.parent - removed), &c.run);
        removed += c.end - c.begin;
    }
    m_runs.reserve(cuts.size());
    for (pugi::xml_node n = m_doc.first_child(); n;) {
        if (n.type() == pugi::node_element) {
            const auto it = byName.find(n.name());
            if (it != byName.end())
                m_runs.emplace(n.internal_object(), std::move(*it->second));
        }
        if (pugi::xml_node child = n.first_child()) {
            n = child;
            continue;
        }
        while (n && !n.next_sibling())
            n = n.parent();
        if (n)
            n = n.next_sibling();
    }
}

void XmlDocument::parse(char *text, size_t size, const char *what, qint64 budget, int encoding,
                        const std::vector<XmlCut> &cuts)
{
    const unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol
                             | pugi::parse_embed_pcdata | pugi::parse_ws_pcdata_single | pugi::parse_doctype;
    pugi::xml_parse_result result;
    {
        BudgetScope scope(budget);
        result = m_doc.load_buffer_inplace(text, size, options, pugi::xml_encoding(encoding));
    }
    if (result.status == pugi::status_out_of_memory)
        throw SoapParseError(QStringLiteral("The %1 holds too many elements for its size").arg(QLatin1String(what)));
    if (!result) {
        // Offsets as in the text received, runs counted back in.
        qint64 offset = qint64(result.offset);
        for (const XmlCut &c : cuts) {
            if (size_t(offset) >= c.begin)
                offset += qint64(c.end - c.begin);
        }
        throw SoapParseError(QStringLiteral("Malformed XML in %1: %2 at offset %3")
                                 .arg(QLatin1String(what), QLatin1String(result.description()))
                                 .arg(offset));
    }
    for (pugi::xml_node n = m_doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_doctype)
            throw SoapParseError(QStringLiteral("The %1 holds a document type declaration").arg(QLatin1String(what)));
    }
}

void XmlDocument::gatherText(pugi::xml_node node, QByteArray &out, int depth) const
{
    if (depth > 200)
        return;
    out += node.value();
    if (const XmlItemRun *run = items(node)) {
        for (size_t i = 0; i < run->items.size(); ++i) {
            const std::string_view t = itemText(*run, i);
            out.append(t.data(), qsizetype(t.size()));
        }
    }
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
        else if (c.type() == pugi::node_element)
            gatherText(c, out, depth + 1);
    }
}

QByteArray XmlDocument::takeText()
{
    m_doc.reset();
    m_runs.clear();
    QByteArray text = m_skeleton.isEmpty() ? std::move(m_bytes) : std::move(m_skeleton);
    m_bytes = QByteArray();
    m_skeleton = QByteArray();
    return text;
}

QString XmlDocument::allText(pugi::xml_node node) const
{
    QByteArray out;
    gatherText(node, out, 0);
    return QString::fromUtf8(out);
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
#ifdef __SSE2__
        // Eight two-byte sequences (Cyrillic letters) at a time: each pair of
        // bytes read as one little-endian 16-bit word, lead in the low byte.
        while (end - p >= 16) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i shape = _mm_cmpeq_epi16(_mm_and_si128(w, _mm_set1_epi16(short(0xC0E0))), _mm_set1_epi16(short(0x80C0)));
            const __m128i overlong = _mm_cmpeq_epi16(_mm_and_si128(w, _mm_set1_epi16(0x1E)), _mm_setzero_si128());
            if (_mm_movemask_epi8(_mm_andnot_si128(overlong, shape)) != 0xFFFF)
                break;
            const __m128i units = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(w, _mm_set1_epi16(0x1F)), 6),
                                               _mm_and_si128(_mm_srli_epi16(w, 8), _mm_set1_epi16(0x3F)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), units);
            d += 8;
            p += 16;
        }
        if (p == end)
            break;
        c = *p;
        if (c < 0x80)
            continue;
#endif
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
    if (!m_block || m_used + n + 1 > kBlockUnits) {
        retire();
        const auto [header, data] = QTypedArrayData<char16_t>::allocate(kBlockUnits);
        if (!header)
            qBadAlloc();
        header->ref_.storeRelaxed(1 + kReserve);
        m_block = header;
        m_data = data;
        m_used = 0;
        m_issued = 0;
    }
    char16_t *const start = m_data + m_used;
    const qsizetype units = utf8ToUtf16(utf8, start);
    if (units < 0)
        return QString::fromUtf8(utf8.data(), n); // replaced as Qt replaces
    start[units] = u'\0';
    m_used += units + 1;
    ++m_issued; // one of the reserved references
    return QString(QString::DataPointer(m_block, start, units));
}

void StringPool::retire()
{
    if (!m_block)
        return;
    const int unused = 1 + kReserve - m_issued;
    if (m_block->ref_.fetchAndAddOrdered(-unused) == unused)
        QTypedArrayData<char16_t>::deallocate(m_block);
    m_block = nullptr;
}

void adviseLarge(void *data, size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t huge = 2 * 1024 * 1024;
    if (size < 2 * huge)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

void adviseLargeFresh(void *data, size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size < 4 * 1024 * 1024)
        return;
    adviseLarge(data, size);
#ifdef MADV_POPULATE_WRITE
    // Every page will be written: map them in one call rather than one fault
    // each. Kernels without it refuse, and the pages fault in as usual.
    constexpr uintptr_t page = 4096;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#endif
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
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
