#pragma once

#include "platform/ClientDataSet.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace tramelo {

class Tdata_Mod;

// How a money column of the deposit grid turns its value into text.
enum class DepositRule {
    None,
    A, // minimum and required deposit: empty shows "-"
    B, // free and blocked deposit: empty stays empty
};

// Rule A: an empty text shows "-", any other the precision's text.
QString DepositRuleAText(const QVariant &value, const QVariant &precision);
// Rule B: the precision's text; an empty text stays empty.
QString DepositRuleBText(const QVariant &value, const QVariant &precision);

// One column of the deposit grid.
struct DepositColumn {
    QString name;    // numColumn, firmNameColumn ...
    QString caption;
    QString field;   // dataset field
    int width = 0;
    bool visible = true;
    bool centred = false;
    bool wordWrap = false;
    DepositRule rule = DepositRule::None;
};
// The grid's columns in order, the hidden blocked-deposit and precision
// columns among them.
const QList<DepositColumn> &DepositColumns();

// Direction code of the deposit read: "1" for a session with trade in
// analogues (type 4), "2" for any other.
QString DepositDirectionCode(const QVariant &sessionType);

// The deposit figures of a participant for a session (provider
// "opGetDepositInfo"), only deposits of type 1 visible.
class TDepositData {
public:
    explicit TDepositData(Tdata_Mod &dataModule);

    ClientDataSet DepositCDS;

    // Reloads the figures; raises when the read fails (the dataset stays closed).
    void GetDepositInfoData(int id_trader, int id_firm, int id_session, const QString &vsIdnaprav);
    // True when the figures hold a visible record.
    bool hasCurrentRecord() const;
};

// The deposit grid over TDepositData: one row per visible record, one
// column per DepositColumns() entry; display texts follow the rules above.
class TDepositModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDepositModel(ClientDataSet &dataSet, QObject *parent = nullptr);

    // The dataset was reloaded or closed.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QString displayText(int row, int column) const;
    // Indexes of the visible columns, in order.
    static QList<int> visibleColumns();

private:
    QVariant fieldValue(int row, const QString &field) const;

    ClientDataSet &m_ds;
    QList<QVector<QVariant>> m_rows;
    QList<int> m_fieldOf; // dataset field of each column; -1 when absent
};

// What the deposit button of the filed-bids view leads to.
struct DepositButtonState {
    bool buttonDown = false;
    std::optional<bool> buttonVisible; // unchanged when empty
    bool windowVisible = false;
};

// The main window's participant and session, as the deposit read needs them.
struct DepositContext {
    int idTrader = 0;
    int idFirm = 0;
    int idSession = 0;
    QVariant sessionType; // id_session_type of the current session row
};

// The deposit button was clicked (or pressed for the silent probe, with
// iDepositBtnVFirst 1): loads the figures while the button is down and says
// what the button and the window do. A probe shows the button only when
// there are figures and never shows the window. A failed read hides the
// window and releases the button without a message.
DepositButtonState DepositButtonClick(TDepositData &data, const DepositContext &ctx, bool buttonDown,
                                      int &iDepositBtnVFirst);

} // namespace tramelo
