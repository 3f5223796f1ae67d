/*
 * Reads and writes XML data packets: field definitions under METADATA/FIELDS and rows as
 * attributes of ROW elements under ROWDATA. read() hands the text to XmlDocument, turns each FIELD
 * into a DataField and fills a PacketColumns by column. String values stay as offsets into the
 * packet's own buffer, and the other types are converted through parseValueUtf8. When the text has
 * the plain shape, RowScanner cuts the rows out, the parser reads only the skeleton, and the rows
 * are scanned straight from the bytes; any surprise sends the whole text back through the parser.
 * parse() builds on read() and turns the columns into rows of variants, and toXml() writes rows
 * back through valueText.
 */
#include "platform/DataPacket.h"

#include "platform/DateTimeFields.h"
#include "platform/Errors.h"
#include "platform/SoapValue.h"
#include "platform/XmlDocument.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QXmlStreamWriter>

#include <charconv>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace tramelo {

// Linear scan with letters' case ignored; the first matching field wins, and -1 means no field has
// the name.
int DataPacket::fieldIndex(QStringView name) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (QStringView(fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Types without a wire name of their own share one: Memo is written as "string" and Word as "i2",
// so fromPacketType reads them back as String and SmallInt. Unknown and Cursor fall through to
// "string".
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

// Any type not listed reads as String. The subtype matters only for string (WideText gives
// WideString), the floating types (Money gives Currency) and bin.hex, which is Memo with Text or
// WideText and Unknown otherwise, its values then kept as bytes.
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

// The general path from a value's text to a typed variant, used by parseValueUtf8 for every case
// its fast paths leave; it throws SoapParseError quoting at most 40 characters of the text
// whenever ok ends false.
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
        // Case is ignored here, so "True" parses, unlike the fast path, which takes only the exact
        // spellings TRUE, true, FALSE and false.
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
        // Only the first 8 characters, hh:mm:ss, are read; anything after them is ignored.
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
        // Characters 0-7 are the date, 8 the separator, 9-16 the time and 17-19 the milliseconds;
        // a text of only 8 or 9 characters is a date at midnight.
        if (t.size() > 9) {
            tm = QTime::fromString(t.mid(9, 8), QStringLiteral("hh:mm:ss"));
            // Milliseconds are added only when all three digits can be there (20 characters or
            // more).
            if (tm.isValid() && t.size() >= 20)
                tm = tm.addMSecs(t.mid(17, 3).toInt());
        }
        ok = d.isValid() && tm.isValid();
        v = dateTimeFields(d, tm);
        break;
    }
    default:
        // Binary values are base64: Memo decodes to a UTF-8 string and other types stay bytes.
        // Non-binary text of the remaining types is kept as it is.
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

// The inverse of parseValue for writing: each text is in a form parseValue reads back. Types not
// listed use QVariant::toString.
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
        // Milliseconds are padded to three digits, e.g. 7 ms gives "007", so the text is 20
        // characters and parseValue takes it with its milliseconds.
        return dt.toString(QStringLiteral("yyyyMMdd'T'hh:mm:ss")) + QStringLiteral("%1").arg(dt.time().msec(), 3, 10, QLatin1Char('0'));
    }
    default:
        return v.toString();
    }
}

} // namespace

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims only ASCII space, tab, CR and LF, the blanks of XML.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

template <typename T>
bool parseNumber(std::string_view s, T *out)
{
    s = trimmed(s);
    // std::from_chars takes no leading '+', so it is dropped here: "+12" reads as 12. "+-3" keeps
    // its '+' and fails, as does a lone "+".
    if (s.size() > 1 && s.front() == '+' && s[1] != '-')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    // The whole trimmed text must be the number: "12x" stops early and fails, and a value out of
    // range, e.g. 3000000000 for an int, fails through ec.
    return ec == std::errc() && end == s.data() + s.size();
}

[[noreturn]] void invalidValue(std::string_view text)
{
    // The same message parseValue gives, quoting at most 40 bytes of the text.
    throw SoapParseError(QStringLiteral("The data packet holds an invalid value '%1'")
                             .arg(QString::fromUtf8(text.data(), qsizetype(std::min<size_t>(text.size(), 40)))));
}

// The number written in n decimal digits at `at`; false when they are not all digits.
bool digitsAt(std::string_view t, size_t at, size_t n, int *out)
{
    int v = 0;
    // No bounds check: every caller first fixes the text's length so that at + n stays inside it.
    for (size_t i = at; i < at + n; ++i) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        v = v * 10 + (t[i] - '0');
    }
    *out = v;
    return true;
}

// Typed value straight from the packet's UTF-8 text; the usual types without
// passing through a QString.
QVariant parseValueUtf8(FieldType type, std::string_view text, bool binary, xml::StringPool &pool)
{
    // Each fast path returns directly; a case it cannot settle breaks out to the binary or general
    // path below, so unusual but valid text still parses and invalid text still throws there.
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word: {
        int v = 0;
        if (!parseNumber(text, &v))
            invalidValue(text);
        return v;
    }
    case FieldType::LargeInt: {
        qlonglong v = 0;
        if (!parseNumber(text, &v))
            invalidValue(text);
        return v;
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::FMTBcd: {
        const std::string_view t = trimmed(text);
        double v = 0;
        // Special values and anything from_chars does not take go to parseValue, which decides on
        // them and throws when it cannot.
        if (t == "NaN" || t == "INF" || t == "+INF" || t == "-INF" || !parseNumber(t, &v))
            return parseValue(type, xml::toQString(text), binary);
        return v;
    }
    case FieldType::String:
    case FieldType::WideString:
        if (!binary) {
            // Built in the variant's own storage: no copy of the string's
            // reference to count up and down.
            QVariant v{QMetaType::fromType<QString>()};
            QString made = pool.make(text);
            static_cast<QString *>(v.data())->swap(made);
            return v;
        }
        break;
    case FieldType::Boolean: {
        const std::string_view t = trimmed(text);
        // Only these exact spellings; any other, such as "True", is left to parseValue.
        if (t == "TRUE" || t == "1" || t == "true")
            return true;
        if (t == "FALSE" || t == "0" || t == "false")
            return false;
        break;
    }
    case FieldType::Date: {
        // The usual yyyyMMdd; anything else the long way.
        const std::string_view t = trimmed(text);
        int y, m, d;
        // Only exactly eight digits take this path, and the QDate must be valid; month 13 or day 0
        // fail the check and go the long way, where parseValue throws.
        if (t.size() == 8 && digitsAt(t, 0, 4, &y) && digitsAt(t, 4, 2, &m) && digitsAt(t, 6, 2, &d)) {
            const QDate date(y, m, d);
            if (date.isValid())
                return date;
        }
        break;
    }
    case FieldType::DateTime: {
        // yyyyMMddThh:mm:ss with milliseconds or without.
        const std::string_view t = trimmed(text);
        int y, mo, d, h, mi, sec, ms = 0;
        // Length 17 is without milliseconds and 20 with them; positions match parseValue: date
        // 0-7, time digits at 9, 12 and 15 with ':' at 11 and 14, milliseconds at 17-19. Position
        // 8 is not checked.
        if ((t.size() == 17 || t.size() == 20) && digitsAt(t, 0, 4, &y) && digitsAt(t, 4, 2, &mo)
            && digitsAt(t, 6, 2, &d) && digitsAt(t, 9, 2, &h) && t[11] == ':' && digitsAt(t, 12, 2, &mi)
            && t[14] == ':' && digitsAt(t, 15, 2, &sec) && (t.size() == 17 || digitsAt(t, 17, 3, &ms))) {
            const QDate date(y, mo, d);
            const QTime time(h, mi, sec, ms);
            if (date.isValid() && time.isValid())
                return dateTimeFields(date, time);
        }
        break;
    }
    default:
        break;
    }
    // Blanks may break base64 text into lines, so they are removed before decoding; Memo becomes a
    // UTF-8 string and other types bytes.
    if (binary) {
        QByteArray compact;
        compact.reserve(qsizetype(text.size()));
        for (char c : text) {
            if (!isBlank(c))
                compact.append(c);
        }
        const QByteArray decoded = QByteArray::fromBase64(compact);
        return type == FieldType::Memo ? QVariant(QString::fromUtf8(decoded)) : QVariant(decoded);
    }
    return parseValue(type, xml::toQString(text), binary);
}


// The rows of a packet read straight from its text, without a tree node or
// attribute record each: the usual packet is metadata followed by thousands
// of <ROW .../> elements, and the tree for those would take more memory than
// the text itself. Only the plain shape is read here (rows and blanks between
// <ROWDATA> and </ROWDATA>, ASCII attribute names, values the parser would
// read the same way); anything else leaves the whole packet to the parser.
} // namespace

// Fills the columns a row at a time.
struct PacketColumnsBuilder {
    // The columns being filled; setText, setValue and decodeText need their row to have been added
    // by addRow already.
    PacketColumns &table;

    // Each row starts with a null in every column (a Text of length kNull or a null variant), so a
    // field the row does not name stays missing.
    void addRow()
    {
        for (PacketColumns::Column &c : table.m_columns) {
            if (c.text)
                c.texts.emplace_back();
            else
                c.values.emplace_back();
        }
        ++table.m_rowCount;
    }
    bool isText(int i) const { return table.m_columns[size_t(i)].text; }
    void setText(int i, size_t row, uint32_t offset, uint32_t length)
    {
        table.m_columns[size_t(i)].texts[row] = {offset, length};
    }
    void setValue(int i, size_t row, QVariant v) { table.m_columns[size_t(i)].values[row] = std::move(v); }
    void decodeText(int i, size_t row, char *text)
    {
        PacketColumns::Text &t = table.m_columns[size_t(i)].texts[row];
        // The text at the recorded offset is decoded in place; the new length replaces the old one
        // and the offset stays.
        t.length = uint32_t(xml::decodeAttributeValue(text + t.offset, t.length, true));
    }
};

namespace {

// The field a row's attribute names: rows name their fields in the packet's
// order, so the one after the last is tried before the index; -1 when the
// name is no field.
int rowFieldIndex(const std::vector<std::string_view> &names, const std::unordered_map<std::string_view, int> &index,
                  int next, std::string_view name)
{
    // Example: fields A, B, C and a row naming A then C: A matches at next 0 and next becomes 1; C
    // is not names[1], so the index finds it as 2.
    if (next < int(names.size()) && names[size_t(next)] == name)
        return next;
    const auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
}

const char *skipBlanks(const char *p, const char *e)
{
    while (p < e && isBlank(*p))
        ++p;
    return p;
}

// Works on the caller's buffer by reference: locate() must come first, skeleton() and read() then
// use its offsets, and read() writes decoded texts into that same buffer.
class RowScanner {
public:
    explicit RowScanner(QByteArray &text) : m_text(text) {}

    // Finds "<ROWDATA>" and the "</ROWDATA" that closes it, searched from the
    // end; false when the text does not have that shape.
    bool locate()
    {
        const char *const b = m_text.constData();
        const size_t n = size_t(m_text.size());
        // Only the first "<ROWDATA>" is used, and only with no attributes or blanks inside the
        // tag.
        const char *open = static_cast<const char *>(memmem(b, n, "<ROWDATA>", 9));
        if (!open)
            return false;
        const char *const from = open + 9;
        const char *close = nullptr;
        // Steps backwards from '<' to '<' after the opening tag until one starts "</ROWDATA"; the
        // search stops when fewer than 9 bytes remain between the opening tag and p.
        for (const char *p = b + n; p - from >= 9;) {
            p = static_cast<const char *>(memrchr(from, '<', size_t(p - from)));
            if (!p)
                break;
            // The size check keeps memcmp inside the text near its end.
            if (size_t(b + n - p) >= 9 && std::memcmp(p, "</ROWDATA", 9) == 0) {
                close = p;
                break;
            }
        }
        if (!close)
            return false;
        // Byte offsets into the text; the skeleton keeps everything before m_begin as it stands,
        // so m_name is also where "ROWDATA" stands in the skeleton.
        m_name = size_t(open + 1 - b);
        m_begin = size_t(from - b);
        m_end = size_t(close - b);
        return true;
    }

    // The text the parser reads for the rest: everything but the rows.
    QByteArray skeleton() const
    {
        QByteArray out;
        // Keeps the text through "<ROWDATA>" and from "</ROWDATA" on, so the parser sees an empty
        // ROWDATA element.
        out.reserve(m_text.size() - qsizetype(m_end - m_begin));
        out.append(m_text.constData(), qsizetype(m_begin));
        out.append(m_text.constData() + m_end, m_text.size() - qsizetype(m_end));
        return out;
    }
    // Where "ROWDATA" stands in the skeleton.
    size_t nameInSkeleton() const { return m_name; }

    // Reads every row into the columns; false (columns half filled) when the
    // rows are not of the plain shape. Values that need decoding are decoded
    // in place only once all rows were read.
    template <typename Cell>
    bool read(const std::vector<std::string_view> &names, const std::unordered_map<std::string_view, int> &index,
              PacketColumnsBuilder &columns, Cell &&cell)
    {
        char *const b = m_text.data();
        const char *p = b + m_begin;
        const char *const e = b + m_end;
        std::vector<std::pair<int, size_t>> toDecode; // column and row of texts to decode
        size_t row = 0;
        for (;; ++row) {
            p = skipBlanks(p, e);
            if (p == e)
                break;
            // Each row must start with "<ROW" followed by a blank, '/' or '>'; anything else,
            // comments or text included, makes the rows not plain.
            if (e - p < 5 || std::memcmp(p, "<ROW", 4) != 0 || !(isBlank(p[4]) || p[4] == '/' || p[4] == '>'))
                return false;
            p += 4;
            // The row is added before its attributes are read, so a false return leaves it half
            // filled; the caller then has the whole packet read again.
            columns.addRow();
            int next = 0;
            for (;;) {
                const char *const before = p;
                p = skipBlanks(p, e);
                if (p == e)
                    return false;
                // "/>" ends the row.
                if (*p == '/') {
                    if (e - p < 2 || p[1] != '>')
                        return false;
                    p += 2;
                    break;
                }
                if (*p == '>') {
                    // A row written as <ROW ...></ROW> may hold only blanks between its tags.
                    p = skipBlanks(p + 1, e);
                    if (e - p < 6 || std::memcmp(p, "</ROW", 5) != 0)
                        return false;
                    p = skipBlanks(p + 5, e);
                    if (p == e || *p != '>')
                        return false;
                    ++p;
                    break;
                }
                if (p == before || !isNameStart(*p))
                    return false; // attributes are set apart by blanks
                const char *const nameStart = p;
                while (p < e && isNameChar(*p))
                    ++p;
                const std::string_view name(nameStart, size_t(p - nameStart));
                p = skipBlanks(p, e);
                if (p == e || *p != '=')
                    return false;
                p = skipBlanks(p + 1, e);
                if (p == e || (*p != '"' && *p != '\''))
                    return false;
                const char quote = *p++;
                const char *close = p;
                bool decode = false;
                // Runs from stop to stop: the closing quote ends the value; '<', NUL or the end of
                // the rows make it not plain; '&', CR, LF or tab mark it for decoding by
                // xml::decodeAttributeValue.
                for (;; ++close) {
                    close = valueStop(close, e, quote);
                    if (close == e || *close == '<' || *close == '\0')
                        return false;
                    if (*close == quote)
                        break;
                    decode |= *close == '&' || *close == '\r' || *close == '\n' || *close == '\t';
                }
                const std::string_view value(p, size_t(close - p));
                p = close + 1;
                // Right after the closing quote there must be a blank, '/', '>' or the end of the
                // rows.
                if (p < e && !isBlank(*p) && *p != '/' && *p != '>')
                    return false;
                // A value that does not decode makes the rows not plain.
                if (decode && xml::decodeAttributeValue(const_cast<char *>(value.data()), value.size(), false) < 0)
                    return false;
                // Names match field names byte for byte here, case included, unlike fieldIndex.
                const int i = rowFieldIndex(names, index, next, name);
                if (i < 0)
                    continue; // RowState and the like
                next = i + 1;
                if (columns.isText(i)) {
                    // Texts stay where they are as offset and length; both fit uint32_t because
                    // read() scans only text shorter than UINT32_MAX.
                    columns.setText(i, row, uint32_t(value.data() - b), uint32_t(value.size()));
                    if (decode)
                        toDecode.emplace_back(i, row);
                } else if (decode) {
                    // Other types are parsed now, so their decoded text goes into a copy and the
                    // buffer stays untouched until every row is known to be plain.
                    std::string copy(value);
                    copy.resize(size_t(xml::decodeAttributeValue(copy.data(), copy.size(), true)));
                    cell(i, row, std::string_view(copy));
                } else {
                    cell(i, row, value);
                }
            }
        }
        // All rows are plain: only now is the text written over.
        for (const auto &[i, r] : toDecode)
            columns.decodeText(i, r, b);
        return true;
    }

private:
    // First byte in [p, e) that ends a value quoted by `quote` or needs a
    // closer look: the quote, '&', '<' or a control character.
    static const char *valueStop(const char *p, const char *e, char quote)
    {
#ifdef __SSE2__
        const __m128i q = _mm_set1_epi8(quote), amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'),
                      control = _mm_set1_epi8(0x1F);
        for (; e - p >= 16; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // There is no unsigned byte compare, so max is used: max(v, 0x1F) equals 0x1F only for
            // bytes 0x00-0x1F, and bytes from 0x80 up, UTF-8 included, are no hits.
            const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(v, control), control); // v <= 0x1F
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_cmpeq_epi8(v, amp)),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, lt), low));
            // Bit k of the mask stands for byte k of the block, so the lowest set bit is the first
            // stop.
            if (const unsigned mask = unsigned(_mm_movemask_epi8(hit)))
                return p + __builtin_ctz(mask);
        }
#endif
        // The tail shorter than 16 bytes, or all of it without SSE2, with the same tests.
        for (; p < e; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == static_cast<unsigned char>(quote) || c == '&' || c == '<' || c < 0x20)
                return p;
        }
        return e;
    }

    // ASCII only: a name with other letters makes the rows not plain, and the parser reads them.
    static bool isNameStart(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    static bool isNameChar(char c)
    {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    QByteArray &m_text;
    // Byte offsets set by locate(): m_name of "ROWDATA", m_begin of the first byte after
    // "<ROWDATA>", m_end of the '<' of "</ROWDATA".
    size_t m_name = 0;
    size_t m_begin = 0;
    size_t m_end = 0;
};

// The key a field is found by: letters' case ignored one code point at a
// time, as the dataset compares names (QStringView::compare, CaseInsensitive).
QString lookupKey(const QString &name)
{
    QString key;
    key.reserve(name.size());
    // Example: "Name" and "NAME" give the same key, so read() rejects the second. toUcs4 makes a
    // character outside the BMP one code point.
    for (const char32_t c : QStringView(name).toUcs4())
        key.append(QStringView(QChar::fromUcs4(QChar::toCaseFolded(c))));
    return key;
}

} // namespace

DataPacket DataPacket::parse(const QByteArray &xml)
{
    // Hands a copy to the rvalue overload; the caller keeps its own array.
    return parse(QByteArray(xml));
}

DataPacket DataPacket::parse(QByteArray &&bytes)
{
    // read() fills packet.columns; the loop below turns them into rows and then drops the columns,
    // so a parsed packet has rows only.
    DataPacket packet = read(std::move(bytes));
    const PacketColumns &table = *packet.columns;
    packet.rows.reserve(table.rowCount());
    // Texts of all rows cut from shared blocks: the rows are kept together.
    xml::StringPool pool;
    for (int r = 0; r < table.rowCount(); ++r) {
        QVector<QVariant> row(table.columnCount());
        for (int c = 0; c < table.columnCount(); ++c) {
            const PacketColumns::Column &column = table.m_columns[size_t(c)];
            if (!column.text) {
                // Non-text values are copied; a text cell of length kNull is left as the row's
                // null variant.
                row[c] = column.values[size_t(r)];
            } else if (const PacketColumns::Text t = column.texts[size_t(r)]; t.length != PacketColumns::kNull) {
                // Built in the variant's own storage: no copy of the string's
                // reference to count up and down.
                QVariant v{QMetaType::fromType<QString>()};
                QString made = pool.make(std::string_view(table.m_buffer.constData() + t.offset, t.length));
                static_cast<QString *>(v.data())->swap(made);
                row[c] = std::move(v);
            }
        }
        packet.rows.append(std::move(row));
    }
    packet.columns.reset();
    return packet;
}

QVariant PacketColumns::value(int row, int column) const
{
    // No bounds checks: row must be below rowCount() and column below columnCount(). Texts become
    // new QStrings on each call.
    const Column &c = m_columns[size_t(column)];
    if (!c.text)
        return c.values[size_t(row)];
    const Text t = c.texts[size_t(row)];
    if (t.length == kNull)
        return {};
    return xml::toQString(std::string_view(m_buffer.constData() + t.offset, t.length));
}

QVector<QVariant> PacketColumns::row(int r) const
{
    QVector<QVariant> out(columnCount());
    for (int c = 0; c < columnCount(); ++c)
        out[c] = value(r, c);
    return out;
}

DataPacket DataPacket::read(QByteArray &&bytes)
{
    return read(std::move(bytes), true);
}

DataPacket DataPacket::read(QByteArray &&bytes, bool scanRows)
{
    // Rows of the plain shape are read straight from the text and the parser
    // reads the rest; anything else the parser reads whole.
    QByteArray text = std::move(bytes);
    RowScanner scanner(text);
    // Scanning needs offsets that fit uint32_t with UINT32_MAX kept for kNull, text that
    // XmlDocument::isPlainUtf8 accepts and a ROWDATA element that locate() finds.
    const bool scan = scanRows && text.size() < qsizetype(UINT32_MAX) && XmlDocument::isPlainUtf8(text) && scanner.locate();
    // With scanning, the parser gets the skeleton and text stays whole for the rows; otherwise the
    // parser takes text over.
    XmlDocument doc(scan ? scanner.skeleton() : std::move(text), "data packet");
    const pugi::xml_node root = doc.root();
    if (!root || std::string_view(root.name()) != "DATAPACKET")
        throw SoapParseError(QStringLiteral("The reply holds no data packet"));

    DataPacket packet;
    std::vector<std::string_view> names; // UTF-8, as the rows spell them
    QVector<bool> binary;
    std::unordered_map<std::string_view, int> index;
    QSet<QString> keys;
    const pugi::xml_node fieldsNode = root.child("METADATA").child("FIELDS");
    // Fields keep the FIELD elements' order; that order is the column order and the order
    // rowFieldIndex guesses from.
    for (pugi::xml_node f = fieldsNode.child("FIELD"); f; f = f.next_sibling("FIELD")) {
        DataField field;
        const std::string_view name = f.attribute("attrname").value();
        field.name = xml::toQString(name);
        const QString type = QString::fromUtf8(f.attribute("fieldtype").value());
        const QString subtype = QString::fromUtf8(f.attribute("SUBTYPE").value());
        field.type = fromPacketType(type, subtype);
        // as_int gives 0 when WIDTH is absent.
        field.width = f.attribute("WIDTH").as_int();
        if (field.name.isEmpty())
            throw SoapParseError(QStringLiteral("A field of the data packet has no name"));
        // Two fields the dataset cannot tell apart: one would shadow the other.
        const QString key = lookupKey(field.name);
        if (keys.contains(key))
            throw SoapParseError(QStringLiteral("Пакет данных описывает поле \"%1\" дважды").arg(field.name));
        keys.insert(key);
        // Binary is taken from the wire type: a bin.hex field is base64 whether it reads as Memo
        // or as Unknown.
        binary.append(type == QLatin1String("bin.hex"));
        // Views into the parsed text, used only in this call while doc is alive.
        index.emplace(name, int(packet.fields.size()));
        names.push_back(name);
        packet.fields.append(field);
    }

    const pugi::xml_node rowData = root.child("ROWDATA");
    const int fieldCount = int(packet.fields.size());
    auto table = std::make_shared<PacketColumns>();
    table->m_columns.resize(size_t(fieldCount));
    std::vector<FieldType> types;
    types.reserve(size_t(fieldCount));
    for (int i = 0; i < fieldCount; ++i) {
        const FieldType type = packet.fields[i].type;
        types.push_back(type);
        // Only non-binary String and WideString stay as offsets into the text; every other column
        // is converted through cell.
        table->m_columns[size_t(i)].text = (type == FieldType::String || type == FieldType::WideString) && !binary.at(i);
    }
    PacketColumnsBuilder build{*table};
    xml::StringPool pool;
    // Converts one attribute value of a non-text column with the field's type and binary flag; a
    // bad value throws SoapParseError out of read().
    const auto cell = [&](int i, size_t row, std::string_view value) {
        build.setValue(i, row, parseValueUtf8(types[size_t(i)], value, binary.at(i), pool));
    };
    if (scan) {
        // The rows taken out must be those of the element the parser found,
        // left empty in the skeleton.
        if (rowData.name() != doc.parsedText().constData() + scanner.nameInSkeleton() || rowData.first_child()
            || !scanner.read(names, index, build, cell))
            return read(std::move(text), false);
        // The scanned rows point into text, which becomes the columns' buffer; the skeleton goes
        // with doc.
        table->m_buffer = std::move(text);
        packet.columns = std::move(table);
        return packet;
    }

    // Values were decoded in place by the parser: texts are kept where they
    // are. A text in another encoding was converted into a buffer of the
    // parser's own; its values are copied out after the text.
    const char *const base = doc.parsedText().constData();
    const size_t baseSize = size_t(doc.parsedText().size());
    QByteArray converted;
    size_t row = 0;
    // ROWDATA comes from the parser here; only its ROW children are read, and other children are
    // skipped.
    for (pugi::xml_node r = rowData.child("ROW"); r; r = r.next_sibling("ROW"), ++row) {
        build.addRow();
        // Rows name their fields in the packet's order; look up only when not.
        int next = 0;
        for (pugi::xml_attribute a = r.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            const int i = rowFieldIndex(names, index, next, name);
            if (i < 0)
                continue; // RowState and the like
            next = i + 1;
            const char *value = a.value();
            if (build.isText(i)) {
                // A value inside the parsed text is kept where it is; one outside it, in the
                // parser's converted buffer, is copied to converted with an offset past baseSize.
                // Example: with baseSize 1000, converted values of length 5 then 3 get offsets
                // 1000 and 1005.
                const size_t offset = size_t(value - base);
                // Values parsed in place end with a NUL, so strlen gives their length.
                const size_t length = std::strlen(value);
                if (value >= base && offset < baseSize) {
                    build.setText(i, row, uint32_t(offset), uint32_t(length));
                } else {
                    build.setText(i, row, uint32_t(baseSize + size_t(converted.size())), uint32_t(length));
                    converted.append(value, qsizetype(length));
                }
            } else {
                cell(i, row, value);
            }
        }
    }
    // The buffer is the parsed text followed by converted, matching the offsets handed out above.
    table->m_buffer = doc.takeText();
    table->m_buffer.append(converted);
    packet.columns = std::move(table);
    return packet;
}

QByteArray DataPacket::toXml() const
{
    // Writes only rows: a packet from read() keeps its rows in columns and gets an empty ROWDATA
    // here. Null values are left out and so read back as null.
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
        // Cells past the field count or past the row's length are not written.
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
