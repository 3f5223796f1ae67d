#pragma once

#include "editor/BidTemplate.h"
#include "editor/PackRow.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

namespace tramelo {

class Tdata_Mod;
class TEditorHost;
class PaymentTermsLink;

// Texts of a collapsed top-level row as they were shown before the collapse,
// with the values behind them. The buffer belongs to its row: it moves with
// the row when rows above it come and go, and goes with it when it is
// deleted.
struct TBufRow {
    QStringList aRowData;   // displayed text of every column
    QVector<QVariant> values; // the row's own values, restored exactly
};

// The bid editor without its widgets: the columns of a bid type's template,
// the two-level rows (a lot and its sub-lots), and every rule of editing
// them: edit permission, the server lists asked for with the packed row,
// choosing from them, dependent fields, amounts, copying into sub-rows,
// collapse totals, analogues and loading a filed lot. A grid shows it and
// forwards its events; the rules answer for the focused row as the grid
// does. All remote calls block; their errors reach the caller.
class TBidRowModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // terms may be null (no payment-terms frame); dm may be null for a model
    // that never asks the server (templates applied by hand).
    TBidRowModel(TEditorHost &host, Tdata_Mod *dm, PaymentTermsLink *terms = nullptr, QObject *parent = nullptr);
    ~TBidRowModel() override;

    // Builds the columns: the analogue mode (dictionary "93") and the
    // template of the bid type and market type, from the server.
    void Create(int bidType, int typeMarket);
    // Builds the columns from a template at hand; drops every row.
    void ApplyTemplate(const BidTemplate &tpl, const QVariant &analogMode);
    const BidTemplate &tpl() const { return m_tpl; }
    int columnOf(QStringView name) const { return m_tpl.column(name); }
    bool columnVisible(int c) const;
    void setColumnVisible(int c, bool visible);
    // Visible columns in order.
    QList<int> visibleColumns() const;
    // The main window's rule for the analogue column after a session or
    // goods-group choice: hidden unless the session type is 4, shown then
    // when the bid type has an analogue mode.
    void setFieldAnalog();

    int bid_type = 0;
    int type_market = 0;
    int id_session = 0;
    int iSessNumber = 0;
    QVariant vAnalog;

    // Rows. A row is an index of column 0; lots at the top level.
    int lotCount() const { return int(m_roots.size()); }
    QModelIndex lot(int i) const;
    int subRowCount(const QModelIndex &lot) const;
    QModelIndex subRow(const QModelIndex &lot, int i) const;
    bool isSubRow(const QModelIndex &row) const;
    bool hasSubRows(const QModelIndex &row) const;
    QModelIndex topLevelOf(const QModelIndex &row) const;
    // Position of a row in the whole tree (lots and sub-rows, depth first);
    // -1 for none.
    int absoluteIndex(const QModelIndex &row) const;
    QModelIndex rowAtAbsoluteIndex(int i) const;

    QVariant value(const QModelIndex &row, int column) const;
    QVariant value(const QModelIndex &row, QStringView name) const;
    void setValue(const QModelIndex &row, int column, const QVariant &v);
    void setValue(const QModelIndex &row, QStringView name, const QVariant &v);
    QVector<QVariant> rowValues(const QModelIndex &row) const;
    // What the grid shows in a cell.
    QString displayText(const QModelIndex &row, int column) const;
    // The lot is on the server (its num_lot is set): the indicator is green.
    bool lotOnServer(const QModelIndex &row) const;
    // What the row indicator shows: the row's 1-based position among its
    // siblings, for every row (a lot with sub-rows shows its state image
    // beside it); empty for no row.
    QString indicatorText(const QModelIndex &row) const;

    // Focus of the grid.
    QModelIndex focusedRow() const;
    void setFocusedRow(const QModelIndex &row);
    int focusedColumn() const { return m_focusedColumn; }
    void setFocusedColumn(int c);

    // Rows and sub-rows.
    static int addNodeCount();
    // The add command: a new lot when nothing or a lot is focused, a new
    // sub-row of the focused sub-row's lot otherwise; focuses it. Nothing
    // without a chosen goods group.
    QModelIndex AddRow();
    QModelIndex AddLot();
    QModelIndex AddSubRow(const QModelIndex &lot);
    void SetNodeValues(const QModelIndex &lot);
    void DelNode();
    void ClearNumLot();
    // Loads a filed lot as a new lot with its sub-rows; false (with a
    // message) when nothing could be loaded.
    bool GetDBEditLot(const QString &sIdGood, const QString &sAddGood, const QString &sIsMyLot, const QString &sFromOff);

    // Lists.
    const QStringList &saArray() const { return m_saArray; }
    // Asks the server for column k's list with the focused row; true when
    // saArray was replaced (or emptied because the good is missing).
    bool RequestFieldList(int k);
    // Requests column c's list and makes its display texts the column's items.
    QStringList LoadCombo(int c);
    QStringList listItems(int c) const { return m_listItems.value(c); }
    // The item of the list just asked for (saArray) that the row's value of
    // column c is: the one with its text and its code, else the first with
    // its text; -1 for none. Two items may share a text, never a code.
    int chosenListItem(const QModelIndex &row, int c) const;
    // The user chose item i (-1: none) of column c's open list in the
    // focused row: the text is posted, dependents cleared, the code and the
    // precision filled in, and the choice's consequences run. The choice is
    // the item's position: items may share a text.
    void ChooseFromList(int c, int i);
    // Convenience of the keyboard and the diagnostics tool: chooses the item
    // of column c's current items with that display text and ends the edit.
    // False when there is no such item.
    bool ChooseText(int c, const QString &text);
    void ListTextChanged(int c, const QString &text);
    void RefreshDependentLists(int from, int to);
    void AutoFillSingleChoice(int c);
    bool ClearDependentFields(int c);
    void ClearFieldValue(int j);

    // Edit permission of a cell of a row (the grid asks for the focused row).
    bool CanEdit(const QModelIndex &row, int c) const;
    // The template makes the column read-only whatever the row.
    bool isReadOnlyColumn(int c) const;
    // After an edit of column c of the focused row.
    void Edited(int c);
    static QString setPureOkrb(const QString &sOkrb);
    void setAutomatic();

    // Money fields.
    QVariant CurrencyEditValidate(const QModelIndex &row, int c, const QVariant &typed) const;
    void CurrencyValChanged(const QModelIndex &row, int c);
    // Validates, stores and reacts as the grid does for a typed amount.
    void SetMoney(const QModelIndex &row, int c, const QVariant &typed);
    struct MoneyFormat {
        int decimals = 2;
        QString displayFormat;
        QString editFormat;
    };
    MoneyFormat GetEditingProperties(const QModelIndex &row, int c) const;
    void RecalculateAmounts(const QModelIndex &row = {});

    // A check box of the focused row changed.
    void CheckBoxChanged(int c, bool checked);

    // Collapse and expand of a lot with sub-rows.
    bool isCollapsed(const QModelIndex &lot) const;
    void Collapse(const QModelIndex &lot);
    void Expand(const QModelIndex &lot);
    const TBufRow *bufRow(const QModelIndex &lot) const;

    // Analogues.
    void SetAnaloguesFlag(const QString &direction, const QModelIndex &row);
    void SetIdTradeAnaloguesField();

    // Packing a row as for a list request or a send. A whole lot, with its
    // payment terms, is packed only by the sender (TBidSender::PackLot).
    PackContext packContext() const;
    void PackRow(const QModelIndex &row, int &k);
    QStringList wstr_arr;

    // Pending precision lookup (absolute row index and column); -1 when none.
    int iRecordIndx = -1;
    int iColumnIndx = -1;

    // Item model.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // A lot was collapsed or expanded by the model.
    void collapsedChanged(const QModelIndex &lot, bool collapsed);
    void focusedRowChanged(const QModelIndex &row);
    // A list request is about to run or has ended (the grid shows the hourglass).
    void listRequestStarted();
    void listRequestFinished();

private:
    struct Node;

    Node *node(const QModelIndex &i) const;
    QModelIndex indexOf(const Node *n, int column = 0) const;
    int rowOf(const Node *n) const;
    Node *focused() const { return m_focused; }
    QVariant val(const Node *n, int c) const;
    void set(Node *n, int c, const QVariant &v);
    bool empty(const Node *n, int c) const;
    int precisionOf(const Node *n) const;
    QVariant precisionValue(const Node *n) const;
    Node *appendLot();
    Node *appendSubRow(Node *lot);
    bool clearDependentFields(Node *n, int c);
    void clearFieldValue(Node *n, int j);
    void recalculate(Node *n);
    void setNodeValues(Node *lot);
    void setAnalogues(const QString &direction, Node *n);
    void fill(Node *n, int c, const QString &text, const QVariant &code);
    void updateBidCount();

    TEditorHost &m_host;
    Tdata_Mod *m_dm;
    PaymentTermsLink *m_terms;
    BidTemplate m_tpl;
    std::vector<bool> m_visible;
    std::vector<std::unique_ptr<Node>> m_roots;
    Node *m_focused = nullptr;
    int m_focusedColumn = 0;
    QStringList m_saArray;
    QHash<int, QStringList> m_listItems;

public:
    // What the sender of a lot and the lot files work with.
    TEditorHost &editorHost() const { return m_host; }
    Tdata_Mod *dataModule() const { return m_dm; }
    // Answers the list requests in place of the server when set (arguments
    // as GetNsiData2 takes them); benchmarks use it to leave the network out.
    std::function<QStringList(int iBidType, int iFuncType, int iIdTypeMarket, int iStartId, const QString &sParam,
                              const QStringList &DataArr)>
        listAnswer;
};

} // namespace tramelo
