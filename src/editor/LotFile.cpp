/*
 * Reads and writes lot files: delimited text whose header names template columns, an optional
 * "lot" column and payment-term fields. On import the bytes are decoded, the separator is guessed,
 * the records are parsed and the header is mapped. Each further line then becomes a new lot or a
 * sub-row of an earlier lot with the same key. The line is filled through TypeFieldText and the
 * pop-up frames, and a refused line's row is deleted. LotFileLoader drives LotLineImporter line by
 * line or for a time slice, so a caller can show progress and cancel. Export writes the same
 * layout: UTF-8 with a byte order mark, semicolons and CRLF line ends.
 */
#include "editor/LotFile.h"

#include "editor/BidRowModel.h"
#include "editor/DeliveryPeriod.h"
#include "editor/EditorHost.h"
#include "editor/LineInput.h"
#include "editor/ModelRowAccess.h"
#include "editor/TermsArray.h"
#include "editor/UslOplUnitNew.h"
#include "platform/AnsiCodePage.h"
#include "platform/ClientDataSet.h"
#include "platform/FormatSettings.h"
#include "remote/data_Unit.h"

#include <QDate>
#include <QElapsedTimer>
#include <QSet>
#include <QFile>
#include <QHash>
#include <QPersistentModelIndex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <exception>
#include <memory>

namespace tramelo {

namespace {

// The header cell matching this name, in any case, holds the lot key. Lines sharing a key form one
// lot, and the first of them is the lot's own row.
const QString kLotColumn = QStringLiteral("lot");

// The fields the delivery-period pop-up fills, by its controls; a file's
// values for them go through the pop-up's checks as a whole.
const QList<std::pair<QString, QString>> &deliveryFields()
{
    // Pairs template field names with the delivery pop-up's control names. The order here does not
    // matter, because ApplyDeliveryFrame sorts its input into the frame's order.
    static const QList<std::pair<QString, QString>> fields = {
        {"delivery_method", "begin_period_Combo"},
        {"stat_term", "delivery_period_Combo"},
        {"DELIVERY_DATE_BEGIN", "start_date_Edit"},
        {"DELIVERY_DATE_END", "end_date_Edit"},
    };
    return fields;
}

// Filled when a lot is sent or taken from the server, never from a file.
const QStringList &systemFields()
{
    // Export leaves these fields out, and import ignores them.
    static const QStringList names = {"id_good",     "id_trader",  "name_trader", "id_stat_group", "id_type_market",
                                      "name_saler",  "id_saler",   "name_client", "name_fclient",  "num_lot",
                                      "id_session",  "id_firm_branch"};
    return names;
}

bool isSystemField(const EditorColumn &col)
{
    return systemFields().contains(col.name, Qt::CaseInsensitive);
}

// The code column that a list choice fills beside the list field.
bool isCodeColumn(const BidTemplate &tpl, int c)
{
    // Column 0 is never a code column, since it has no column before it.
    return c > 0 && tpl[c - 1].isList();
}

// Export writes only the columns this accepts, so labels, code columns and system fields never
// reach the file.
bool savedColumn(const BidTemplate &tpl, int c)
{
    const EditorColumn &col = tpl[c];
    return !isSystemField(col) && col.kind() != EditorKind::Label && !isCodeColumn(tpl, c);
}

// Payment-term fields that a file may carry (the second deferral is never set).
QList<int> termIndexes()
{
    // Both header mapping and export use this list, so files this code writes are read back
    // without unknown columns. A header naming index 7 or 8 is reported as unknown.
    QList<int> out;
    for (int i = 0; i < kPaymentTermsCount; ++i) {
        if (i != 7 && i != 8)
            out.append(i);
    }
    return out;
}

QString decode(const QByteArray &raw)
{
    // A UTF-8 byte order mark is stripped and decides the encoding. Otherwise a strict UTF-8
    // decode is tried, and any invalid sequence sends the whole file to the ANSI code page. Pure
    // ASCII decodes the same either way.
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromAnsi(bytes);
}

QChar separatorOf(const QString &text)
{
    // Only the first line outside quotes is counted, and a quote toggles the quoted state, so
    // separators inside quoted cells are ignored. A tie, including none of either, gives ';'. For
    // example, "a,b;c" counts one of each and gives ';'.
    int semicolons = 0;
    int commas = 0;
    bool quoted = false;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')))
            break;
        else if (!quoted && ch == QLatin1Char(';'))
            ++semicolons;
        else if (!quoted && ch == QLatin1Char(','))
            ++commas;
    }
    return commas > semicolons ? QLatin1Char(',') : QLatin1Char(';');
}

// One parsed line. Its cells keep their spaces; callers trim when needed.
struct Record {
    int line = 0; // where the record starts, from 1
    QStringList cells;
};

// RFC 4180 records: quoted cells may hold separators, doubled quotes and
// line breaks.
QList<Record> parseCsv(const QString &text, QChar sep)
{
    // cellStarted marks a cell that already has content or an opening quote, so a quote in the
    // middle of a cell is literal: ab"c gives the cell ab"c.
    QList<Record> out;
    Record rec;
    QString cell;
    bool quoted = false;
    bool cellStarted = false;
    int line = 1;
    rec.line = 1;
    const auto endCell = [&] {
        rec.cells.append(cell);
        cell.clear();
        cellStarted = false;
    };
    // A record whose cells are all blank is dropped, so empty lines and lines of only separators
    // vanish while line numbers still advance.
    const auto endRecord = [&] {
        endCell();
        bool blank = true;
        for (const QString &c : std::as_const(rec.cells))
            blank = blank && c.trimmed().isEmpty();
        if (!blank)
            out.append(rec);
        rec = Record();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // Inside quotes a doubled quote yields one quote and a lone quote closes the quoted
            // part. Characters after the closing quote are appended to the same cell: "a"b gives
            // ab.
            if (ch == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    cell += ch;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Line breaks inside quoted cells are counted so that the next record's line
                // number matches the file. A lone CR inside quotes is not counted.
                if (ch == QLatin1Char('\n'))
                    ++line;
                cell += ch;
            }
            continue;
        }
        if (ch == QLatin1Char('"') && !cellStarted) {
            quoted = true;
            cellStarted = true;
        } else if (ch == sep) {
            endCell();
        } else if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            // CRLF counts as one break, and a lone CR or LF ends a record too.
            if (ch == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRecord();
            // Set after endRecord has reset rec, so the next record starts on the following line.
            rec.line = ++line;
        } else {
            cell += ch;
            cellStarted = true;
        }
    }
    // Flushes a last record that has no trailing line break. A trailing break leaves nothing
    // started, so no extra record appears.
    if (cellStarted || !cell.isEmpty() || !rec.cells.isEmpty())
        endRecord();
    return out;
}

QString quoted(const QString &text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

QString captionOf(const EditorColumn &col)
{
    // Unlike the editor's own captionOf, there is no fallback to the column name here.
    return quoted(col.caption.simplified());
}

// A value as the file holds it: the wire's text rules, line breaks kept.
QString fileText(const QVariant &value, const EditorColumn &col)
{
    // Date columns are written as dd.MM.yyyy, and a date-time loses its time. Doubles go through
    // floatToStr, and anything else through variantToText.
    if (value.isNull() || !value.isValid())
        return {};
    if (col.isDate() && value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (col.isDate() && value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return floatToStr(value.toDouble());
    return variantToText(value);
}

QString csvCell(const QString &text, QChar sep)
{
    // A cell is quoted when it holds the separator, a quote, a line break, or a leading or
    // trailing space. Inner quotes are doubled: a"b is written as "a""b".
    const bool quote = text.contains(sep) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r')) || text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '));
    if (!quote)
        return text;
    QString t = text;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

} // namespace

// One import's state. start parses the whole file once, and each step takes one line. m_lots maps
// lot keys to persistent indexes, which stay valid while other rows are added or deleted.
class LotLineImporter {
public:
    explicit LotLineImporter(TBidRowModel &model) : m_model(model), m_tpl(model.tpl())
    {
        // The frames read and write the row being filled through m_rowAccess. They exist only when
        // the model has a data module; otherwise pop-up fields are skipped.
        m_rowAccess.model = &model;
        if (Tdata_Mod *dm = model.dataModule()) {
            m_terms = std::make_unique<TUslOplIntrnlNew>(*dm, &model.editorHost(), &m_rowAccess);
            // The moments the editor's own pop-up asks for.
            const auto *shown = dynamic_cast<const TUslOplIntrnl *>(model.paymentTerms());
            m_terms->iBidType = shown ? shown->iBidType : model.bid_type;
            m_terms->setLoadDelayMs(0);
            m_delivery = std::make_unique<TdeliveryPeriod>(*dm, &model.editorHost(), &m_rowAccess);
        }
    }

    // Reads the file and its header; the lines are taken by step().
    void start(const QByteArray &bytes)
    {
        // With an empty template nothing is parsed. read stays false and done() is true at once.
        if (m_tpl.isEmpty()) {
            m_result.problems.append(QStringLiteral("Не выбрана товарная группа: загружать лоты некуда."));
            return;
        }
        const QString text = decode(bytes);
        m_records = parseCsv(text, separatorOf(text));
        // Empty means every record was blank, so not even a header exists.
        if (m_records.isEmpty()) {
            m_result.problems.append(QStringLiteral("Файл пуст: нет строки заголовка."));
            return;
        }
        m_result.read = true;
        mapHeader(m_records.first(), m_result.problems);
        // When the file fills template column 0 and the goods group code is -1, every line would
        // fail. All data lines are counted, none are taken, and the records are cleared so that
        // done() is true.
        if (m_fileColumn[0] >= 0 && m_model.editorHost().goodsGroupCode() == -1) {
            // Every line would ask for the goods and be told so in a box of its own.
            m_result.problems.append(QStringLiteral("Ошибка при выборе товарной группы!"));
            m_result.lines = int(m_records.size()) - 1;
            m_records.clear();
            return;
        }
        // Index 0 is the header; data starts at 1.
        m_next = 1;
    }

    // Neither count includes the header. After three steps m_next is 4, so linesDone is 3.
    int lineCount() const { return std::max(0, int(m_records.size()) - 1); }
    int linesDone() const { return std::max(0, int(m_next) - 1); }
    bool done() const { return m_next >= m_records.size(); }

    // Takes the next line.
    void step()
    {
        if (done())
            return;
        // The index moves on before the line is taken, so a refused line is not retried.
        const Record &rec = m_records[m_next++];
        ++m_result.lines;
        bool isLot = false;
        const QString reason = takeLine(rec, m_lots, isLot);
        if (reason.isEmpty()) {
            ++m_result.taken;
            m_result.lots += isLot ? 1 : 0;
        } else {
            m_result.problems.append(QStringLiteral("Строка %1: %2").arg(rec.line).arg(reason));
        }
    }

    // Stops before the lines left: a lot some of whose lines are among them
    // is taken back whole, so that no half of a lot stays in the editor.
    void cancel()
    {
        if (done())
            return;
        // The keys of all lines not yet read are collected. Each lot already created under one of
        // them is deleted with its sub-rows, and the counts drop by 1 plus its sub-row count. A
        // key whose lot was never created is not in m_lots and is skipped.
        QSet<QString> open;
        for (qsizetype r = m_next; r < m_records.size(); ++r) {
            const QString key = m_lotColumn >= 0 ? m_records[r].cells.value(m_lotColumn).trimmed() : QString();
            if (!key.isEmpty())
                open.insert(key);
        }
        for (const QString &key : std::as_const(open)) {
            const QPersistentModelIndex lot = m_lots.value(key);
            if (!lot.isValid())
                continue;
            m_result.taken -= 1 + m_model.subRowCount(lot);
            m_result.lots -= 1;
            m_model.setFocusedRow(lot);
            m_model.DelNode();
        }
        m_result.cancelled = true;
        // Moving the index to the end makes done() true, so any later step does nothing.
        m_next = m_records.size();
    }

    const LotImport &result() const { return m_result; }

private:
    void mapHeader(const Record &header, QStringList &problems)
    {
        // Every template column and term index starts unmapped. m_width is the header's cell
        // count, which later lines are checked against.
        m_fileColumn.assign(size_t(m_tpl.count()), -1);
        m_termColumn.assign(size_t(kPaymentTermsCount), -1);
        m_width = int(header.cells.size());
        for (int i = 0; i < header.cells.size(); ++i) {
            const QString h = header.cells[i].simplified();
            if (h.compare(kLotColumn, Qt::CaseInsensitive) == 0) {
                m_lotColumn = i;
                continue;
            }
            // A name match comes first, then a caption compared case-insensitively. When several
            // captions match, a visible column replaces an earlier hidden pick; otherwise the
            // first match stays.
            int c = m_tpl.column(h);
            if (c < 0) {
                // A caption may be shared by a hidden column: the visible one wins.
                for (int k = 0; k < m_tpl.count(); ++k) {
                    if (m_tpl[k].caption.simplified().compare(h, Qt::CaseInsensitive) == 0
                        && (c < 0 || (!m_model.columnVisible(c) && m_model.columnVisible(k))))
                        c = k;
                }
            }
            if (c >= 0) {
                m_fileColumn[size_t(c)] = i;
                continue;
            }
            // Term names are accepted only for indexes in termIndexes.
            const qsizetype term = PaymentTermsFields().indexOf(h, Qt::CaseInsensitive);
            if (term >= 0 && termIndexes().contains(int(term))) {
                m_termColumn[size_t(term)] = i;
                continue;
            }
            // An empty header cell is skipped silently. Two cells mapping to the same column leave
            // the later one in effect.
            if (!h.isEmpty())
                problems.append(QStringLiteral("Строка %1: неизвестный столбец %2, его значения не загружены")
                                    .arg(header.line)
                                    .arg(quoted(h)));
        }
    }

    QString takeLine(const Record &rec, QHash<QString, QPersistentModelIndex> &lots, bool &isLot)
    {
        // Extra cells beyond the header's width are allowed only when blank.
        for (qsizetype i = m_width; i < rec.cells.size(); ++i) {
            if (!rec.cells[i].trimmed().isEmpty())
                return QStringLiteral("значений больше, чем столбцов в заголовке");
        }
        // An empty key always starts a new lot. So does a key not seen yet, or one whose lot index
        // is no longer valid. Otherwise the line becomes a sub-row of that lot: keys 1, 1, 2 give
        // a lot, its sub-row and a second lot.
        const QString key = m_lotColumn >= 0 ? rec.cells.value(m_lotColumn).trimmed() : QString();
        const auto found = key.isEmpty() ? lots.cend() : lots.constFind(key);
        isLot = found == lots.cend() || !found->isValid();
        // The row exists before it is filled. Any refusal deletes it through focus and DelNode, so
        // a refused line leaves no row behind.
        const QModelIndex row = isLot ? m_model.AddLot() : m_model.AddSubRow(*found);
        QString reason;
        try {
            reason = fillRow(row, rec, isLot);
        } catch (const std::exception &e) {
            // A std::exception raised during filling becomes the line's refusal instead of ending
            // the import.
            reason = QStringLiteral("ошибка при обращении к серверу: ") + QString::fromUtf8(e.what());
        }
        if (!reason.isEmpty()) {
            m_model.setFocusedRow(row);
            m_model.DelNode();
            return reason;
        }
        // A lot is remembered only after its line succeeds. After a refused lot line, the next
        // line with that key starts a new lot.
        if (isLot && !key.isEmpty())
            lots.insert(key, QPersistentModelIndex(row));
        return {};
    }

    QString fillRow(const QModelIndex &row, const Record &rec, bool isLot)
    {
        m_model.setFocusedRow(row);
        FrameInput delivery;
        bool deliveryGiven = false;
        bool termsTextGiven = false;
        // Template order: a field's list depends on the fields before it.
        for (int c = 0; c < m_tpl.count(); ++c) {
            const int at = m_fileColumn[size_t(c)];
            if (at < 0)
                continue;
            const EditorColumn &col = m_tpl[c];
            const QString given = rec.cells.value(at);
            // The pop-ups' fields are filled by their frames below, as the
            // grid fills them; a value the row already has counts as given
            // only when it differs.
            const auto frameField = std::find_if(deliveryFields().cbegin(), deliveryFields().cend(),
                                                 [&col](const auto &f) { return col.is(f.first); });
            // Pop-up fields are not typed into the row. A payment pop-up text only marks that
            // terms were given, since the frame rebuilds that text from the record. Delivery
            // values are collected for one ApplyDeliveryFrame call after the loop.
            if (frameField != deliveryFields().cend() || col.kind() == EditorKind::DeliveryPopup
                || col.kind() == EditorKind::PaymentPopup) {
                const QString text = given.trimmed();
                if (text.isEmpty() || alreadySo(row, c, text))
                    continue;
                if (col.kind() == EditorKind::PaymentPopup)
                    termsTextGiven = true;
                else
                    deliveryGiven = true;
                if (frameField != deliveryFields().cend())
                    delivery.append({frameField->second, text});
                continue;
            }
            const QString reason = fillField(row, c, given);
            if (!reason.isEmpty())
                return reason;
        }
        // Amounts are recalculated once, after all plain fields are set.
        m_model.RecalculateAmounts(row);
        // Payment terms belong to the lot, so sub-row lines never touch them.
        if (isLot) {
            bool termsGiven = termsTextGiven;
            const QString reason = fillTerms(row, rec, termsGiven);
            if (!reason.isEmpty())
                return reason;
            // The frame is opened with no control values. It shows the lot's record, which
            // fillTerms may have just written, saves it through its own checks and puts the
            // resulting text into the row.
            if (termsGiven && m_terms && m_model.columnOf(u"USL_OPL") >= 0) {
                m_model.setFocusedRow(row);
                const QString refused = ApplyPaymentTermsFrame(m_model, *m_terms, {});
                if (!refused.isEmpty())
                    return refused;
            }
        }
        // The delivery pop-up runs for sub-rows as well as lots.
        if (deliveryGiven && m_delivery) {
            m_model.setFocusedRow(row);
            const QString refused = ApplyDeliveryFrame(m_model, *m_delivery, delivery);
            if (!refused.isEmpty())
                return refused;
        }
        return {};
    }

    bool alreadySo(const QModelIndex &row, int c, const QString &text) const
    {
        // A value counts as already set when either its file form or its displayed text equals the
        // file's text.
        return fileText(m_model.value(row, c), m_tpl[c]) == text || m_model.displayText(row, c) == text;
    }

    QString fillField(const QModelIndex &row, int c, const QString &given)
    {
        const EditorColumn &col = m_tpl[c];
        // Plain text kinds keep the cell untrimmed; other kinds are trimmed. A blank cell is
        // skipped either way, so a file never clears a value.
        const bool plainText = col.kind() == EditorKind::Text || col.kind() == EditorKind::Memo
            || col.kind() == EditorKind::DeliveryPopup || col.kind() == EditorKind::PaymentPopup;
        const QString text = plainText ? given : given.trimmed();
        if (text.trimmed().isEmpty())
            return {};
        // Already so: copied from the lot, filled by an earlier choice, or
        // worked out from other fields.
        if (alreadySo(row, c, text))
            return {};
        // Labels, system fields and code columns are ignored without a refusal.
        if (col.kind() == EditorKind::Label || isSystemField(col) || isCodeColumn(m_tpl, c))
            return {};
        if (!m_model.CanEdit(row, c))
            return QStringLiteral("поле %1 в этой строке не заполняется").arg(captionOf(col));
        // The value is stored directly, without CheckBoxChanged, which TypeFieldText would call.
        if (col.kind() == EditorKind::CheckBox) {
            // Set as it is: the file's own sub-rows follow, none are started.
            const QString t = text.toLower();
            bool on = false;
            if (t == QLatin1String("true") || t == QLatin1String("1") || t == QStringLiteral("да"))
                on = true;
            else if (t != QLatin1String("false") && t != QLatin1String("0") && t != QStringLiteral("нет"))
                return QStringLiteral("в поле %1 неверное значение: %2").arg(captionOf(col), quoted(text));
            m_model.setValue(row, c, on);
            return {};
        }
        return TypeFieldText(m_model, row, c, text);
    }

    // The payment-term cells of a lot's line into the lot's record; given
    // tells whether there were any.
    QString fillTerms(const QModelIndex &lot, const Record &rec, bool &given)
    {
        // Indexes 11 and up must be d.M.yyyy dates and are stored as dd.MM.yyyy text. The others
        // must be non-negative integers, so "-1" or "2.5" is refused. Blank cells are skipped.
        QHash<int, QVariant> values;
        for (int i : termIndexes()) {
            const int at = m_termColumn[size_t(i)];
            const QString text = at >= 0 ? rec.cells.value(at).trimmed() : QString();
            if (text.isEmpty())
                continue;
            if (i >= 11) {
                const QDate d = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
                if (!d.isValid())
                    return QStringLiteral("в условии оплаты %1 не дата: %2")
                        .arg(quoted(PaymentTermsFields()[i]), quoted(text));
                values.insert(i, d.toString(QStringLiteral("dd.MM.yyyy")));
            } else {
                bool ok = false;
                const int v = text.toInt(&ok);
                if (!ok || v < 0)
                    return QStringLiteral("в условии оплаты %1 не число: %2")
                        .arg(quoted(PaymentTermsFields()[i]), quoted(text));
                values.insert(i, v);
            }
        }
        Tdata_Mod *dm = m_model.dataModule();
        // With no values or no data module, given is left as the caller set it.
        if (values.isEmpty() || !dm)
            return {};
        given = true;
        // The lot's record is found by id_good, or appended with that id when missing. Only the
        // fields given in the file are overwritten before post.
        ClientDataSet &t = dm->usl_opl_db_CDS;
        const QVariant id = m_model.value(lot, u"id_good");
        if (!t.locate(u"id_good", id)) {
            t.append();
            t.fieldByName(u"id_good").setValue(id);
        } else {
            t.edit();
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            t.fieldByName(PaymentTermsFields()[it.key()]).setValue(it.value());
        t.post();
        return {};
    }

    TBidRowModel &m_model;
    const BidTemplate &m_tpl;
    // Holds -1 where the file has no column for that template column.
    std::vector<int> m_fileColumn; // template column -> file column
    std::vector<int> m_termColumn; // payment-term index -> file column
    int m_lotColumn = -1;
    int m_width = 0;
    // The pop-ups' own check code, on the row being filled.
    TModelRowAccess m_rowAccess;
    std::unique_ptr<TUslOplIntrnlNew> m_terms;
    std::unique_ptr<TdeliveryPeriod> m_delivery;
    QList<Record> m_records;
    // Index of the next record; it is 0 until start sets it to 1.
    qsizetype m_next = 0;
    QHash<QString, QPersistentModelIndex> m_lots;
    LotImport m_result;
};

// Empty when nothing went wrong. The line-count summary appears only when the file was read, and a
// cancellation replaces it. Each problem follows on its own line.
QString LotImport::report() const
{
    if (problems.isEmpty() && !cancelled)
        return {};
    QString text = read ? QStringLiteral("Загружено строк: %1 из %2.").arg(taken).arg(lines) : QString();
    if (cancelled)
        text = QStringLiteral("Загрузка прервана. Загружено лотов: %1 (строк: %2), остальные строки не прочитаны.")
                   .arg(lots)
                   .arg(taken);
    for (const QString &p : problems) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += p;
    }
    return text;
}

// Imports the whole file in one call, 1000 lines per step.
LotImport ImportLots(TBidRowModel &model, const QByteArray &bytes)
{
    LotFileLoader loader(model, bytes);
    while (!loader.done())
        loader.step(1000);
    return loader.result();
}

// start runs here, so lineCount is valid as soon as the loader exists.
LotFileLoader::LotFileLoader(TBidRowModel &model, const QByteArray &bytes) : m_importer(new LotLineImporter(model))
{
    m_importer->start(bytes);
}

LotFileLoader::~LotFileLoader() = default;

int LotFileLoader::lineCount() const
{
    return m_importer->lineCount();
}

int LotFileLoader::linesDone() const
{
    return m_importer->linesDone();
}

bool LotFileLoader::done() const
{
    return m_importer->done();
}

void LotFileLoader::step(int lines)
{
    for (int i = 0; i < lines && !m_importer->done(); ++i)
        m_importer->step();
}

// The do-while takes at least one line per call, even with ms 0. On a finished import, step
// returns at once.
void LotFileLoader::stepFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    do
        m_importer->step();
    while (!m_importer->done() && clock.elapsed() < ms);
}

void LotFileLoader::cancel()
{
    m_importer->cancel();
}

const LotImport &LotFileLoader::result() const
{
    return m_importer->result();
}

// The size is checked before reading, so an oversized file is never loaded into memory.
bool ReadLotFile(const QString &path, QByteArray &bytes, QString &report)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        report = QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    // Thousands of lots take a few megabytes; anything far larger is no lot file.
    constexpr qint64 kMaxFileSize = 64LL * 1024 * 1024;
    if (f.size() > kMaxFileSize) {
        report = QStringLiteral("Файл \"%1\" слишком большой для файла лотов (более 64 МБ).").arg(path);
        return false;
    }
    bytes = f.readAll();
    return true;
}

// Term headers are written only when a data module exists, since the term values come from its
// table.
QByteArray ExportLots(const TBidRowModel &model)
{
    const BidTemplate &tpl = model.tpl();
    const QChar sep = QLatin1Char(';');
    QList<int> columns;
    for (int c = 0; c < tpl.count(); ++c) {
        if (savedColumn(tpl, c))
            columns.append(c);
    }
    Tdata_Mod *dm = model.dataModule();
    const QList<int> terms = dm ? termIndexes() : QList<int>();

    QStringList lines;
    QStringList header{kLotColumn};
    for (int c : columns)
        header.append(csvCell(tpl[c].name, sep));
    for (int i : terms)
        header.append(PaymentTermsFields()[i]);
    lines.append(header.join(sep));

    // Each lot's line and its sub-row lines carry the same number, l + 1, which import uses as the
    // lot key to group them again.
    for (int l = 0; l < model.lotCount(); ++l) {
        const QModelIndex lot = model.lot(l);
        // A collapsed lot shows totals; its own values are kept aside.
        const TBufRow *buf = model.bufRow(lot);
        QStringList termTexts;
        if (dm) {
            bool ok = false;
            const int id = variantToText(model.value(lot, u"id_good")).toInt(&ok);
            // A non-integer id_good looks up -1.
            termTexts = PaymentTermsArrayOf(dm->usl_opl_db_CDS, ok ? id : -1);
        }
        const auto line = [&](const QVector<QVariant> &values, bool withTerms) {
            QStringList cells{QString::number(l + 1)};
            for (int c : columns)
                cells.append(csvCell(fileText(values.value(c), tpl[c]), sep));
            for (int i : terms)
                cells.append(withTerms ? csvCell(termTexts.value(i), sep) : QString());
            lines.append(cells.join(sep));
        };
        // A collapsed lot with a buffer writes its buffered own values rather than the totals it
        // shows. Term cells are filled only on the lot's line.
        line(buf && model.isCollapsed(lot) ? buf->values : model.rowValues(lot), true);
        for (int s = 0; s < model.subRowCount(lot); ++s)
            line(model.rowValues(model.subRow(lot, s)), false);
    }
    // The byte order mark written here is what decode checks first.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + QByteArray("\r\n");
}

// Returns true once the file had a header, even if some of its lines were refused. The report is
// empty when everything was taken.
bool LoadLotsFromFile(TBidRowModel &model, const QString &path, QString &report)
{
    QByteArray bytes;
    if (!ReadLotFile(path, bytes, report))
        return false;
    const LotImport result = ImportLots(model, bytes);
    report = result.report();
    return result.read;
}

bool SaveLotsToFile(const TBidRowModel &model, const QString &path, QString &error)
{
    // QSaveFile writes aside and replaces the target only on commit, so a failed save leaves an
    // existing file unchanged. error is cleared on success.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(ExportLots(model)) < 0 || !f.commit()) {
        error = QStringLiteral("Не удалось сохранить файл \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    error.clear();
    return true;
}

} // namespace tramelo
