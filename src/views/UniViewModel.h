#pragma once

#include "platform/DataPacket.h"

#include <QAbstractItemModel>
#include <QList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <vector>

namespace tramelo {

class ClientDataSet;

namespace views {

// One column of a bid view, in template order: what the view keeps of a
// column besides its band (the column's index, the column whose value it
// swaps with when a lot collapses or expands, and the kind of its filter
// cell: 1 a plain text field, other values a drop-down).
struct TMyRecord {
    int iColumnNum = 0;
    QString sCorrespondFieldName;
    int iEditType = 1;
};

} // namespace views

// A column of a bid view as the template describes it.
struct ViewColumn {
    QString name;     // the dataset field it shows
    QString caption;  // band caption: name_header, or name when that is empty
    bool visible = true;
    QVariant width;   // band width; null: the default
    views::TMyRecord rec;
};

// The bid tree of a view: one page of filed bids, lots at the top level and
// their sub-lots below (key id_good, parent add_good, root value -1), one
// column per template column. Each row keeps the whole record of the page's
// dataset: identifiers, precision and the analogue marker are read from it by
// field name, whether the template lists them as columns or not. Display
// texts follow the view's cell-text rule: the amounts of a collapsed lot are
// the sums over its sub-lots.
class TUniViewModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TUniViewModel(QObject *parent = nullptr);

    void setColumns(const QList<ViewColumn> &columns);
    const QList<ViewColumn> &columns() const { return m_columns; }
    int columnIndex(QStringView name) const; // letters' case ignored; -1 when absent
    bool columnVisible(int column) const;
    void setColumnVisible(int column, bool visible);
    // Visible columns in order (the order of the filter row).
    QList<int> visibleColumns() const;

    // Takes the rows of the dataset (every record, in its order) and shows
    // every lot expanded. A record whose parent is not on the page is shown
    // as a lot of its own rather than lost.
    void load(const ClientDataSet &ds);
    // The same from a data packet as the provider sends it.
    void load(const DataPacket &packet);
    void clear();

    // Tree.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // A field of a row's record as the dataset holds it, found by name with
    // letters' case ignored (null when the record has no such field).
    QVariant value(const QModelIndex &index, QStringView field) const;
    // What a column holds in a row: its field, or after a user's collapse or
    // expand the text of its corresponding field (null when the record has
    // no field of the column's name).
    QVariant value(const QModelIndex &index, int column) const;
    // What the grid shows in a cell.
    QString displayText(const QModelIndex &index) const;
    // The record of the dataset a row came from; -1 for an invalid index.
    int recordOf(const QModelIndex &index) const;
    QModelIndex indexOfRecord(int record, int column = 0) const;
    QModelIndex indexOfGood(const QVariant &idGood, int column = 0) const;
    int recordCount() const { return int(m_nodes.size()); }

    // A lot with sub-lots can be collapsed; rows without children are never
    // collapsed. With swap set, every column naming a corresponding column
    // swaps its value with it in that row (a user's collapse or expand; the
    // expansion after loading a page does not swap).
    bool isCollapsed(const QModelIndex &index) const;
    void setCollapsed(const QModelIndex &index, bool collapsed, bool swap);

private:
    void loadRows(const QList<DataField> &fields, int rows, const std::function<QVector<QVariant>(int)> &rowAt);

    struct Node {
        int parent = -1;           // node index; -1 for a lot
        std::vector<int> children; // node indexes in dataset order
        int row = 0;               // position among its siblings
        bool collapsed = false;
        QVector<QVariant> record;  // every field, as the dataset holds it
        QVector<QVariant> shown;   // the record with the user's swaps; empty until the first
    };
    QModelIndex indexOfNode(int node, int column) const;
    int nodeOf(const QModelIndex &index) const;
    int fieldIndex(QStringView name) const;
    QVariant cellValue(int node, int column) const;
    void swapCorrespondingValues(int node);

    QList<ViewColumn> m_columns;
    std::vector<int> m_amountKinds; // per column: none, start price, lot value or money
    QList<DataField> m_fields;      // of the records loaded
    std::vector<int> m_fieldOfColumn; // per column; -1 when the records lack it
    int m_keyField = -1;
    int m_precisionField = -1;
    std::vector<Node> m_nodes;
    std::vector<int> m_roots;
};

} // namespace tramelo
