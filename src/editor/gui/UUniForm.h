#pragma once

#include "editor/BidRowModel.h"
#include "editor/SendBid.h"

#include <QHash>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QPersistentModelIndex>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace tramelo {

class Tdata_Mod;
class TUslOplIntrnlNew;
class TdeliveryPeriod;
class TUslOplFrame;
class TDeliveryPeriodFrame;
class THintLine;
class TFramePopup;

// The date cell's editor: "dd.mm.yyyy" typed over a mask, with "Сброс"
// (empty) and "Сегодня" buttons.
class TDateCellEditor : public QWidget {
    Q_OBJECT
public:
    // hint (may be null) says why a key was refused or the date is unfinished.
    explicit TDateCellEditor(QWidget *parent = nullptr, THintLine *hint = nullptr);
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

// One height per row, shared by the grid and its fixed band: every shown
// cell wrapped at its column's width in the grid. Kept per row until the
// row's data, the rows or the grid's columns change.
class TRowHeights {
public:
    std::optional<int> find(const QModelIndex &row) const;
    void store(const QModelIndex &row, int height) { m_cache.insert(row.internalPointer(), height); }
    void forget(const QModelIndex &row) { m_cache.remove(row.internalPointer()); }
    void clear() { m_cache.clear(); }

private:
    QHash<const void *, int> m_cache;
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
    // Every cell answers with its row's height (every shown cell wrapped at
    // its column's width in the grid), whichever columns a view shows or has
    // scrolled past: the grid and its fixed first band then give a row the
    // same height.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The grid whose column widths and visibility the row heights follow,
    // and the heights it shares with its band.
    void setGrid(const QTreeView *grid, TRowHeights *heights)
    {
        m_grid = grid;
        m_heights = heights;
    }
    // Where the editors say why a key did nothing.
    void setHint(THintLine *hint) { m_hint = hint; }

signals:
    // An edit of cell emptied count other shown fields of its row (a new
    // good clears what depended on the old one).
    void fieldsCleared(const QModelIndex &cell, int count);

protected:
    // Enter or Tab on an unfinished amount keeps the editor open; the hint
    // line says why, as it does when leaving drops the unfinished amount.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void post(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    TBidRowModel &m_model;
    const QTreeView *m_grid = nullptr;
    TRowHeights *m_heights = nullptr;
    THintLine *m_hint = nullptr;
};

// The tree of the grid: Tab and Shift+Tab through the cells of a row and on
// to the next, F4 or Alt+Down opens the cell's editor (a list drops down at
// once), the row indicator at the left of every row.
//
// The first band stays at the left while the grid scrolls sideways: a second
// view of the same rows (frozenView) lies over the grid's left edge, showing
// only the first column with its row indicators. It shares the model, the
// selection and the delegate, so a row has the same height in both; vertical
// scrolling and expanded lots are kept in step. It never takes the focus:
// keys go to the grid, which hands the first column's editing to it.
class TUniTree : public QTreeView {
    Q_OBJECT
public:
    explicit TUniTree(TBidRowModel &model, QWidget *parent = nullptr);
    // A cell editor is open, in the grid or in its fixed band.
    bool editing() const;
    TUniTree *frozenView() const { return m_frozen; }
    // Lays the fixed band over the grid (after the model is set), with its
    // own delegate: a delegate's editors answer to one view.
    void freezeFirstColumn(QAbstractItemDelegate *bandDelegate);
    // Follows the grid's first column: visibility, width, place.
    void syncFrozen();
    // The rows are laid out again (in both views) before they are next shown.
    void relayoutRows();
    // Opens the pop-up frame of a pop-up cell instead of an editor in the
    // cell; false when it does not open.
    std::function<bool(const QModelIndex &)> openPopup;
    // Ctrl+Z with no cell editor open.
    std::function<void()> undo;
    // A key or a double click asked to edit a cell that cannot be edited.
    std::function<void(const QModelIndex &)> refused;

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // What the row indicator says of a lot the exchange accepted and that
    // has not changed since ("Лот подан: заявка №N"); empty for any other row.
    QString acceptedLotText(const QModelIndex &row) const;
    // The view's public edit(index) stays reachable beside the override below.
    using QTreeView::edit;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool viewportEvent(QEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void updateGeometries() override;

private:
    TUniTree(TBidRowModel &model, TUniTree *grid);
    void setUp();
    bool frozenShown() const;
    int frozenWidth() const;

    TBidRowModel &m_model;
    TUniTree *m_grid = nullptr;   // the fixed band: the grid it lies over
    TUniTree *m_frozen = nullptr; // the grid: its fixed band
    bool m_bandFollowing = false;  // the band is being scrolled to the grid's place
};

// The bid editor of one bid type: the grid over the row model, one column
// per band of the template with the band captions as headers. The main
// window creates it, keeps it per bid type and drives its commands.
class TUniForm : public QWidget {
    Q_OBJECT
public:
    // terms is the payment-terms frame's logic (a TUslOplIntrnlNew for the
    // payment-terms pop-up) or null.
    TUniForm(TEditorHost &host, Tdata_Mod &dm, PaymentTermsLink *terms = nullptr, QWidget *parent = nullptr);
    ~TUniForm() override;

    // Builds the columns from the server's template (remote errors reach
    // the caller).
    void Create(int bidType, int typeMarket);

    TBidRowModel &rows() { return m_model; }
    TUniTree *cxTreeList1 = nullptr;
    // Below the grid: why a key did nothing, what a change did.
    THintLine *hintLine = nullptr;

    // Commands of the main window.
    QModelIndex AddRow();
    // Deletes the focused row; one with anything of the trader's in it only
    // after a Yes to the question naming it. False when nothing was deleted.
    bool DelNode();
    bool GetDBEditLot(const QString &sIdGood, const QString &sAddGood, const QString &sIsMyLot, const QString &sFromOff);
    void ClearNumLot() { m_model.ClearNumLot(); }
    void setFieldAnalog();

    // The two pop-up frames (the payment-terms one only with its logic).
    TUslOplIntrnlNew *uslOpl = nullptr;
    TdeliveryPeriod *uslPost = nullptr;
    // Their widgets, made when first opened; null before.
    TUslOplFrame *uslOplFrame() const { return m_uslOplFrame; }
    TDeliveryPeriodFrame *uslPostFrame() const { return m_uslPostFrame; }
    // The pop-up window shown now; null when none.
    QWidget *openPopupWindow() const;
    // While a batch of rows comes in (a lot file), the grid does not follow
    // the model's focused row from row to row (each move would lay out every
    // row again); switched back on, it goes to the focused row once.
    void followFocusedRow(bool on);

private:
    void syncColumns();
    QString deleteQuestion(const QModelIndex &row) const;
    void undo();
    void sayFieldsCleared(const QModelIndex &cell, int count);
    void focusCell(const QModelIndex &row);
    void endEditing();
    bool openPopup(const QModelIndex &index);
    void popupClosed();
    void showPopup(TFramePopup *popup, const QModelIndex &index);

    TBidRowModel m_model;
    TRowHeights m_heights;
    TUniFormDelegate *m_delegate = nullptr;
    bool m_syncing = false;
    bool m_followFocus = true;

    TFramePopup *m_uslOplPopup = nullptr;
    TUslOplFrame *m_uslOplFrame = nullptr;
    TFramePopup *m_uslPostPopup = nullptr;
    TDeliveryPeriodFrame *m_uslPostFrame = nullptr;
    // The cell whose pop-up is open; invalid when none.
    QPersistentModelIndex m_popupCell;

public:
    // The send command: confirmation, then the focused row's lot is packed
    // and written, and the outcome shown. Empty when nothing was sent.
    std::optional<SendResult> SendBid();
    // The session key sent with a lot, read at the moment of sending; the
    // login component's when not set.
    std::function<QString()> sessionKey;
};

} // namespace tramelo
