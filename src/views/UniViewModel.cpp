/*
 * Presents rows from a ClientDataSet or DataPacket as a tree of lots. setColumns fixes the column
 * template and must come before load. load resolves each column and the id_good, add_good and
 * PRECISION fields by name, links each record under the record whose id_good its add_good names,
 * and breaks self-links and cycles. Each QModelIndex carries its record number as internal id, so
 * node, record and place among siblings are found without search. Money columns sum the leaves of
 * a collapsed lot, and collapsing can swap paired values through a per-record shown copy that
 * leaves the record untouched.
 */
#include "views/UniViewModel.h"

#include "editor/sumAndRound.h"
#include "platform/ClientDataSet.h"
#include "platform/DataPacket.h"
#include "platform/FormatSettings.h"

#include <QHash>

#include <optional>

namespace tramelo {

namespace {

// Stored per column as an int in m_amountKinds; None means the cell is shown as plain text.
enum class AmountColumn { None, StartPrice, LotValue, Money };

AmountColumn amountColumn(const QString &name)
{
    // Names match case-insensitively, so start_price and START_PRICE are the same column; SUM_NDS
    // and PRICE_WITH_NDS share the plain money handling.
    if (name.compare(QLatin1String("START_PRICE"), Qt::CaseInsensitive) == 0)
        return AmountColumn::StartPrice;
    if (name.compare(QLatin1String("LOT_VALUE"), Qt::CaseInsensitive) == 0)
        return AmountColumn::LotValue;
    if (name.compare(QLatin1String("SUM_NDS"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("PRICE_WITH_NDS"), Qt::CaseInsensitive) == 0)
        return AmountColumn::Money;
    return AmountColumn::None;
}

// A number's text with the decimal comma; text that is no number stays as it is.
QString amountText(const QVariant &v)
{
    if (const auto n = amountValue(v))
        return floatToStr(*n);
    return variantToText(v);
}

} // namespace

TUniViewModel::TUniViewModel(QObject *parent) : QAbstractItemModel(parent) {}

void TUniViewModel::setColumns(const QList<ViewColumn> &columns)
{
    // Changing the template drops all loaded records and field mappings, so load must run again
    // before any row is shown.
    beginResetModel();
    m_columns = columns;
    // What each column is, worked out once rather than per cell.
    m_amountKinds.clear();
    for (const ViewColumn &c : m_columns)
        m_amountKinds.push_back(int(amountColumn(c.name)));
    m_fields.clear();
    // Every column starts unmapped until loadRows resolves it against a field list.
    m_fieldOfColumn.assign(size_t(m_columns.size()), -1);
    m_keyField = -1;
    m_precisionField = -1;
    m_nodes.clear();
    m_roots.clear();
    endResetModel();
}

int TUniViewModel::columnIndex(QStringView name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (QStringView(m_columns[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TUniViewModel::columnVisible(int column) const
{
    return column >= 0 && column < m_columns.size() && m_columns[column].visible;
}

void TUniViewModel::setColumnVisible(int column, bool visible)
{
    // No change means no signal; a real change emits headerDataChanged for that one section and
    // leaves the rows as they are.
    if (column < 0 || column >= m_columns.size() || m_columns[column].visible == visible)
        return;
    m_columns[column].visible = visible;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QList<int> TUniViewModel::visibleColumns() const
{
    QList<int> out;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].visible)
            out.append(i);
    }
    return out;
}

void TUniViewModel::load(const ClientDataSet &ds)
{
    // An inactive dataset loads as an empty tree, though its field list is still taken.
    const int n = ds.active() ? ds.recordCount() : 0;
    loadRows(ds.fieldDefs(), n, [&ds](int r) { return ds.rowValues(r); });
}

void TUniViewModel::load(const DataPacket &packet)
{
    loadRows(packet.fields, int(packet.rows.size()), [&packet](int r) { return packet.rows[r]; });
}

void TUniViewModel::loadRows(const QList<DataField> &fields, int n, const std::function<QVector<QVariant>(int)> &rowAt)
{
    beginResetModel();
    m_nodes.clear();
    m_roots.clear();
    m_fields = fields;
    // The field of every column, and the key, parent and precision fields,
    // by name: the dataset's fields need not follow the template.
    m_fieldOfColumn.assign(size_t(m_columns.size()), -1);
    for (int c = 0; c < m_columns.size(); ++c)
        m_fieldOfColumn[size_t(c)] = fieldIndex(m_columns[c].name);
    m_keyField = fieldIndex(u"id_good");
    m_precisionField = fieldIndex(u"PRECISION");
    const int parentField = fieldIndex(u"add_good");
    // m_nodes is sized up front and not resized again in this call, so the node references taken
    // below stay valid.
    m_nodes.resize(size_t(n));
    std::vector<QVariant> parents(static_cast<size_t>(n));
    QHash<QString, int> byKey;
    for (int r = 0; r < n; ++r) {
        Node &node = m_nodes[size_t(r)];
        node.record = rowAt(r);
        // Pads or trims each row to the field list, so any field index found by fieldIndex is in
        // range for every record.
        node.record.resize(m_fields.size());
        if (parentField >= 0)
            parents[size_t(r)] = node.record[parentField];
        const QString key = m_keyField >= 0 ? variantToText(node.record[m_keyField]) : QString();
        // With duplicate keys the first record wins, so later duplicates can never be named as
        // parents.
        if (!key.isEmpty() && !byKey.contains(key))
            byKey.insert(key, r);
    }
    // Parent of every record; a record naming itself, a missing record or
    // a chain that leads back to it is shown as a lot of its own.
    std::vector<int> parentOf(static_cast<size_t>(n), -1);
    for (int r = 0; r < n; ++r) {
        const QString parent = variantToText(parents[size_t(r)]);
        // An empty parent text or "-1" marks a top-level record.
        if (parent.isEmpty() || parent == QLatin1String("-1"))
            continue;
        const auto it = byKey.constFind(parent);
        // A record naming its own key stays without a parent; with duplicate keys it can still
        // hang under an earlier record that holds the same key.
        if (it != byKey.cend() && it.value() != r)
            parentOf[size_t(r)] = it.value();
    }
    // Follows each record's chain and cuts the record loose when the chain returns to it. Links
    // cut earlier in this loop are seen by later records, so only one record per cycle becomes a
    // root. Example: 0 under 1, 1 under 2, 2 under 0: record 0 finds itself after three steps and
    // becomes a root; 1 and 2 then reach -1, leaving 0 over 2 over 1.
    for (int r = 0; r < n; ++r) {
        int p = parentOf[size_t(r)];
        // The n+1 step cap ends chains that run into a cycle the record is not part of; that cycle
        // is cut when its own lowest-numbered member is processed.
        for (int steps = 0; p >= 0 && steps <= n; ++steps) {
            if (p == r) {
                parentOf[size_t(r)] = -1;
                break;
            }
            p = parentOf[size_t(p)];
        }
    }
    // Children and roots are appended in record order, and row is the position in that list, which
    // index() and parent() rely on.
    for (int r = 0; r < n; ++r) {
        Node &node = m_nodes[size_t(r)];
        node.parent = parentOf[size_t(r)];
        if (node.parent >= 0) {
            Node &p = m_nodes[size_t(node.parent)];
            node.row = int(p.children.size());
            p.children.push_back(r);
        } else {
            node.row = int(m_roots.size());
            m_roots.push_back(r);
        }
    }
    endResetModel();
}

void TUniViewModel::clear()
{
    beginResetModel();
    m_nodes.clear();
    m_roots.clear();
    endResetModel();
}

QModelIndex TUniViewModel::indexOfNode(int node, int column) const
{
    if (node < 0 || node >= int(m_nodes.size()))
        return {};
    // The record number travels as the internal id, and the row comes from the node, so the index
    // agrees with rowCount and index().
    return createIndex(m_nodes[size_t(node)].row, column, quintptr(node));
}

int TUniViewModel::nodeOf(const QModelIndex &index) const
{
    // Invalid indexes and those of another model map to -1, which every caller treats as no
    // record.
    if (!index.isValid() || index.model() != this)
        return -1;
    const int node = int(index.internalId());
    return node >= 0 && node < int(m_nodes.size()) ? node : -1;
}

QModelIndex TUniViewModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= m_columns.size() || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(m_roots.size()) ? indexOfNode(m_roots[size_t(row)], column) : QModelIndex();
    const int p = nodeOf(parent);
    if (p < 0 || row >= int(m_nodes[size_t(p)].children.size()))
        return {};
    return indexOfNode(m_nodes[size_t(p)].children[size_t(row)], column);
}

QModelIndex TUniViewModel::parent(const QModelIndex &child) const
{
    const int node = nodeOf(child);
    if (node < 0)
        return {};
    // A root's parent is -1, which indexOfNode turns into the invalid index Qt expects for
    // top-level items.
    return indexOfNode(m_nodes[size_t(node)].parent, 0);
}

int TUniViewModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_roots.size());
    // Only column 0 carries children, as tree views expect.
    if (parent.column() != 0)
        return 0;
    const int node = nodeOf(parent);
    return node < 0 ? 0 : int(m_nodes[size_t(node)].children.size());
}

int TUniViewModel::columnCount(const QModelIndex &) const
{
    return int(m_columns.size());
}

int TUniViewModel::fieldIndex(QStringView name) const
{
    for (int f = 0; f < m_fields.size(); ++f) {
        if (QStringView(m_fields[f].name).compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return -1;
}

QVariant TUniViewModel::cellValue(int node, int column) const
{
    const int f = column >= 0 && column < int(m_fieldOfColumn.size()) ? m_fieldOfColumn[size_t(column)] : -1;
    if (f < 0)
        return {};
    const Node &n = m_nodes[size_t(node)];
    // After a swap the shown copy is read; until then, the record.
    return n.shown.isEmpty() ? n.record.value(f) : n.shown.value(f);
}

QVariant TUniViewModel::value(const QModelIndex &index, int column) const
{
    const int node = nodeOf(index);
    if (node < 0 || column < 0 || column >= m_columns.size())
        return {};
    return cellValue(node, column);
}

QVariant TUniViewModel::value(const QModelIndex &index, QStringView field) const
{
    const int node = nodeOf(index);
    const int f = fieldIndex(field);
    if (node < 0 || f < 0)
        return {};
    // Reads the record, not the shown copy, so identifiers read by field name are never changed by
    // swapCorrespondingValues.
    return m_nodes[size_t(node)].record.value(f);
}

QString TUniViewModel::displayText(const QModelIndex &index) const
{
    const int node = nodeOf(index);
    if (node < 0)
        return {};
    const int column = index.column();
    const Node &n = m_nodes[size_t(node)];
    const auto kind = AmountColumn(m_amountKinds[size_t(column)]);
    if (kind == AmountColumn::None)
        return variantToText(cellValue(node, column));

    // Only a collapsed node with children counts as a lot; a collapsed leaf shows like any other
    // row.
    const bool collapsedLot = n.collapsed && !n.children.empty();
    if (kind == AmountColumn::StartPrice && collapsedLot)
        return QStringLiteral("-");
    // A collapsed lot shows its own value plus those of the leaves below it;
    // one empty value empties the sum.
    QVariant v = cellValue(node, column);
    if (collapsedLot) {
        std::optional<double> sum = amountValue(v);
        // Children are pushed in reverse so the first child is popped first. Nodes with children
        // are expanded rather than added, so only the lot's own value and its leaves enter the
        // sum. Example: a lot with 10, a leaf with 5 and a sublot with 3 over a leaf with 2 sums
        // to 17; the sublot's 3 is not counted.
        std::vector<int> stack(n.children.rbegin(), n.children.rend());
        while (sum && !stack.empty()) {
            const int c = stack.back();
            stack.pop_back();
            const Node &child = m_nodes[size_t(c)];
            if (!child.children.empty()) {
                stack.insert(stack.end(), child.children.rbegin(), child.children.rend());
                continue;
            }
            const auto x = amountValue(cellValue(c, column));
            // The first leaf without a numeric value turns the sum into nullopt, which also ends
            // the loop.
            sum = x ? std::optional<double>(*sum + *x) : std::nullopt;
        }
        v = sum ? QVariant(*sum) : QVariant();
    }
    // Amounts are grouped with no-break spaces whatever the locale says.
    FormatSettings::global().thousandSeparator = QChar(0x00A0);
    if (kind == AmountColumn::LotValue)
        return FormatAmountText(v, QStringLiteral("LOT_VALUE"));
    // Money columns show "-" for an empty value, including a sum emptied by one leaf.
    if (v.isNull())
        return QStringLiteral("-");
    QVariant precision = m_precisionField >= 0 ? n.record.value(m_precisionField) : QVariant();
    // Without a PRECISION field or value in the record, two decimal places are used.
    if (precision.isNull())
        precision = 2;
    return ApplyPrecisionText(amountText(v), precision);
}

QVariant TUniViewModel::data(const QModelIndex &index, int role) const
{
    if (nodeOf(index) < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap)); // bands are multi-line
    case Qt::EditRole:
        return value(index, index.column());
    default:
        return {};
    }
}

QVariant TUniViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap)); // bands are multi-line
    return {};
}

Qt::ItemFlags TUniViewModel::flags(const QModelIndex &index) const
{
    if (nodeOf(index) < 0)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int TUniViewModel::recordOf(const QModelIndex &index) const
{
    return nodeOf(index);
}

QModelIndex TUniViewModel::indexOfRecord(int record, int column) const
{
    return indexOfNode(record, column);
}

QModelIndex TUniViewModel::indexOfGood(const QVariant &idGood, int column) const
{
    // Without an id_good field or with a null id, no record can match.
    if (m_keyField < 0 || idGood.isNull())
        return {};
    const QString wanted = variantToText(idGood);
    // Linear search on the text form of id_good; the first matching record wins, as with duplicate
    // keys in loadRows.
    for (int i = 0; i < int(m_nodes.size()); ++i) {
        if (variantToText(m_nodes[size_t(i)].record.value(m_keyField)) == wanted)
            return indexOfNode(i, column);
    }
    return {};
}

bool TUniViewModel::isCollapsed(const QModelIndex &index) const
{
    const int node = nodeOf(index);
    return node >= 0 && m_nodes[size_t(node)].collapsed && !m_nodes[size_t(node)].children.empty();
}

void TUniViewModel::swapCorrespondingValues(int node)
{
    Node &n = m_nodes[size_t(node)];
    // The swaps change what the columns show, never the record the
    // identifiers are read from.
    if (n.shown.isEmpty())
        n.shown = n.record;
    // A corresponding field need not be a column of the template. Two
    // columns that name each other are one pair: swapped once, not swapped
    // and swapped back.
    QList<std::pair<int, int>> done;
    // Only columns with a corresponding field name take part; the pairs found are kept for this
    // call alone.
    for (int c = 0; c < m_columns.size(); ++c) {
        const QString other = m_columns[c].rec.sCorrespondFieldName.trimmed();
        if (other.isEmpty())
            continue;
        const int mine = m_fieldOfColumn[size_t(c)];
        const int theirs = fieldIndex(other);
        // Also skips a column with no field of its own, a corresponding name the dataset lacks,
        // and a field paired with itself.
        if (mine < 0 || theirs < 0 || mine == theirs || done.contains(std::pair{theirs, mine}))
            continue;
        done.append({mine, theirs});
        // Both values are stored as text after the swap, whatever their type in the record.
        const QString text = variantToText(n.shown[mine]);
        n.shown[mine] = variantToText(n.shown[theirs]);
        n.shown[theirs] = text;
    }
}

void TUniViewModel::setCollapsed(const QModelIndex &index, bool collapsed, bool swap)
{
    const int node = nodeOf(index);
    if (node < 0)
        return;
    Node &n = m_nodes[size_t(node)];
    // Leaves and unchanged states are ignored, so a repeated call with the same state swaps
    // nothing.
    if (n.children.empty() || n.collapsed == collapsed)
        return;
    n.collapsed = collapsed;
    // shown persists between calls, so collapsing with swap and then expanding with swap restores
    // the values; swapping in one direction only leaves them exchanged.
    if (swap)
        swapCorrespondingValues(node);
    // The whole row is reported, since a swap may touch any column and the amount sums depend on
    // the collapsed state.
    emit dataChanged(indexOfNode(node, 0), indexOfNode(node, int(m_columns.size()) - 1));
}

} // namespace tramelo
