#include "editor/LotFile.h"

#include "editor/BidRowModel.h"
#include "editor/EditorHost.h"
#include "editor/TermsArray.h"
#include "platform/AnsiCodePage.h"
#include "platform/ClientDataSet.h"
#include "platform/FormatSettings.h"
#include "remote/data_Unit.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QPersistentModelIndex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <exception>

namespace tramelo {

namespace {

const QString kLotColumn = QStringLiteral("lot");
constexpr int kMemoLength = 3900;

// Filled when a lot is sent or taken from the server, never from a file.
const QStringList &systemFields()
{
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
    return c > 0 && tpl[c - 1].isList();
}

bool savedColumn(const BidTemplate &tpl, int c)
{
    const EditorColumn &col = tpl[c];
    return !isSystemField(col) && col.kind() != EditorKind::Label && !isCodeColumn(tpl, c);
}

// Payment-term fields that a file may carry (the second deferral is never set).
QList<int> termIndexes()
{
    QList<int> out;
    for (int i = 0; i < kPaymentTermsCount; ++i) {
        if (i != 7 && i != 8)
            out.append(i);
    }
    return out;
}

QString decode(const QByteArray &raw)
{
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

struct Record {
    int line = 0; // where the record starts, from 1
    QStringList cells;
};

// RFC 4180 records: quoted cells may hold separators, doubled quotes and
// line breaks.
QList<Record> parseCsv(const QString &text, QChar sep)
{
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
            if (ch == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    cell += ch;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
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
            if (ch == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRecord();
            rec.line = ++line;
        } else {
            cell += ch;
            cellStarted = true;
        }
    }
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
    return quoted(col.caption.simplified());
}

// A value as the file holds it: the wire's text rules, line breaks kept.
QString fileText(const QVariant &value, const EditorColumn &col)
{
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
    const bool quote = text.contains(sep) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r')) || text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '));
    if (!quote)
        return text;
    QString t = text;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

class Importer {
public:
    explicit Importer(TBidRowModel &model) : m_model(model), m_tpl(model.tpl()) {}

    LotImport run(const QByteArray &bytes)
    {
        LotImport result;
        if (m_tpl.isEmpty()) {
            result.problems.append(QStringLiteral("Не выбрана товарная группа: загружать лоты некуда."));
            return result;
        }
        const QString text = decode(bytes);
        const QList<Record> records = parseCsv(text, separatorOf(text));
        if (records.isEmpty()) {
            result.problems.append(QStringLiteral("Файл пуст: нет строки заголовка."));
            return result;
        }
        result.read = true;
        mapHeader(records.first(), result.problems);
        if (m_fileColumn[0] >= 0 && m_model.editorHost().goodsGroupCode() == -1) {
            // Every line would ask for the goods and be told so in a box of its own.
            result.problems.append(QStringLiteral("Ошибка при выборе товарной группы!"));
            result.lines = int(records.size()) - 1;
            return result;
        }
        QHash<QString, QPersistentModelIndex> lots;
        for (qsizetype r = 1; r < records.size(); ++r) {
            const Record &rec = records[r];
            ++result.lines;
            const QString reason = takeLine(rec, lots);
            if (reason.isEmpty())
                ++result.taken;
            else
                result.problems.append(QStringLiteral("Строка %1: %2").arg(rec.line).arg(reason));
        }
        return result;
    }

private:
    void mapHeader(const Record &header, QStringList &problems)
    {
        m_fileColumn.assign(size_t(m_tpl.count()), -1);
        m_termColumn.assign(size_t(kPaymentTermsCount), -1);
        m_width = int(header.cells.size());
        for (int i = 0; i < header.cells.size(); ++i) {
            const QString h = header.cells[i].simplified();
            if (h.compare(kLotColumn, Qt::CaseInsensitive) == 0) {
                m_lotColumn = i;
                continue;
            }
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
            const qsizetype term = PaymentTermsFields().indexOf(h, Qt::CaseInsensitive);
            if (term >= 0 && termIndexes().contains(int(term))) {
                m_termColumn[size_t(term)] = i;
                continue;
            }
            if (!h.isEmpty())
                problems.append(QStringLiteral("Строка %1: неизвестный столбец %2, его значения не загружены")
                                    .arg(header.line)
                                    .arg(quoted(h)));
        }
    }

    QString takeLine(const Record &rec, QHash<QString, QPersistentModelIndex> &lots)
    {
        for (qsizetype i = m_width; i < rec.cells.size(); ++i) {
            if (!rec.cells[i].trimmed().isEmpty())
                return QStringLiteral("значений больше, чем столбцов в заголовке");
        }
        const QString key = m_lotColumn >= 0 ? rec.cells.value(m_lotColumn).trimmed() : QString();
        const auto found = key.isEmpty() ? lots.cend() : lots.constFind(key);
        const bool isLot = found == lots.cend() || !found->isValid();
        const QModelIndex row = isLot ? m_model.AddLot() : m_model.AddSubRow(*found);
        QString reason;
        try {
            reason = fillRow(row, rec, isLot);
        } catch (const std::exception &e) {
            reason = QStringLiteral("ошибка при обращении к серверу: ") + QString::fromUtf8(e.what());
        }
        if (!reason.isEmpty()) {
            m_model.setFocusedRow(row);
            m_model.DelNode();
            return reason;
        }
        if (isLot && !key.isEmpty())
            lots.insert(key, QPersistentModelIndex(row));
        return {};
    }

    QString fillRow(const QModelIndex &row, const Record &rec, bool isLot)
    {
        m_model.setFocusedRow(row);
        // Template order: a field's list depends on the fields before it.
        for (int c = 0; c < m_tpl.count(); ++c) {
            const int at = m_fileColumn[size_t(c)];
            if (at < 0)
                continue;
            const QString reason = fillField(row, c, rec.cells.value(at));
            if (!reason.isEmpty())
                return reason;
        }
        m_model.RecalculateAmounts(row);
        return isLot ? fillTerms(row, rec) : QString();
    }

    QString fillField(const QModelIndex &row, int c, const QString &given)
    {
        const EditorColumn &col = m_tpl[c];
        const bool plainText = col.kind() == EditorKind::Text || col.kind() == EditorKind::Memo
            || col.kind() == EditorKind::DeliveryPopup || col.kind() == EditorKind::PaymentPopup;
        const QString text = plainText ? given : given.trimmed();
        if (text.trimmed().isEmpty())
            return {};
        // Already so: copied from the lot, filled by an earlier choice, or
        // worked out from other fields.
        if (fileText(m_model.value(row, c), col) == text || m_model.displayText(row, c) == text)
            return {};
        if (col.kind() == EditorKind::Label || isSystemField(col) || isCodeColumn(m_tpl, c))
            return {};
        if (!m_model.CanEdit(row, c))
            return QStringLiteral("поле %1 в этой строке не заполняется").arg(captionOf(col));
        m_model.setFocusedRow(row);
        m_model.setFocusedColumn(c);
        switch (col.kind()) {
        case EditorKind::List: {
            m_model.LoadCombo(c);
            if (m_model.ChooseText(c, text))
                return {};
            if (col.readonly != 0) { // free text besides the list
                m_model.setValue(row, c, text);
                m_model.ListTextChanged(c, text);
                m_model.Edited(c);
                return {};
            }
            return QStringLiteral("в списке поля %1 нет значения %2").arg(captionOf(col), quoted(text));
        }
        case EditorKind::Money2:
        case EditorKind::Money4: {
            bool ok = false;
            const double v = strToFloat(text, &ok);
            if (!ok)
                return QStringLiteral("в поле %1 не число: %2").arg(captionOf(col), quoted(text));
            m_model.SetMoney(row, c, v);
            m_model.Edited(c);
            return {};
        }
        case EditorKind::Date: {
            const QDate d = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
            if (!d.isValid())
                return QStringLiteral("в поле %1 не дата: %2").arg(captionOf(col), quoted(text));
            m_model.setValue(row, c, d);
            m_model.Edited(c);
            return {};
        }
        case EditorKind::CheckBox: {
            const QString t = text.toLower();
            bool on = false;
            if (t == QLatin1String("true") || t == QLatin1String("1") || t == QStringLiteral("да"))
                on = true;
            else if (t != QLatin1String("false") && t != QLatin1String("0") && t != QStringLiteral("нет"))
                return QStringLiteral("в поле %1 неверное значение: %2").arg(captionOf(col), quoted(text));
            // Set as it is: the file's own sub-rows follow, none are started.
            m_model.setValue(row, c, on);
            return {};
        }
        case EditorKind::MaskedText: {
            const QRegularExpression mask(QStringLiteral("\\A(?:%1)\\z").arg(col.rec.SetMaskEdit()));
            if (!col.rec.SetMaskEdit().isEmpty() && mask.isValid() && !mask.match(text).hasMatch())
                return QStringLiteral("значение поля %1 не подходит по формату: %2").arg(captionOf(col), quoted(text));
            break;
        }
        default:
            break;
        }
        const int maxLength = col.kind() == EditorKind::Memo ? kMemoLength : col.txtEditLength;
        if (maxLength > 0 && text.size() > maxLength)
            return QStringLiteral("в поле %1 больше %2 знаков").arg(captionOf(col)).arg(maxLength);
        m_model.setValue(row, c, text);
        m_model.Edited(c);
        return {};
    }

    QString fillTerms(const QModelIndex &lot, const Record &rec)
    {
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
        if (values.isEmpty() || !dm)
            return {};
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
    std::vector<int> m_fileColumn; // template column -> file column
    std::vector<int> m_termColumn; // payment-term index -> file column
    int m_lotColumn = -1;
    int m_width = 0;
};

} // namespace

QString LotImport::report() const
{
    if (problems.isEmpty())
        return {};
    QString text = read ? QStringLiteral("Загружено строк: %1 из %2.").arg(taken).arg(lines) : QString();
    for (const QString &p : problems) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += p;
    }
    return text;
}

LotImport ImportLots(TBidRowModel &model, const QByteArray &bytes)
{
    return Importer(model).run(bytes);
}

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

    for (int l = 0; l < model.lotCount(); ++l) {
        const QModelIndex lot = model.lot(l);
        // A collapsed lot shows totals; its own values are kept aside.
        const TBufRow *buf = model.bufRow(lot);
        QStringList termTexts;
        if (dm) {
            bool ok = false;
            const int id = variantToText(model.value(lot, u"id_good")).toInt(&ok);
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
        line(buf && model.isCollapsed(lot) ? buf->values : model.rowValues(lot), true);
        for (int s = 0; s < model.subRowCount(lot); ++s)
            line(model.rowValues(model.subRow(lot, s)), false);
    }
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + QByteArray("\r\n");
}

bool LoadLotsFromFile(TBidRowModel &model, const QString &path, QString &report)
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
    const LotImport result = ImportLots(model, f.readAll());
    report = result.report();
    return result.read;
}

bool SaveLotsToFile(const TBidRowModel &model, const QString &path, QString &error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(ExportLots(model)) < 0 || !f.commit()) {
        error = QStringLiteral("Не удалось сохранить файл \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    error.clear();
    return true;
}

} // namespace tramelo
