/*
 * Holds the bid being edited as a two-level Qt item model: top-level lots, each with optional
 * sub-rows, and every row keeps one value per column of the bid template. Create fetches the
 * template and an analogue mode from the data module, and ApplyTemplate resets the model to them.
 * Rows are then added by AddRow, AddLot or AddSubRow, loaded from the server by GetDBEditLot, or
 * removed by DelNode; every cell write goes through set, which emits dataChanged. Edits start
 * follow-ups: RequestFieldList leaves a list answer in m_saArray as alternating text and code,
 * which LoadCombo, ChooseFromList and AutoFillSingleChoice read; recalculate derives amounts;
 * setNodeValues copies a lot's values into its sub-rows. Collapse replaces a lot's values with
 * totals over its sub-rows, and Expand restores them.
 */
#include "editor/BidRowModel.h"

#include "editor/EditorHost.h"
#include "editor/GetScale.h"
#include "editor/RowCounter.h"
#include "editor/sumAndRound.h"
#include "platform/ClientDataSet.h"
#include "platform/Errors.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBox.h"
#include "remote/data_Unit.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace tramelo {

namespace {

const QString kGoodsGroupError = QStringLiteral("Ошибка при выборе товарной группы!");
const QString kNotATemplate =
    QStringLiteral("Выбранный Вами лот не может использоваться как шаблон. Попробуйте выбрать другой лот.");

// A message box with an empty caption and an OK button.
void message(const QString &text)
{
    MessageBoxRequest r;
    r.text = text;
    showMessageBox(r);
}

// Null values, invalid values and empty strings count as empty; any other value does not,
// including 0 and false.
bool isEmptyValue(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return true;
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty();
    return false;
}

// Reads a number from a grid text: no-break spaces dropped, decimal comma;
// unreadable text counts as 0.
double textNumber(const QString &text)
{
    bool ok = false;
    const double v = strToFloat(text, &ok);
    return ok ? v : 0.0;
}

// Two empty values are equal whatever their types, so a null matches an empty string. An empty
// value never equals a non-empty one. Otherwise QVariant equality decides.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (isEmptyValue(a) || isEmptyValue(b))
        return isEmptyValue(a) == isEmptyValue(b);
    return a == b;
}

} // namespace

// One grid row. A lot has no parent, and a sub-row's parent is its lot. Sub-rows are only ever
// appended to a lot, so the tree has two levels. values holds one entry per template column, and
// buf keeps a collapsed lot's state from before the collapse.
struct TBidRowModel::Node {
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    QVector<QVariant> values;
    bool collapsed = false;
    std::unique_ptr<TBufRow> buf;
};

TBidRowModel::TBidRowModel(TEditorHost &host, Tdata_Mod *dm, PaymentTermsLink *terms, QObject *parent)
    : QAbstractItemModel(parent), m_host(host), m_dm(dm), m_terms(terms)
{
}

TBidRowModel::~TBidRowModel() = default;

// ---------------------------------------------------------------- building

void TBidRowModel::Create(int bidType, int typeMarket)
{
    if (!m_dm)
        throw Error(QStringLiteral("Редактор заявок не связан с сервером"));
    bid_type = bidType;
    type_market = typeMarket;
    QVariant analog;
    // The name field of the dictionary answer's first record becomes the analogue mode. With no
    // records it stays null, and the analogue column then keeps the visibility the template gives
    // it.
    m_dm->GetNsiSimple(QStringLiteral("93"), QString::number(bidType), QString(), QString::number(typeMarket));
    ClientDataSet &nsi = m_dm->cdsGetNsiSimple;
    if (nsi.recordCount() > 0) {
        nsi.first();
        if (const auto f = nsi.findField(u"name"))
            analog = f->value();
    }
    m_dm->GetBidTemplateParams(bidType, typeMarket);
    const BidTemplate tpl = BidTemplate::fromDataSet(m_dm->cdsUniTemplate);
    m_dm->cdsUniTemplate.first();
    ApplyTemplate(tpl, analog);
}

void TBidRowModel::ApplyTemplate(const BidTemplate &tpl, const QVariant &analogMode)
{
    // Drops every row, the focus, the cached lists and any pending precision lookup before taking
    // the new template, since all of them are tied to the old template's columns.
    beginResetModel();
    m_roots.clear();
    m_focused = nullptr;
    m_focusedColumn = 0;
    m_listItems.clear();
    m_saArray.clear();
    m_tpl = tpl;
    vAnalog = analogMode;
    m_visible.assign(size_t(m_tpl.count()), true);
    for (int c = 0; c < m_tpl.count(); ++c) {
        const EditorColumn &col = m_tpl[c];
        // The analogue column shows only when an analogue mode was found and the session type is
        // 4. SORT is always hidden.
        bool visible = col.visible;
        if (col.is(u"IS_TRADE_ANALOGUES") && !vAnalog.isNull())
            visible = CurrentSessionType().toInt() == 4;
        if (col.is(u"SORT"))
            visible = false;
        m_visible[size_t(c)] = visible;
    }
    // -1 in both fields means no interrupted precision lookup is waiting for setFocusedColumn to
    // finish it.
    iRecordIndx = -1;
    iColumnIndx = -1;
    endResetModel();
    // The host's bid count follows the new lot count, which is zero here.
    updateBidCount();
}

bool TBidRowModel::columnVisible(int c) const
{
    // Columns outside the template count as hidden.
    return c >= 0 && size_t(c) < m_visible.size() && m_visible[size_t(c)];
}

void TBidRowModel::setColumnVisible(int c, bool visible)
{
    if (c < 0 || size_t(c) >= m_visible.size() || m_visible[size_t(c)] == visible)
        return;
    m_visible[size_t(c)] = visible;
    // Only a real change emits, so repeated calls cause no header refresh.
    emit headerDataChanged(Qt::Horizontal, c, c);
}

QList<int> TBidRowModel::visibleColumns() const
{
    QList<int> out;
    for (int c = 0; c < m_tpl.count(); ++c) {
        // Relies on m_visible having one entry per template column, as ApplyTemplate sets it up.
        if (m_visible[size_t(c)])
            out.append(c);
    }
    return out;
}

void TBidRowModel::setFieldAnalog()
{
    // Does nothing while no column is visible, for example before any template is applied.
    if (visibleColumns().isEmpty())
        return;
    const int c = m_tpl.column(u"IS_TRADE_ANALOGUES");
    if (c < 0)
        return;
    // Outside session type 4 the column is hidden. Inside it, the column is shown only when an
    // analogue mode exists and is otherwise left as it is.
    if (CurrentSessionType().toInt() != 4)
        setColumnVisible(c, false);
    else if (!vAnalog.isNull())
        setColumnVisible(c, true);
}

// ---------------------------------------------------------------- rows

TBidRowModel::Node *TBidRowModel::node(const QModelIndex &i) const
{
    // Indexes from other models give null, so callers may pass any index without risking a foreign
    // pointer.
    if (!i.isValid() || i.model() != this)
        return nullptr;
    return static_cast<Node *>(i.internalPointer());
}

int TBidRowModel::rowOf(const Node *n) const
{
    // Linear search among the node's siblings; -1 if the node is not among them.
    const auto &siblings = n->parent ? n->parent->children : m_roots;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == n)
            return int(i);
    }
    return -1;
}

QModelIndex TBidRowModel::indexOf(const Node *n, int column) const
{
    if (!n)
        return {};
    return createIndex(rowOf(n), column, const_cast<Node *>(n));
}

QModelIndex TBidRowModel::lot(int i) const
{
    return i >= 0 && size_t(i) < m_roots.size() ? indexOf(m_roots[size_t(i)].get()) : QModelIndex();
}

int TBidRowModel::subRowCount(const QModelIndex &lot) const
{
    const Node *n = node(lot);
    return n ? int(n->children.size()) : 0;
}

QModelIndex TBidRowModel::subRow(const QModelIndex &lot, int i) const
{
    const Node *n = node(lot);
    if (!n || i < 0 || size_t(i) >= n->children.size())
        return {};
    return indexOf(n->children[size_t(i)].get());
}

bool TBidRowModel::isSubRow(const QModelIndex &row) const
{
    const Node *n = node(row);
    return n && n->parent;
}

bool TBidRowModel::hasSubRows(const QModelIndex &row) const
{
    const Node *n = node(row);
    return n && !n->children.empty();
}

QModelIndex TBidRowModel::topLevelOf(const QModelIndex &row) const
{
    const Node *n = node(row);
    if (!n)
        return {};
    // A sub-row maps to its lot, and a lot maps to itself.
    return indexOf(n->parent ? n->parent : n);
}

// Numbers rows in display order, each lot followed by its sub-rows. For example, with lot A having
// two sub-rows and then lot B, A is 0, its sub-rows are 1 and 2, and B is 3. rowAtAbsoluteIndex is
// the inverse.
int TBidRowModel::absoluteIndex(const QModelIndex &row) const
{
    const Node *target = node(row);
    if (!target)
        return -1;
    int i = 0;
    for (const auto &r : m_roots) {
        if (r.get() == target)
            return i;
        ++i;
        for (const auto &ch : r->children) {
            if (ch.get() == target)
                return i;
            ++i;
        }
    }
    return -1;
}

QModelIndex TBidRowModel::rowAtAbsoluteIndex(int target) const
{
    int i = 0;
    for (const auto &r : m_roots) {
        if (i++ == target)
            return indexOf(r.get());
        for (const auto &ch : r->children) {
            if (i++ == target)
                return indexOf(ch.get());
        }
    }
    return {};
}

QVariant TBidRowModel::val(const Node *n, int c) const
{
    // A null node or a column outside the row reads as an invalid QVariant, which isEmptyValue
    // treats as empty.
    return n && c >= 0 && c < n->values.size() ? n->values[c] : QVariant();
}

void TBidRowModel::set(Node *n, int c, const QVariant &v)
{
    // Ignores a null node and a negative or too-large column, so callers may pass an m_tpl.column
    // lookup without checking whether the column exists.
    if (!n || c < 0 || c >= n->values.size())
        return;
    n->values[c] = v;
    const QModelIndex i = indexOf(n, c);
    // Each write notifies views about that one cell.
    emit dataChanged(i, i);
}

bool TBidRowModel::empty(const Node *n, int c) const
{
    return isEmptyValue(val(n, c));
}

QVariant TBidRowModel::value(const QModelIndex &row, int column) const
{
    return val(node(row), column);
}

QVariant TBidRowModel::value(const QModelIndex &row, QStringView name) const
{
    return val(node(row), m_tpl.column(name));
}

void TBidRowModel::setValue(const QModelIndex &row, int column, const QVariant &v)
{
    set(node(row), column, v);
}

void TBidRowModel::setValue(const QModelIndex &row, QStringView name, const QVariant &v)
{
    set(node(row), m_tpl.column(name), v);
}

QVector<QVariant> TBidRowModel::rowValues(const QModelIndex &row) const
{
    const Node *n = node(row);
    return n ? n->values : QVector<QVariant>();
}

QVariant TBidRowModel::precisionValue(const Node *n) const
{
    return val(n, m_tpl.column(u"PRECISION"));
}

// The row's number of decimals; 2 when its PRECISION is empty or unreadable.
// Kept within what a double holds, so that no server's answer turns the
// amounts into NaN.
int TBidRowModel::precisionOf(const Node *n) const
{
    const auto p = amountValue(precisionValue(n));
    if (!p || !std::isfinite(*p))
        return 2;
    // The value is rounded, then clamped to 0..15 decimals. For example, 3.6 gives 4, -1 gives 0,
    // and 40 gives 15.
    return int(std::clamp(std::lround(*p), 0L, 15L));
}

QString TBidRowModel::displayText(const QModelIndex &row, int c) const
{
    const Node *n = node(row);
    if (!n || c < 0 || c >= m_tpl.count())
        return {};
    const EditorColumn &col = m_tpl[c];
    const QVariant v = val(n, c);
    switch (col.kind()) {
    case EditorKind::Money2: {
        // The VAT amount shows a dash while STAT_CODE_16 is empty; recalculate uses that field as
        // the rate.
        if (col.is(u"SUM_NDS") && variantToText(val(n, m_tpl.column(u"STAT_CODE_16"))).isEmpty())
            return QStringLiteral("-");
        // An empty precision shows two decimals, as everywhere else in the row.
        QVariant p = precisionValue(n);
        if (isEmptyValue(p))
            p = 2;
        return ApplyPrecisionText(FormatAmountText(v, col.name), p);
    }
    case EditorKind::Money4:
        // Up to four decimals, none for a whole amount.
        return FormatAmountText(v, QStringLiteral("LOT_VALUE"));
    case EditorKind::Date:
        // Dates show as dd.MM.yyyy. Text the server sent that was not parsed as a date shows as it
        // is.
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
        return variantToText(v);
    default:
        return variantToText(v);
    }
}

bool TBidRowModel::lotOnServer(const QModelIndex &row) const
{
    const Node *n = node(row);
    // True only for a lot whose num_lot is filled; a sub-row always gives false.
    return n && !n->parent && !empty(n, m_tpl.column(u"num_lot"));
}

QString TBidRowModel::indicatorText(const QModelIndex &row) const
{
    const Node *n = node(row);
    // Counts from 1 among siblings, so sub-row numbering restarts under each lot.
    return n ? QString::number(rowOf(n) + 1) : QString();
}

void TBidRowModel::updateBidCount()
{
    m_host.setBidCount(lotCount());
}

// ---------------------------------------------------------------- focus

QModelIndex TBidRowModel::focusedRow() const
{
    return indexOf(m_focused);
}

void TBidRowModel::setFocusedRow(const QModelIndex &row)
{
    Node *n = node(row);
    if (n == m_focused)
        return;
    m_focused = n;
    // A newly focused lot moves the payment-terms link to the content with the lot's id_good, when
    // that reads as an integer. A sub-row leaves the link where it is.
    if (n && !n->parent && m_terms) {
        bool ok = false;
        const int id = variantToText(val(n, m_tpl.column(u"id_good"))).toInt(&ok);
        if (ok)
            m_terms->locateContent(id);
    }
    emit focusedRowChanged(indexOf(n));
}

void TBidRowModel::setFocusedColumn(int c)
{
    m_focusedColumn = c;
    if (iRecordIndx == -1)
        return;
    // A precision lookup that an error interrupted is completed here.
    const int rowIndex = iRecordIndx;
    const int column = iColumnIndx;
    // Cleared before the retry, so the retry runs only once.
    iRecordIndx = -1;
    iColumnIndx = -1;
    RequestFieldList(column);
    if (!m_saArray.isEmpty()) {
        // The row is found again by the absolute index ChooseFromList stored, because the focus
        // may have moved since. The column and the one after it both get the first answer.
        Node *target = node(rowAtAbsoluteIndex(rowIndex));
        set(target, column, m_saArray[0]);
        set(target, column + 1, m_saArray[0]);
    }
}

// ---------------------------------------------------------------- commands

int TBidRowModel::addNodeCount()
{
    return RowCounter::addNodeCount();
}

QModelIndex TBidRowModel::AddRow()
{
    // Nothing is added until a goods group is chosen and a template is applied. A focused sub-row
    // gets a sibling under its lot. With no focus or a lot focused, a new lot is appended.
    if (m_host.goodsGroupText().isEmpty() || m_tpl.isEmpty())
        return {};
    if (!m_focused || !m_focused->parent)
        return AddLot();
    const QModelIndex added = AddSubRow(indexOf(m_focused->parent));
    return added;
}

TBidRowModel::Node *TBidRowModel::appendLot()
{
    const int pos = lotCount();
    // beginInsertRows and endInsertRows surround the push so that views see the new row. Its
    // values start as one invalid QVariant per column.
    beginInsertRows({}, pos, pos);
    auto n = std::make_unique<Node>();
    n->values.resize(m_tpl.count());
    Node *raw = n.get();
    m_roots.push_back(std::move(n));
    endInsertRows();
    return raw;
}

QModelIndex TBidRowModel::AddLot()
{
    Node *raw = appendLot();
    setFocusedRow(indexOf(raw));
    // Each new lot gets a fresh id from RowCounter in id_good, and the payment-terms link gets a
    // record under the same id.
    const int id = addNodeCount();
    set(raw, m_tpl.column(u"id_good"), id);
    if (m_terms)
        m_terms->addRecord(id);
    updateBidCount();
    return indexOf(raw);
}

TBidRowModel::Node *TBidRowModel::appendSubRow(Node *lot)
{
    if (lot->collapsed)
        Expand(indexOf(lot)); // a new position is never hidden under stale totals
    const int pos = int(lot->children.size());
    beginInsertRows(indexOf(lot), pos, pos);
    auto n = std::make_unique<Node>();
    n->parent = lot;
    n->values.resize(m_tpl.count());
    Node *raw = n.get();
    lot->children.push_back(std::move(n));
    endInsertRows();
    return raw;
}

QModelIndex TBidRowModel::AddSubRow(const QModelIndex &lotIndex)
{
    Node *lot = node(lotIndex);
    if (!lot)
        return {};
    // A sub-row's index is lifted to its lot, so sub-rows are always siblings of each other.
    if (lot->parent)
        lot = lot->parent;
    Node *sub = appendSubRow(lot);
    // The new sub-row receives the lot's copyable values at once. Focus then goes to the sub-row,
    // replacing the lot that setNodeValues focused.
    setNodeValues(lot);
    setFocusedRow(indexOf(sub));
    return indexOf(sub);
}

void TBidRowModel::SetNodeValues(const QModelIndex &lot)
{
    if (Node *n = node(lot))
        setNodeValues(n);
}

void TBidRowModel::setNodeValues(Node *lot)
{
    // Copies every column whose DoNotCopy is 0 from the lot into each sub-row. A value that
    // changes also clears the sub-row's dependent fields, and each sub-row's amounts are then
    // recalculated. The method ends with the lot focused.
    for (const auto &sub : lot->children) {
        for (int c = 0; c < m_tpl.count(); ++c) {
            if (m_tpl[c].rec.DoNotCopy() != 0)
                continue;
            if (!sameValue(val(sub.get(), c), val(lot, c))) {
                set(sub.get(), c, val(lot, c));
                clearDependentFields(sub.get(), c);
            }
        }
        recalculate(sub.get());
    }
    setFocusedRow(indexOf(lot));
}

void TBidRowModel::DelNode()
{
    // Removes the focused row. A removed lot takes its sub-rows with it.
    Node *n = m_focused;
    if (!n)
        return;
    Node *lot = n->parent;
    if (lot) {
        if (lot->collapsed)
            Expand(indexOf(lot)); // the remaining rows' own values, not stale totals
        // The lot's BASE_GOOD is cleared when its last sub-row goes.
        if (lot->children.size() == 1)
            set(lot, m_tpl.column(u"BASE_GOOD"), QVariant());
    } else if (m_terms) {
        // A removed lot also loses its payment-terms record, found by id_good.
        bool ok = false;
        const int id = variantToText(val(n, m_tpl.column(u"id_good"))).toInt(&ok);
        if (ok)
            m_terms->delRecord(id);
    }
    auto &siblings = lot ? lot->children : m_roots;
    const int pos = rowOf(n);
    // Focus moves to the next sibling, or else to the previous one, or else to the lot the row
    // belonged to; that is null when the last lot goes.
    Node *next = nullptr;
    if (size_t(pos + 1) < siblings.size())
        next = siblings[size_t(pos + 1)].get();
    else if (pos > 0)
        next = siblings[size_t(pos - 1)].get();
    else
        next = lot;
    // Focus is cleared before the removal so that no pointer to the erased node remains, and so
    // that setFocusedRow afterwards treats the new row as a change.
    m_focused = nullptr;
    beginRemoveRows(indexOf(lot), pos, pos);
    siblings.erase(siblings.begin() + pos);
    endRemoveRows();
    setFocusedRow(indexOf(next));
    updateBidCount();
}

void TBidRowModel::ClearNumLot()
{
    const int c = m_tpl.column(u"num_lot");
    if (c < 0)
        return;
    // Afterwards lotOnServer reports false for every lot.
    for (const auto &r : m_roots) {
        set(r.get(), c, QVariant());
        for (const auto &ch : r->children)
            set(ch.get(), c, QVariant());
    }
}

bool TBidRowModel::GetDBEditLot(const QString &sIdGood, const QString &sAddGood, const QString &sIsMyLot,
                                const QString &sFromOff)
{
    if (!m_dm)
        throw Error(QStringLiteral("Редактор заявок не связан с сервером"));
    ClientDataSet &ds = m_dm->cdsGetDBEditLot;
    // The data set is reopened with fresh parameters: four strings in, a cursor and a return
    // string out.
    ds.close();
    Params &p = ds.params();
    p.clear();
    p.createParam(FieldType::String, QStringLiteral("VSIDGOOD"), ParamType::Input).setValue(sIdGood);
    p.createParam(FieldType::String, QStringLiteral("VSADDGOOD"), ParamType::Input).setValue(sAddGood);
    p.createParam(FieldType::String, QStringLiteral("VSISMYLOT"), ParamType::Input).setValue(sIsMyLot);
    p.createParam(FieldType::String, QStringLiteral("VSFROMOFF"), ParamType::Input).setValue(sFromOff);
    p.createParam(FieldType::Cursor, QStringLiteral("vpCursor"), ParamType::Output);
    p.createParam(FieldType::String, QStringLiteral("vsRetStr"), ParamType::Output).setValue(QString());
    ds.open();

    const int F = m_tpl.count();
    const int R = ds.recordCount();
    // The answer has one record per field, and (F - 6) / 2 records are taken to make up one row.
    // For example, F = 26 gives 10 per group.
    const int perGroup = (F - 6) / 2;
    if (F == 0 || R == 0 || perGroup <= 0) {
        // Nothing to divide the answer by: load nothing and say why.
        const Param *ret = ds.params().findParam(u"vsRetStr");
        const QString text = ret ? ret->asString().trimmed() : QString();
        // The server's return text is shown only when the template has columns but no records came
        // back. Every other case gets the not-a-template message.
        message(F > 0 && R == 0 && !text.isEmpty() ? text : kNotATemplate);
        return false;
    }
    // rows and perRow are both at least 1, so the modulo below never divides by zero. For example,
    // R = 30 with 10 per group gives 3 rows of 10 records. R = 35 gives rows 3 and perRow 11, so
    // groups start at records 0, 11, 22 and 33.
    const int rows = std::max(1, R / perGroup);
    const int perRow = std::max(1, R / rows);

    Node *lot = nullptr;
    Node *current = nullptr;
    // Runs when a group is complete. The group's amounts are recalculated, and only the lot, the
    // first group, gets a fresh id_good and its payment terms loaded from the source lot's id into
    // that new id.
    const auto finishGroup = [&](Node *n) {
        recalculate(n);
        if (n == lot) {
            const int id = addNodeCount();
            set(lot, m_tpl.column(u"id_good"), id);
            if (m_terms)
                m_terms->LoadTermsOfLot(sIdGood.trimmed().toInt(), id, !sFromOff.isEmpty());
        }
    };
    int i = 0;
    for (ds.first(); !ds.eof(); ds.next(), ++i) {
        // Every perRow records start a new row: the first row becomes the lot and the later ones
        // become its sub-rows.
        if (i % perRow == 0) {
            if (current)
                finishGroup(current);
            if (!lot) {
                lot = appendLot();
                current = lot;
            } else {
                current = appendSubRow(lot);
            }
        }
        const auto fn = ds.findField(u"field_number");
        // field_number is 1-based. A record naming no template column is skipped after the row
        // switch above, so it still counts toward its group.
        const int c = fn ? fn->asInteger() - 1 : -1;
        if (c < 0 || c >= F)
            continue;
        const auto data = ds.findField(u"field_data");
        const auto code = ds.findField(u"code_nsi");
        const QVariant raw = data ? data->value() : QVariant();
        QVariant v = raw;
        const EditorColumn &col = m_tpl[c];
        if (!isEmptyValue(raw)) {
            const QString text = raw.toString();
            if (col.isMoney()) {
                bool ok = false;
                // Money arrives with a decimal point and is read with a decimal comma. Text that
                // still cannot be read is kept as text.
                const double d = strToFloat(QString(text).replace(QLatin1Char('.'), QLatin1Char(',')), &ok);
                v = ok ? QVariant(d) : QVariant(text);
            } else if (col.isDate()) {
                // A date that does not parse as dd.MM.yyyy keeps the raw text.
                const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
                if (d.isValid())
                    v = d;
            }
            // A check box keeps the server's own text ("1", "True", ...): it
            // shows checked or not by it and goes back exactly so unless the
            // trader ticks it again.
        }
        set(current, c, v);
        // The following column gets the record's code_nsi.
        if (c + 1 < F)
            set(current, c + 1, code ? code->value() : QVariant());
    }
    if (current)
        finishGroup(current);
    setFocusedRow(indexOf(lot));
    updateBidCount();
    return true;
}

// ---------------------------------------------------------------- lists

bool TBidRowModel::RequestFieldList(int k)
{
    // Leaves the list of choices for column k of the focused row in m_saArray, as alternating text
    // and code. It returns false only for a column outside the template or for column 0 without a
    // goods group. A true result means m_saArray was replaced, possibly by an empty list.
    if (k < 0 || k >= m_tpl.count())
        return false;
    Node *row = m_focused;
    QString sParam;
    int startId = 0;
    // Column 0 sends the fixed parameter "71" with the goods group code as the start id. Every
    // other column sends its DictNumber.
    if (k == 0) {
        const int group = m_host.goodsGroupCode();
        if (group == -1) {
            message(kGoodsGroupError);
            return false;
        }
        sParam = QStringLiteral("71");
        startId = group;
    } else {
        sParam = QString::number(m_tpl[k].rec.DictNumber());
        const int dep = m_tpl.dependencyColumn(k);
        // When the column's dependency is filled, the start id comes from column 1 of the row.
        // With column 1 empty, the list is simply empty and no request is made.
        if (dep >= 0 && !empty(row, dep)) {
            if (empty(row, 1)) {
                m_saArray.clear();
                return true;
            }
            startId = variantToText(val(row, 1)).trimmed().toInt();
        }
    }
    // The request needs either a data module or listAnswer, and throws without both.
    if (!m_dm && !listAnswer)
        throw Error(QStringLiteral("Редактор заявок не связан с сервером"));
    // Without a focused row, an all-empty row is packed.
    QVector<QVariant> values = row ? row->values : QVector<QVariant>(m_tpl.count());
    wstr_arr = QStringList();
    int at = 0;
    tramelo::PackRow(m_tpl, values, packContext(), wstr_arr, at);
    // The packer may change values. Any value it changed, by value or by type, is written back to
    // the row so that the row matches what was sent.
    if (row) {
        for (int c = 0; c < m_tpl.count(); ++c) {
            if (!sameValue(row->values[c], values[c]) || row->values[c].typeId() != values[c].typeId())
                set(row, c, values[c]);
        }
    }
    // The market type is read again from the host on every request.
    type_market = m_host.marketType();
    QString sRezult;
    // When listAnswer is set, it answers in place of the data module's loader.
    QStringList answer = listAnswer ? listAnswer(bid_type, k, type_market, startId, sParam, wstr_arr)
                                    : m_dm->GetIvosk_Loader().GetNsiData2(bid_type, k, type_market, startId, sParam,
                                                                          int(wstr_arr.size()), wstr_arr, sRezult);
    m_saArray = std::move(answer);
    return true;
}

QStringList TBidRowModel::LoadCombo(int c)
{
    // listRequestStarted and listRequestFinished always come in pairs, even when the request
    // throws.
    emit listRequestStarted();
    bool replaced = false;
    try {
        replaced = RequestFieldList(c);
    } catch (...) {
        emit listRequestFinished();
        throw;
    }
    emit listRequestFinished();
    // Without a new answer, the items cached for this column last time are returned.
    if (!replaced)
        return m_listItems.value(c);
    QStringList items;
    items.reserve(m_saArray.size() / 2);
    // Only the texts, the even entries, become items: an answer a1, c1, a2, c2 gives the items a1,
    // a2. They are cached per column for ChooseText.
    for (qsizetype i = 0; i < m_saArray.size(); i += 2)
        items.append(m_saArray[i]);
    m_listItems.insert(c, items);
    return items;
}

void TBidRowModel::ListTextChanged(int c, const QString &text)
{
    if (!text.isEmpty())
        ClearDependentFields(c);
}

void TBidRowModel::ChooseFromList(int c, int i)
{
    Node *row = m_focused;
    if (!row || c < 0 || c >= m_tpl.count())
        return;
    const EditorColumn &col = m_tpl[c];
    // Item i is usable only if both its text (2i) and its code (2i + 1) are present. For example,
    // i = 1 needs at least four entries.
    const bool chosen = i >= 0 && 2 * qsizetype(i) + 1 < m_saArray.size();
    const QString text = chosen ? m_saArray[2 * i] : QString();
    if (chosen && variantToText(val(row, c)) != text) {
        // The text changed: what hung on the old choice goes.
        set(row, c, text);
        ListTextChanged(c, text);
    }
    if (chosen && !empty(row, c)) {
        set(row, c + 1, m_saArray[2 * i + 1]);
        // When the column after the code carries a precision, or this is the currency column, the
        // next pair of columns (c + 2, c + 3) is filled from a further lookup. It gets "2" when
        // that lookup returns nothing.
        const bool lookup = c + 1 < m_tpl.count()
            && (!m_tpl[c + 1].rec.GetPrecision().isEmpty() || col.is(u"VAL_NAME_ENG"));
        if (lookup && c + 2 < m_tpl.count()) {
            // The row and column are recorded first so that, if the lookup throws,
            // setFocusedColumn can finish it later.
            iRecordIndx = absoluteIndex(indexOf(row));
            iColumnIndx = c + 2;
            RequestFieldList(c + 2);
            const QString p = m_saArray.isEmpty() ? QStringLiteral("2") : m_saArray[0];
            set(row, c + 2, p);
            set(row, c + 3, p);
            iRecordIndx = -1;
            iColumnIndx = -1;
        }
    }
    if (col.is(u"ACT"))
        recalculate(row);
    if (col.is(u"ID_NAPRAV") && !vAnalog.isNull() && CurrentSessionType().toInt() == 4)
        setAnalogues(chosen ? text : variantToText(val(row, c)), row);
    // NAME_GOOD reloads the lists of every visible column from the second on. WOOD and SIZE_GOOD
    // refresh fixed positions among the visible columns.
    if (col.is(u"NAME_GOOD"))
        RefreshDependentLists(1, int(visibleColumns().size()) - 1);
    if (col.is(u"WOOD"))
        RefreshDependentLists(3, 3);
    if (col.is(u"SIZE_GOOD"))
        RefreshDependentLists(6, 7);
}

int TBidRowModel::chosenListItem(const QModelIndex &rowIndex, int c) const
{
    const Node *row = node(rowIndex);
    if (!row || c < 0 || c >= m_tpl.count() || empty(row, c))
        return -1;
    const QString text = variantToText(val(row, c));
    const QString code = variantToText(val(row, c + 1));
    int first = -1;
    // A text and code that both match wins. Failing that, the first entry with the same text is
    // used. For example, with pairs A/1 and A/2, a cell A/2 gives 1 and a cell A/9 gives 0.
    for (qsizetype i = 0; i + 1 < m_saArray.size(); i += 2) {
        if (m_saArray[i] != text)
            continue;
        if (m_saArray[i + 1] == code)
            return int(i / 2);
        if (first < 0)
            first = int(i / 2);
    }
    return first;
}

bool TBidRowModel::ChooseText(int c, const QString &text)
{
    const QStringList items = m_listItems.value(c);
    const int i = int(items.indexOf(text));
    // The typed text is accepted only if m_saArray still holds it at the same item position, that
    // is, if the cached items and the last answer agree.
    if (i < 0 || 2 * qsizetype(i) + 1 >= m_saArray.size() || m_saArray[2 * i] != text)
        return false;
    ChooseFromList(c, i);
    Edited(c);
    return true;
}

void TBidRowModel::RefreshDependentLists(int from, int to)
{
    Node *row = m_focused;
    if (!row)
        return;
    const QList<int> visible = visibleColumns();
    // from and to are positions among the visible columns, clamped to that list. For example, (6,
    // 7) covers the seventh and eighth visible columns.
    for (int v = std::max(from, 0); v <= to && v < visible.size(); ++v) {
        const int c = visible[v];
        const int dep = m_tpl.dependencyColumn(c);
        // Only list columns whose dependency is filled are reloaded, and a list with a single
        // answer fills itself in.
        if (dep >= 0 && !empty(row, dep) && m_tpl[c].isList()) {
            LoadCombo(c);
            AutoFillSingleChoice(c);
        }
    }
    // Then every PRECISION column's list is requested again, and filled if the answer is unique.
    for (int c = 1; c < m_tpl.count(); ++c) {
        if (m_tpl[c].is(u"PRECISION")) {
            RequestFieldList(c);
            AutoFillSingleChoice(c);
        }
    }
}

void TBidRowModel::AutoFillSingleChoice(int c)
{
    // Fills the cell only when the answer holds exactly one item, that is, one or two entries. A
    // lone text gets an empty code.
    if (m_saArray.isEmpty() || m_saArray.size() > 2)
        return;
    fill(m_focused, c, m_saArray[0], m_saArray.value(1));
}

void TBidRowModel::fill(Node *n, int c, const QString &text, const QVariant &code)
{
    set(n, c, text);
    set(n, c + 1, code);
}

bool TBidRowModel::ClearDependentFields(int c)
{
    return m_focused ? clearDependentFields(m_focused, c) : false;
}

bool TBidRowModel::clearDependentFields(Node *n, int c)
{
    bool r = false;
    // Column j depends on c when its FieldDeps equals c + 2; 0 means it depends on nothing. Each
    // such column is visited recursively for its own dependants.
    for (int j = c + 2; j < m_tpl.count(); ++j) {
        const int deps = m_tpl[j].rec.FieldDeps();
        if (deps == 0)
            continue;
        if (deps != c + 2) {
            r = false;
        } else if (!clearDependentFields(n, j)) {
            clearFieldValue(n, j);
            r = true;
        }
    }
    return r;
}

void TBidRowModel::ClearFieldValue(int j)
{
    if (m_focused)
        clearFieldValue(m_focused, j);
}

void TBidRowModel::clearFieldValue(Node *n, int j)
{
    // A lot's field is always cleared. A sub-row's field is cleared only for a column with a
    // positive DoNotCopy, because the other columns are copied from the lot.
    if (!n->parent || m_tpl[j].rec.DoNotCopy() > 0)
        set(n, j, QVariant());
}

// ---------------------------------------------------------------- editing

bool TBidRowModel::CanEdit(const QModelIndex &rowIndex, int c) const
{
    const Node *row = node(rowIndex);
    if (!row || c < 0 || c >= m_tpl.count())
        return false;
    const EditorColumn &col = m_tpl[c];
    // A collapsed lot with sub-rows shows totals and cannot be edited.
    if (!row->children.empty() && row->collapsed)
        return false;
    // A field whose field_deps names no field waits for nothing.
    const int dep = m_tpl.dependencyColumn(c);
    // A field waits until its dependency is filled. Column 0 and USL_OPL are exempt.
    if (dep >= 0 && empty(row, dep) && c != 0 && !col.is(u"USL_OPL"))
        return false;
    // The analogues flag is locked while the direction reads "продажа".
    if (col.is(u"IS_TRADE_ANALOGUES")
        && variantToText(val(row, m_tpl.column(u"ID_NAPRAV"))) == QStringLiteral("продажа"))
        return false;
    // A lot that already has sub-rows cannot toggle its check boxes.
    if (col.isCheckBox() && !row->children.empty())
        return false;
    // A sub-row edits only columns with a non-zero DoNotCopy; the rest come from its lot.
    if (row->parent && col.rec.DoNotCopy() == 0)
        return false;
    return true;
}

bool TBidRowModel::isReadOnlyColumn(int c) const
{
    if (c < 0 || c >= m_tpl.count())
        return true;
    const EditorColumn &col = m_tpl[c];
    if (col.kind() == EditorKind::Label)
        return true;
    // Label columns are always read-only. List columns stay editable even when marked readonly.
    return !col.isList() && col.readonly != 0;
}

QString TBidRowModel::setPureOkrb(const QString &sOkrb)
{
    const qsizetype dash = sOkrb.indexOf(QLatin1Char('-'));
    // Keeps the trimmed part before the first dash: "123 - name" gives "123". Text without a dash
    // gives an empty string.
    return dash < 0 ? QString() : sOkrb.left(dash).trimmed();
}

void TBidRowModel::Edited(int c)
{
    Node *row = m_focused;
    if (!row || c < 0 || c >= m_tpl.count())
        return;
    const EditorColumn &col = m_tpl[c];
    // ID_OKRB keeps only its code part. NAME_GOOD starts the automatic lookup. A lot with sub-rows
    // passes its values on to them.
    if (col.is(u"ID_OKRB") && !empty(row, c))
        set(row, c, setPureOkrb(variantToText(val(row, c))));
    if (col.is(u"NAME_GOOD") && !empty(row, c))
        setAutomatic();
    if (!row->children.empty())
        setNodeValues(row);
}

void TBidRowModel::setAutomatic()
{
    const int c = m_tpl.column(u"id_okrb");
    if (c < 0 || !m_focused)
        return;
    RequestFieldList(c);
    // Only a unique answer, one text and code pair, is applied: the code part of its text goes to
    // id_okrb and its code to STAT_CODE_53.
    if (m_saArray.size() == 2) {
        set(m_focused, c, setPureOkrb(m_saArray[0]));
        set(m_focused, m_tpl.column(u"STAT_CODE_53"), m_saArray[1]);
    }
}

// ---------------------------------------------------------------- money

QVariant TBidRowModel::CurrencyEditValidate(const QModelIndex &rowIndex, int c, const QVariant &typed) const
{
    const Node *row = node(rowIndex);
    if (!row || c < 0 || c >= m_tpl.count() || m_tpl[c].rec.GetPrecision() != QLatin1String("2")
        || variantToText(typed).isEmpty())
        return typed;
    // Only columns whose precision is "2" are rounded, and empty input passes through unchanged.
    // START_PRICE uses the lot's precision (a sub-row uses its lot's), and other columns use 2
    // decimals. Unreadable input is returned as typed.
    int p = 2;
    if (m_tpl[c].is(u"START_PRICE"))
        p = precisionOf(row->parent ? row->parent : row);
    const auto v = amountValue(typed);
    if (!v)
        return typed;
    return RoundToPrecision(p, *v);
}

void TBidRowModel::CurrencyValChanged(const QModelIndex &rowIndex, int c)
{
    Node *row = node(rowIndex);
    if (!row || c < 0 || c >= m_tpl.count())
        return;
    // BYR amounts are whole; cut before the amounts are worked out from them.
    if (variantToText(val(row, m_tpl.column(u"val_name_eng"))) == QLatin1String("BYR") && c + 1 < m_tpl.count()
        && !m_tpl[c + 1].rec.GetPrecision().isEmpty()) {
        // trunc cuts towards zero: 12.9 becomes 12 and -12.9 becomes -12.
        if (const auto v = amountValue(val(row, c)))
            set(row, c, std::trunc(*v));
    }
    const EditorColumn &col = m_tpl[c];
    // Only price, quantity and currency changes lead to a recalculation.
    if (col.is(u"START_PRICE") || col.is(u"LOT_VALUE") || col.is(u"VAL_NAME_ENG"))
        recalculate(row);
}

void TBidRowModel::SetMoney(const QModelIndex &row, int c, const QVariant &typed)
{
    QVariant v = CurrencyEditValidate(row, c, typed);
    // An empty result is stored as an invalid QVariant, a readable one as a double, and anything
    // else as typed. CurrencyValChanged then applies the BYR cut and the recalculation.
    if (isEmptyValue(v))
        v = QVariant();
    else if (const auto d = amountValue(v))
        v = *d;
    setValue(row, c, v);
    CurrencyValChanged(row, c);
}

TBidRowModel::MoneyFormat TBidRowModel::GetEditingProperties(const QModelIndex &row, int c) const
{
    // Money4 columns edit with four decimals. Non-Money2 columns and LOT_VALUE edit with two. A
    // Money2 column of a row whose precision is exactly 0 edits as whole numbers; every other
    // Money2 column edits with two decimals.
    if (c >= 0 && c < m_tpl.count() && m_tpl[c].kind() == EditorKind::Money4)
        return {4, QStringLiteral(",0.####"), QStringLiteral(",0.0000")};
    if (c < 0 || c >= m_tpl.count() || m_tpl[c].kind() != EditorKind::Money2 || m_tpl[c].is(u"LOT_VALUE"))
        return {2, QStringLiteral(",0.##"), QStringLiteral(",0.00")};
    const auto p = amountValue(precisionValue(node(row)));
    if (p && *p == 0)
        return {0, QStringLiteral("0"), QStringLiteral("0")};
    return {2, QStringLiteral(",0.00;-,0.00"), QStringLiteral(",0.00")};
}

void TBidRowModel::RecalculateAmounts(const QModelIndex &row)
{
    // An invalid index means the focused row.
    recalculate(row.isValid() ? node(row) : m_focused);
}

void TBidRowModel::recalculate(Node *n)
{
    if (!n)
        return;
    // Needs START_PRICE. When the host has a price step percent, price_step is derived from it,
    // except in session type 12. The amount is quantity times price, rounded to the row's
    // precision, and VAT is amount times rate / 100, also rounded. For example, quantity 4, price
    // 12.5 and rate 20 give amount 50, VAT 10 and a total of 60.
    const int p = precisionOf(n);
    const auto price = amountValue(val(n, m_tpl.column(u"START_PRICE")));
    if (!price)
        return;
    const QVariant percent = m_host.priceStepPercent();
    if (!percent.isNull() && CurrentSessionType().toInt() != 12)
        set(n, m_tpl.column(u"price_step"), PriceStepFromPercent(*price, percent, p));
    const auto quantity = amountValue(val(n, m_tpl.column(u"LOT_VALUE")));
    // Without a quantity or a currency, the amounts are left as they were.
    if (!quantity || empty(n, m_tpl.column(u"VAL_NAME_ENG")))
        return;
    // price_without_nds and price_with_nds are stored as text, and SUM_NDS as a number.
    const double amount = RoundToPrecision(p, *quantity * *price);
    const QString amountText = floatToStr(amount);
    set(n, m_tpl.column(u"price_without_nds"), amountText);
    const auto rate = amountValue(val(n, m_tpl.column(u"STAT_CODE_16")));
    // Without a rate, the VAT is cleared and the total equals the amount.
    if (!rate) {
        set(n, m_tpl.column(u"SUM_NDS"), QVariant());
        set(n, m_tpl.column(u"price_with_nds"), amountText);
        return;
    }
    const double vat = RoundToPrecision(p, amount * *rate / 100);
    set(n, m_tpl.column(u"SUM_NDS"), vat);
    set(n, m_tpl.column(u"price_with_nds"), floatToStr(vat + amount));
}

// ---------------------------------------------------------------- rows and sub-rows

void TBidRowModel::CheckBoxChanged(int c, bool checked)
{
    Node *row = m_focused;
    if (!row || c < 0 || c >= m_tpl.count())
        return;
    set(row, c, checked);
    // Unticking a box, or ticking one on a lot that already has sub-rows, only stores the value.
    if (!checked || !row->children.empty())
        return;
    // Ticking a lot's box while it has no sub-rows creates its first sub-row and copies the lot's
    // values into it.
    if (row->parent) {
        set(row, c, false); // a sub-row starts no sub-rows of its own
        return;
    }
    appendSubRow(row);
    setNodeValues(row);
}

// ---------------------------------------------------------------- collapse

bool TBidRowModel::isCollapsed(const QModelIndex &lot) const
{
    const Node *n = node(lot);
    return n && n->collapsed;
}

const TBufRow *TBidRowModel::bufRow(const QModelIndex &lot) const
{
    const Node *n = node(lot);
    return n ? n->buf.get() : nullptr;
}

void TBidRowModel::Collapse(const QModelIndex &lotIndex)
{
    Node *lot = node(lotIndex);
    // Only a lot that has sub-rows and is not yet collapsed can collapse.
    if (!lot || lot->parent || lot->children.empty() || lot->collapsed)
        return;
    const int F = m_tpl.count();
    // The lot's shown texts and exact values are kept in buf so that Expand can restore them.
    auto buf = std::make_unique<TBufRow>();
    for (int c = 0; c < F; ++c)
        buf->aRowData.append(displayText(lotIndex, c));
    buf->values = lot->values;
    lot->buf = std::move(buf);

    for (int i = 0; i < F; ++i) {
        // For each column with a CountWhenCollapsing rule, the lot shows a total over itself and
        // its sub-rows, and the next column keeps the lot's own value. A rule "N*..." weights each
        // row by column N - 1 and rounds the sum to 2 decimals when the column's precision is "2",
        // otherwise to whole numbers. Any other non-empty rule sums plainly.
        const QString count = m_tpl[i].rec.CountWhenCollapsing();
        if (count.isEmpty())
            continue;
        const QString ownText = displayText(lotIndex, i);
        if (ownText.isEmpty())
            continue;
        // Totals are summed from the shown texts, so they follow the display rounding rather than
        // the stored values.
        const double own = textNumber(ownText);
        double total = 0;
        const qsizetype star = count.indexOf(QLatin1Char('*'));
        if (star >= 0) {
            bool ok = false;
            const int N = count.left(star).trimmed().toInt(&ok);
            // An N outside 1..F skips the column.
            if (!ok || N < 1 || N > F)
                continue;
            // For the lot itself, column N's text is tried first and column N - 1's text if that
            // is empty. For example, N = 5 tries column 5 and then column 4, while sub-rows always
            // use column 4.
            QString mText = N < F ? displayText(lotIndex, N) : QString();
            if (mText.isEmpty())
                mText = displayText(lotIndex, N - 1);
            total = own * textNumber(mText);
            for (const auto &sub : lot->children) {
                const QModelIndex s = indexOf(sub.get());
                total += textNumber(displayText(s, i)) * textNumber(displayText(s, N - 1));
            }
            total = RoundToPrecision(m_tpl[i].rec.GetPrecision() == QLatin1String("2") ? 2 : 0, total);
        } else {
            total = own;
            for (const auto &sub : lot->children)
                total += textNumber(displayText(indexOf(sub.get()), i));
        }
        set(lot, i + 1, floatToStr(own));
        set(lot, i, floatToStr(total));
    }
    // Then columns with DoNotCopy 1 are blanked, and columns with DoNotCopy 3 show the goods group
    // text on the collapsed lot.
    for (int c = 0; c < F; ++c) {
        const int rule = m_tpl[c].rec.DoNotCopy();
        if (rule == 1)
            set(lot, c, QVariant());
        else if (rule == 3)
            set(lot, c, m_host.goodsGroupText());
    }
    lot->collapsed = true;
    emit collapsedChanged(lotIndex, true);
}

void TBidRowModel::Expand(const QModelIndex &lotIndex)
{
    Node *lot = node(lotIndex);
    if (!lot || !lot->collapsed)
        return;
    if (lot->buf) {
        // The values shown before the collapse, exactly (not re-read from
        // their rounded, grouped texts).
        for (int c = 0; c < m_tpl.count() && c < lot->buf->values.size(); ++c)
            set(lot, c, lot->buf->values[c]);
        lot->buf.reset();
    } else {
        // Without a buffer, each counted column takes back the lot's own value from the column
        // after it, where Collapse put it.
        for (int i = 0; i + 1 < m_tpl.count(); ++i) {
            if (!m_tpl[i].rec.CountWhenCollapsing().isEmpty() && !empty(lot, i + 1))
                set(lot, i, val(lot, i + 1));
        }
    }
    lot->collapsed = false;
    emit collapsedChanged(lotIndex, false);
}

// ---------------------------------------------------------------- analogues

void TBidRowModel::SetAnaloguesFlag(const QString &direction, const QModelIndex &row)
{
    setAnalogues(direction, node(row));
}

void TBidRowModel::setAnalogues(const QString &direction, Node *n)
{
    const int c = m_tpl.column(u"IS_TRADE_ANALOGUES");
    if (!n || c < 0)
        return;
    // A direction of ПОКУПКА, in any case, sets Да when the analogue mode reads as the integer 1,
    // and Нет otherwise. Any other direction clears the flag.
    if (direction.compare(QStringLiteral("ПОКУПКА"), Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const bool analogues = vAnalog.toString().trimmed().toInt(&ok) == 1 && ok;
        set(n, c, analogues ? QStringLiteral("Да") : QStringLiteral("Нет"));
    } else {
        set(n, c, QString());
    }
}

void TBidRowModel::SetIdTradeAnaloguesField()
{
    const int dir = m_tpl.column(u"ID_NAPRAV");
    for (const auto &r : m_roots) {
        setAnalogues(variantToText(val(r.get(), dir)), r.get());
        // Sub-rows of collapsed lots are left untouched.
        if (r->collapsed)
            continue;
        for (const auto &ch : r->children)
            setAnalogues(variantToText(val(ch.get(), dir)), ch.get());
    }
}

// ---------------------------------------------------------------- packing

PackContext TBidRowModel::packContext() const
{
    return {&m_host, bid_type, type_market};
}

void TBidRowModel::PackRow(const QModelIndex &rowIndex, int &k)
{
    Node *n = node(rowIndex);
    if (!n)
        return;
    // The row is packed from a copy and k is passed on by reference. Any value the packer changed,
    // by value or by type, is written back with set so that views see it.
    QVector<QVariant> values = n->values;
    tramelo::PackRow(m_tpl, values, packContext(), wstr_arr, k);
    for (int c = 0; c < m_tpl.count(); ++c) {
        if (!sameValue(n->values[c], values[c]) || n->values[c].typeId() != values[c].typeId())
            set(n, c, values[c]);
    }
}

// ---------------------------------------------------------------- item model

QModelIndex TBidRowModel::index(int row, int column, const QModelIndex &parent) const
{
    // Every index's internal pointer is its Node. An invalid column or row, or a row the parent
    // does not have, gives an invalid index.
    if (column < 0 || column >= m_tpl.count() || row < 0)
        return {};
    if (!parent.isValid())
        return size_t(row) < m_roots.size() ? createIndex(row, column, m_roots[size_t(row)].get()) : QModelIndex();
    const Node *p = node(parent);
    if (!p || size_t(row) >= p->children.size())
        return {};
    return createIndex(row, column, p->children[size_t(row)].get());
}

QModelIndex TBidRowModel::parent(const QModelIndex &child) const
{
    const Node *n = node(child);
    return n && n->parent ? indexOf(n->parent) : QModelIndex();
}

int TBidRowModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_roots.size());
    // Only column 0 has children, so a tree view expands a lot in one place.
    if (parent.column() != 0)
        return 0;
    const Node *n = node(parent);
    return n ? int(n->children.size()) : 0;
}

int TBidRowModel::columnCount(const QModelIndex &) const
{
    return m_tpl.count();
}

QVariant TBidRowModel::data(const QModelIndex &index, int role) const
{
    if (!node(index))
        return {};
    const EditorColumn &col = m_tpl[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        // Check-box columns draw no text, only their check state.
        return col.isCheckBox() ? QVariant() : QVariant(displayText(index, index.column()));
    case Qt::TextAlignmentRole: {
        // List and popup columns align to the top, and all other columns are centred vertically.
        const bool top = col.isList() || col.kind() == EditorKind::DeliveryPopup || col.kind() == EditorKind::PaymentPopup;
        return int(Qt::AlignHCenter | (top ? Qt::AlignTop : Qt::AlignVCenter));
    }
    case Qt::EditRole:
        return value(index, index.column());
    case Qt::CheckStateRole:
        if (col.isCheckBox())
            return value(index, index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

bool TBidRowModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!node(index) || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    if (role == Qt::CheckStateRole) {
        // A click on a check box: the grid's check-box handler for that row.
        // One the template makes read-only only shows its value.
        if (!m_tpl[index.column()].isCheckBox() || isReadOnlyColumn(index.column()) || !CanEdit(index, index.column()))
            return false;
        setFocusedRow(index);
        CheckBoxChanged(index.column(), value.toInt() == Qt::Checked);
        Edited(index.column());
        return true;
    }
    // A plain edit stores the value as given, without the follow-ups that Edited or SetMoney
    // perform.
    setValue(index, index.column(), value);
    return true;
}

QVariant TBidRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_tpl.count())
        return {};
    if (role == Qt::DisplayRole)
        return m_tpl[section].caption;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter | Qt::TextWordWrap); // band captions run over several lines
    return {};
}

Qt::ItemFlags TBidRowModel::flags(const QModelIndex &index) const
{
    if (!node(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A cell is editable only when its column is not read-only and CanEdit allows the row.
    // Check-box columns become user-checkable on the same terms.
    if (!isReadOnlyColumn(index.column()) && CanEdit(index, index.column())) {
        f |= Qt::ItemIsEditable;
        if (m_tpl[index.column()].isCheckBox())
            f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

} // namespace tramelo
