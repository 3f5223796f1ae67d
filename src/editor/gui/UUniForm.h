#pragma once

#include "editor/BidRowModel.h"
#include "editor/SendBid.h"

#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

class QToolButton;

namespace tramelo {

class Tdata_Mod;

// The date cell's editor: "dd.mm.yyyy" typed over a mask, with "Сброс"
// (empty) and "Сегодня" buttons.
class TDateCellEditor : public QWidget {
    Q_OBJECT
public:
    explicit TDateCellEditor(QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    void setDate(const QVariant &value);
    // Empty text: an empty date; otherwise the date, or invalid when the
    // text is no date.
    bool isEmpty() const;
    QDate date() const;

signals:
    void done();

private:
    QLineEdit *m_edit;
    QToolButton *m_clear;
    QToolButton *m_today;
};

// The cell editors of the eleven editor kinds.
class TUniFormDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TUniFormDelegate(TBidRowModel &model, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void post(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const;

    TBidRowModel &m_model;
};

// The tree of the grid: Tab and Shift+Tab through the cells of a row and on
// to the next, F4 or Alt+Down opens the cell's editor (a list drops down at
// once), the row indicator at the left of every row.
class TUniTree : public QTreeView {
    Q_OBJECT
public:
    explicit TUniTree(TBidRowModel &model, QWidget *parent = nullptr);
    bool editing() const { return state() == EditingState; }

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

private:
    TBidRowModel &m_model;
};

// The bid editor of one bid type: the grid over the row model, one column
// per band of the template with the band captions as headers. The main
// window creates it, keeps it per bid type and drives its commands.
class TUniForm : public QWidget {
    Q_OBJECT
public:
    TUniForm(TEditorHost &host, Tdata_Mod &dm, PaymentTermsLink *terms = nullptr, QWidget *parent = nullptr);

    // Builds the columns from the server's template (remote errors reach
    // the caller).
    void Create(int bidType, int typeMarket);

    TBidRowModel &rows() { return m_model; }
    TUniTree *cxTreeList1 = nullptr;

    // Commands of the main window.
    QModelIndex AddRow();
    void DelNode();
    bool GetDBEditLot(const QString &sIdGood, const QString &sAddGood, const QString &sIsMyLot, const QString &sFromOff);
    void ClearNumLot() { m_model.ClearNumLot(); }
    void setFieldAnalog();

private:
    void syncColumns();
    void focusCell(const QModelIndex &row);
    void endEditing();

    TBidRowModel m_model;
    TUniFormDelegate *m_delegate = nullptr;
    bool m_syncing = false;

public:
    // The send command: confirmation, then the focused row's lot is packed
    // and written, and the outcome shown. Empty when nothing was sent.
    std::optional<SendResult> SendBid();
    // The session key sent with a lot, read at the moment of sending; the
    // login component's when not set.
    std::function<QString()> sessionKey;
};

} // namespace tramelo
