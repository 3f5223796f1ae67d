/*
 * Edits bid rows in a tree grid over TBidRowModel: a delegate builds a cell editor by the column's
 * kind, fills it from the model and posts the typed value back, a fixed band keeps the first
 * column in place while the rest scrolls, and the two pop-up kinds open the payment-terms or
 * delivery-period frame under the cell instead of an in-cell editor. TUniForm creates the grid,
 * the band and their delegates, and wires the model and the view to each other so that the focused
 * row, the current column and the collapsed state follow in both directions. The m_syncing flag is
 * set around each such hand-over so that the echo coming back is ignored. A pop-up opens through
 * TUniTree::edit, which calls openPopup; when the pop-up hides, popupClosed writes the frame's
 * result into the focused row. Commands that change rows call endEditing first.
 */
#include "editor/gui/UUniForm.h"

#include "app/gui/GuardedApplication.h"

#include "editor/DeliveryPeriod.h"
#include "editor/ModelRowAccess.h"
#include "editor/UslOplUnitNew.h"
#include "editor/gui/DeliveryPeriodFrame.h"
#include "editor/gui/UslOplFrame.h"
#include "editor/sumAndRound.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOption>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace tramelo {

// The drop-down window of a pop-up cell. It holds the cell's frame; Escape
// closes it as any pop-up, Enter saves (a focused button takes Enter itself),
// and the editor hears when it hides, whatever closed it.
class TFramePopup : public QFrame {
public:
    // The frame becomes the pop-up's only child inside a one-pixel box; m_save is the button Enter
    // clicks, and it is not owned here.
    TFramePopup(QWidget *parent, QWidget *frame, QPushButton *save) : QFrame(parent, Qt::Popup), m_save(save)
    {
        setFrameShape(QFrame::Box);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(frame);
    }
    // Called after every hide, whatever caused it; TUniForm sets it to popupClosed.
    std::function<void()> hidden;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Masking out KeypadModifier lets only a bare Enter or a keypad Enter through, so
        // Ctrl+Enter or Shift+Enter still reaches QFrame.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && !(event->modifiers() & ~Qt::KeypadModifier)) {
            // With the save button disabled, Enter is still accepted and does nothing, so it never
            // reaches the parent.
            if (m_save->isEnabled())
                m_save->click();
            event->accept();
            return;
        }
        QFrame::keyPressEvent(event);
    }
    void hideEvent(QHideEvent *event) override
    {
        // The base handler runs first, so the pop-up is already hidden when the callback looks at
        // it.
        QFrame::hideEvent(event);
        if (hidden)
            hidden();
    }

private:
    QPushButton *m_save;
};

namespace {

// The memo's cap in characters; longer text is cut back to this.
constexpr int kMemoLength = 3900;
// Used both as the tree's indentation and as the width of the painted row indicator, so a
// top-level row's branch area is exactly the indicator cell.
constexpr int kIndicatorWidth = 20;

// Only the text is set; every other field of the request keeps its default.
MessageBoxRequest plainMessage(const QString &text)
{
    MessageBoxRequest r;
    r.text = text;
    return r;
}

// The memo keeps to its maximum length however the text arrives.
class MemoEditor : public QPlainTextEdit {
public:
    explicit MemoEditor(QWidget *parent) : QPlainTextEdit(parent)
    {
        // setPlainText fires textChanged again, but the clipped text is within the cap, so the
        // handler does not loop. Pasting 4000 characters leaves 3900, with the cursor at position
        // 3900.
        connect(this, &QPlainTextEdit::textChanged, this, [this] {
            const QString t = toPlainText();
            if (t.size() > kMemoLength) {
                QTextCursor c = textCursor();
                setPlainText(t.left(kMemoLength));
                c.setPosition(kMemoLength);
                setTextCursor(c);
            }
        });
    }
};

} // namespace

// ---------------------------------------------------------------- date editor

TDateCellEditor::TDateCellEditor(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    // Each '0' requires a digit and '_' marks a blank position, so the field always shows the
    // dd.mm.yyyy skeleton.
    m_edit->setInputMask(QStringLiteral("00.00.0000;_"));
    m_edit->setAlignment(Qt::AlignCenter);
    m_clear = new QToolButton(this);
    m_clear->setText(QStringLiteral("Сброс"));
    m_today = new QToolButton(this);
    m_today->setText(QStringLiteral("Сегодня"));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_clear);
    layout->addWidget(m_today);
    // Focus given to the composite editor lands in the line edit.
    setFocusProxy(m_edit);
    // Clearing commits at once; post then sees isEmpty and stores a null value.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_edit->clear();
        emit done();
    });
    connect(m_today, &QToolButton::clicked, this, [this] {
        setDate(QDate::currentDate());
        emit done();
    });
}

// A QDate is taken as is, a QDateTime gives its date, and anything else is parsed as trimmed
// dd.MM.yyyy text; a value that fails gives an empty field.
void TDateCellEditor::setDate(const QVariant &value)
{
    QDate d;
    if (value.typeId() == QMetaType::QDate)
        d = value.toDate();
    else if (value.typeId() == QMetaType::QDateTime)
        d = value.toDateTime().date();
    else
        d = QDate::fromString(value.toString().trimmed(), QStringLiteral("dd.MM.yyyy"));
    m_edit->setText(d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString());
}

// Empty only when no digit remains after removing the separators and blank marks. A partly typed
// field such as "12.__.____" is not empty, yet date() is invalid, so post reports it instead of
// clearing the cell.
bool TDateCellEditor::isEmpty() const
{
    QString digits = m_edit->text();
    digits.remove(QLatin1Char('.')).remove(QLatin1Char('_'));
    return digits.trimmed().isEmpty();
}

// Parses the whole masked text, so any blank position gives an invalid QDate.
QDate TDateCellEditor::date() const
{
    return QDate::fromString(m_edit->text(), QStringLiteral("dd.MM.yyyy"));
}

// ---------------------------------------------------------------- delegate

TUniFormDelegate::TUniFormDelegate(TBidRowModel &model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

QWidget *TUniFormDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int c = index.column();
    // The template is indexed by model column, so the column must lie within tpl().
    const EditorColumn &col = m_model.tpl()[c];
    switch (col.kind()) {
    case EditorKind::List: {
        auto *combo = new QComboBox(parent);
        // The combo accepts free text exactly when readonly is nonzero; only then is the length
        // limit applied to its line edit.
        combo->setEditable(col.readonly != 0);
        if (combo->isEditable() && col.txtEditLength > 0)
            combo->lineEdit()->setMaxLength(col.txtEditLength);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The list is asked for every time it opens: the answer depends on the row.
        m_model.setFocusedRow(index);
        // If the list cannot be loaded, the combo is deleted and null is returned, so the view
        // opens no editor.
        try {
            combo->addItems(m_model.LoadCombo(c));
        } catch (...) {
            // No list, no editor; the error goes to the general report.
            delete combo;
            GuardedApplication::showCurrentException();
            return nullptr;
        }
        // createEditor is const, but the signals must be emitted on the delegate itself.
        auto *self = const_cast<TUniFormDelegate *>(this);
        // activated fires on each choice made by the user, including the item already shown, so
        // one pick commits and closes.
        connect(combo, &QComboBox::activated, self, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        // Deferred until the view has placed and shown the combo. The combo as context drops the
        // call if it is deleted, and the visibility check skips it if the editor has closed in the
        // meantime.
        QTimer::singleShot(0, combo, [combo] {
            if (combo->isVisible())
                combo->showPopup();
        });
        return combo;
    }
    case EditorKind::Text:
    case EditorKind::MaskedText: {
        auto *edit = new QLineEdit(parent);
        edit->setAlignment(Qt::AlignCenter);
        // A nonpositive txtEditLength leaves the line edit's default limit.
        if (col.txtEditLength > 0)
            edit->setMaxLength(col.txtEditLength);
        // QRegularExpressionValidator matches against the whole input, and an empty mask means no
        // check at all.
        if (col.kind() == EditorKind::MaskedText && !col.rec.SetMaskEdit().isEmpty())
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(col.rec.SetMaskEdit()), edit));
        return edit;
    }
    case EditorKind::Memo:
        return new MemoEditor(parent);
    case EditorKind::Money2:
    case EditorKind::Money4: {
        auto *edit = new QLineEdit(parent);
        edit->setAlignment(Qt::AlignCenter);
        // Accepts an optional minus, digits grouped by spaces or no-break spaces, and at most one
        // '.' or ',' followed by digits: "-1 234,50" passes, "1.2.3" is refused while typing.
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("-?[0-9 \\x{00A0}]*([.,][0-9]*)?")), edit));
        return edit;
    }
    case EditorKind::Date: {
        auto *editor = new TDateCellEditor(parent);
        auto *self = const_cast<TUniFormDelegate *>(this);
        // Both Reset and Today end the edit through done.
        connect(editor, &TDateCellEditor::done, self, [self, editor] {
            emit self->commitData(editor);
            emit self->closeEditor(editor);
        });
        return editor;
    }
    default:
        // Labels show only; check boxes toggle in place; the pop-up kinds
        // open their frames from the grid instead of an editor in the cell.
        return nullptr;
    }
}

void TUniFormDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The stored value is read through the model, not through index.data, so it is the raw value
    // rather than display text.
    const QVariant v = m_model.value(index, index.column());
    const EditorColumn &col = m_model.tpl()[index.column()];
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // The row's own item, also when another item shows the same text.
        int i = m_model.chosenListItem(index, index.column());
        if (i >= combo->count() || (i >= 0 && combo->itemText(i) != v.toString()))
            i = combo->findText(v.toString());
        combo->setCurrentIndex(i);
        // An editable combo with no matching item shows the row's free text.
        if (i < 0 && combo->isEditable())
            combo->setEditText(v.toString());
    } else if (auto *date = qobject_cast<TDateCellEditor *>(editor)) {
        date->setDate(v);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
        memo->setPlainText(variantToText(v));
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        if (col.isMoney()) {
            // The amount is written with the column's decimals, and '.' becomes the configured
            // separator: 1234.5 with 2 decimals and a comma separator shows "1234,50". If
            // amountValue yields nothing, the field is empty.
            const auto amount = amountValue(v);
            const int decimals = m_model.GetEditingProperties(index, index.column()).decimals;
            edit->setText(amount ? QString::number(*amount, 'f', decimals).replace(QLatin1Char('.'),
                                                                                   FormatSettings::global().decimalSeparator)
                                 : QString());
        } else {
            edit->setText(variantToText(v));
        }
    }
}

void TUniFormDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Choices ask the server for the lists that depend on them; a failure
    // is reported and the grid goes on.
    try {
        // A throw from post leaves the row as post left it; the view still closes the editor.
        post(editor, model, index);
    } catch (...) {
        GuardedApplication::showCurrentException();
    }
}

// Each branch stores the value and then calls Edited(c); every early return skips both, so the
// cell keeps its old value.
void TUniFormDelegate::post(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    const int c = index.column();
    const EditorColumn &col = m_model.tpl()[c];
    // ChooseFromList, ListTextChanged and Edited take no row, so the edited row is made the
    // focused one first.
    m_model.setFocusedRow(index);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // The item chosen is the one at its position: items may share a text.
        const QString text = combo->currentText();
        const int i = combo->currentIndex();
        // saArray holds pairs, with item i's text at 2*i. Choosing item 1 "X" calls ChooseFromList
        // only if pairs[2] is also "X". Text typed over an item no longer matches it and takes the
        // free-text branch.
        const QStringList &pairs = m_model.saArray();
        if (i >= 0 && combo->itemText(i) == text && 2 * qsizetype(i) < pairs.size() && pairs[2 * i] == text) {
            m_model.ChooseFromList(c, i);
        } else if (combo->isEditable() && !text.isEmpty()) {
            m_model.setValue(index, c, text); // free text besides the list
            m_model.ListTextChanged(c, text);
        } else {
            // A non-editable combo with no item, or an editable one left empty, stores nothing.
            return;
        }
        m_model.Edited(c);
    } else if (auto *date = qobject_cast<TDateCellEditor *>(editor)) {
        if (date->isEmpty()) {
            // An emptied date is stored as null, an invalid one is refused with a message, and a
            // valid one is stored as a QDate.
            m_model.setValue(index, c, QVariant());
        } else if (!date->date().isValid()) {
            showMessageBox(plainMessage(QStringLiteral("Неправильная дата")));
            return;
        } else {
            m_model.setValue(index, c, date->date());
        }
        m_model.Edited(c);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
        const QString text = memo->toPlainText();
        // An empty memo is stored as null, not as an empty string.
        m_model.setValue(index, c, text.isEmpty() ? QVariant() : QVariant(text));
        m_model.Edited(c);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        const QString text = edit->text();
        if (col.isMoney()) {
            QVariant typed;
            // A blank money cell goes to SetMoney as null. Text strToFloat cannot read is dropped
            // without a message, and the old value stays.
            if (!text.trimmed().isEmpty()) {
                bool ok = false;
                const double v = strToFloat(text, &ok);
                if (!ok)
                    return;
                typed = v;
            }
            m_model.SetMoney(index, c, typed);
        } else {
            // Empty plain text is stored as null.
            m_model.setValue(index, c, text.isEmpty() ? QVariant() : QVariant(text));
        }
        m_model.Edited(c);
    }
}

void TUniFormDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &) const
{
    QRect r = option.rect;
    if (qobject_cast<TDateCellEditor *>(editor))
        r.setWidth(std::max(r.width(), editor->sizeHint().width()));
    if (qobject_cast<QPlainTextEdit *>(editor))
        r.setHeight(std::max(r.height(), 80));
    editor->setGeometry(r);
}

QSize TUniFormDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The first visible column's hint carries the height of the tallest visible cell in the row,
    // each cell wrapped at its own column width. The band shows only that column, so this keeps
    // its row heights equal to the grid's.
    const QSize own = QStyledItemDelegate::sizeHint(option, index);
    if (!m_grid || !index.isValid())
        return own;
    const int columns = index.model()->columnCount(index.parent());
    int first = 0;
    // Skips hidden columns to find the first visible one; other columns return their own hint.
    while (first < columns && m_grid->isColumnHidden(first))
        ++first;
    if (index.column() != first)
        return own;
    // The branch area of the first column: the indicator, and the indent of
    // a sub-row.
    const int depth = index.parent().isValid() ? 2 : 1;
    int height = own.height();
    for (int c = first; c < columns; ++c) {
        if (m_grid->isColumnHidden(c))
            continue;
        int width = m_grid->columnWidth(c);
        if (c == first)
            width -= m_grid->indentation() * depth;
        QStyleOptionViewItem opt = option;
        // The rect's width sets the wrapping width for the hint; the minimum of 1 keeps a narrow
        // or empty rect from giving a zero or negative width.
        opt.rect = QRect(0, 0, std::max(width, 1), std::max(option.rect.height(), 1));
        height = std::max(height, QStyledItemDelegate::sizeHint(opt, index.siblingAtColumn(c)).height());
    }
    return QSize(own.width(), height);
}

// ---------------------------------------------------------------- tree

TUniTree::TUniTree(TBidRowModel &model, QWidget *parent) : QTreeView(parent), m_model(model)
{
    setUp();
}

// The band's parent is the grid; its scroll bars stay off because the grid's bars drive it.
TUniTree::TUniTree(TBidRowModel &model, TUniTree *grid) : QTreeView(grid), m_model(model), m_grid(grid)
{
    setUp();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clicks focus the grid: the keys are the grid's.
    setFocusProxy(grid);
}

void TUniTree::setUp()
{
    // Tab is then routed through moveCursor, which steps between cells.
    setTabKeyNavigation(true);
    // Tab moves between cells inside the grid but never into it.
    setFocusPolicy(Qt::ClickFocus);
    // Double-click edits a cell instead of toggling the lot.
    setExpandsOnDoubleClick(false);
    setIndentation(kIndicatorWidth);
    setWordWrap(true);
    // Rows wrap text, so heights differ and must be measured per row.
    setUniformRowHeights(false);
    setAllColumnsShowFocus(false);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // SelectedClicked is listed, but edit() does not let it open a pop-up frame.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows scroll by whole rows, the same in the grid and its fixed band.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    header()->setSectionsMovable(false);
    header()->setDefaultAlignment(Qt::AlignCenter);
    // Leaves room for wrapped captions.
    header()->setMinimumHeight(60);
    header()->setStretchLastSection(false);
}

bool TUniTree::editing() const
{
    // Counts an editor open in either the grid or the band, since the band edits the first column.
    return state() == EditingState || (m_frozen && m_frozen->state() == EditingState);
}

void TUniTree::freezeFirstColumn(QAbstractItemDelegate *bandDelegate)
{
    // Only the main grid gets a band, only once, and only after it has a model.
    if (m_frozen || m_grid || !model())
        return;
    m_frozen = new TUniTree(m_model, this);
    m_frozen->setObjectName(QStringLiteral("cxTreeList1Fixed"));
    m_frozen->setModel(model());
    // Sharing the selection model keeps the current cell and the selection common to both views.
    m_frozen->setSelectionModel(selectionModel());
    m_frozen->setItemDelegate(bandDelegate);
    // The band's column width is only copied from the grid in syncFrozen, never dragged.
    m_frozen->header()->setSectionResizeMode(QHeaderView::Fixed);

    // Vertical position: the grid leads; the band follows, and hands on only
    // what scrolls it by itself (the wheel over it).
    QScrollBar *mine = verticalScrollBar();
    QScrollBar *band = m_frozen->verticalScrollBar();
    // The guard marks the band's valueChanged as an echo so it is not sent back. Range changes on
    // either side reapply the value, because the band would clamp a value beyond a shorter range.
    const auto follow = [this, mine, band] {
        const QScopedValueRollback<bool> guard(m_bandFollowing, true);
        band->setValue(mine->value());
    };
    connect(mine, &QScrollBar::valueChanged, m_frozen, follow);
    connect(mine, &QScrollBar::rangeChanged, m_frozen, follow);
    connect(band, &QScrollBar::rangeChanged, m_frozen, follow);
    // Only a scroll that starts in the band, such as the wheel over it, moves the grid.
    connect(band, &QScrollBar::valueChanged, this, [this, mine](int v) {
        if (!m_bandFollowing)
            mine->setValue(v);
    });
    // Expanded lots: each view tells the other (neither tells twice).
    connect(this, &QTreeView::expanded, m_frozen, &QTreeView::expand);
    connect(this, &QTreeView::collapsed, m_frozen, &QTreeView::collapse);
    connect(m_frozen, &QTreeView::expanded, this, &QTreeView::expand);
    connect(m_frozen, &QTreeView::collapsed, this, &QTreeView::collapse);
    // Resizing column 0 in the grid resizes the band's copy of it.
    connect(header(), &QHeaderView::sectionResized, this, [this](int logical) {
        if (logical == 0)
            syncFrozen();
    });
    syncFrozen();
}

// The band hides every column but 0, and copies column 0's visibility, width and the indentation
// from the grid before being placed again.
void TUniTree::syncFrozen()
{
    if (!m_frozen || !model())
        return;
    const int columns = model()->columnCount();
    for (int c = 1; c < columns; ++c)
        m_frozen->setColumnHidden(c, true);
    if (columns > 0) {
        m_frozen->setColumnHidden(0, isColumnHidden(0));
        if (!isColumnHidden(0))
            m_frozen->setColumnWidth(0, columnWidth(0));
    }
    m_frozen->setIndentation(indentation());
    updateGeometries();
}

bool TUniTree::frozenShown() const
{
    return m_frozen && !m_frozen->isHidden();
}

int TUniTree::frozenWidth() const
{
    // Zero when there is no band or it is hidden, so scrollTo then needs no offset.
    return frozenShown() ? m_frozen->width() : 0;
}

void TUniTree::updateGeometries()
{
    // The base layout runs first, so the viewport and header geometry read below are current.
    QTreeView::updateGeometries();
    if (!m_frozen)
        return;
    // The band is hidden when the model has no columns or column 0 is hidden.
    const bool shown = model() && model()->columnCount() > 0 && !isColumnHidden(0);
    m_frozen->setHidden(!shown);
    if (!shown)
        return;
    // Over the grid's first column and its caption, as high as the grid's
    // rows are, so that both scroll alike.
    const QRect rows = viewport()->geometry();
    const int caption = header()->isHidden() ? 0 : header()->height();
    m_frozen->header()->setMinimumHeight(caption);
    m_frozen->header()->setMaximumHeight(caption);
    // Placed over the viewport's left edge, raised by the caption height so its header sits over
    // the grid's header. It is as wide as column 0, but never wider than the viewport.
    m_frozen->setGeometry(rows.left(), rows.top() - caption, std::min(columnWidth(0), rows.width()),
                          rows.height() + caption);
    m_frozen->updateGeometries();
    // Raised above the grid's viewport so it covers column 0.
    m_frozen->raise();
}

void TUniTree::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // The band scrolls only through the grid.
    if (m_grid) {
        m_grid->scrollTo(index, hint);
        return;
    }
    if (!frozenShown() || !index.isValid()) {
        QTreeView::scrollTo(index, hint);
        return;
    }
    // The first column is always in sight; any other cell is brought out
    // from under the fixed band.
    QScrollBar *bar = horizontalScrollBar();
    const int before = bar->value();
    QTreeView::scrollTo(index, hint);
    // Column 0 is always in the band, so the horizontal position is restored and only the vertical
    // scroll is kept.
    if (index.column() == 0) {
        bar->setValue(before);
        return;
    }
    const int left = visualRect(index).left();
    // A cell whose left edge is under the band is shifted out. With a 120-pixel band and a cell at
    // x=40, the bar moves back by 80 and the cell starts at 120.
    if (left < frozenWidth())
        bar->setValue(bar->value() - (frozenWidth() - left));
}

bool TUniTree::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (index.isValid()) {
        // The first column is edited in the fixed band, the others in the grid.
        if (m_grid && index.column() != 0)
            return m_grid->edit(index, trigger, event);
        // The grid forwards column 0 to the band, where that column is visible.
        if (frozenShown() && index.column() == 0)
            return m_frozen->edit(index, trigger, event);
        TUniTree *grid = m_grid ? m_grid : this;
        // An open request is AllEditTriggers, or any trigger the view enables except
        // SelectedClicked.
        const bool opening = trigger == AllEditTriggers || (trigger != SelectedClicked && (editTriggers() & trigger));
        if (opening && !editing() && (index.flags() & Qt::ItemIsEditable) && index.column() < m_model.tpl().count()) {
            const EditorKind kind = m_model.tpl()[index.column()].kind();
            if (kind == EditorKind::PaymentPopup || kind == EditorKind::DeliveryPopup)
                return grid->openPopup && grid->openPopup(index);
            if (!m_grid)
                scrollTo(index);
        }
    }
    return QTreeView::edit(index, trigger, event);
}

QModelIndex TUniTree::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (action != MoveNext && action != MovePrevious)
        return QTreeView::moveCursor(action, modifiers);
    // Tab goes along the row's visible cells, then on to the next row.
    const QModelIndex current = currentIndex();
    // Tab follows the model's list of visible columns rather than the header order.
    const QList<int> columns = m_model.visibleColumns();
    if (!current.isValid() || columns.isEmpty())
        return QTreeView::moveCursor(action, modifiers);
    const qsizetype at = columns.indexOf(current.column());
    if (action == MoveNext) {
        if (at >= 0 && at + 1 < columns.size())
            return current.siblingAtColumn(columns[at + 1]);
        const QModelIndex below = indexBelow(current.siblingAtColumn(0));
        // Past the last column, Tab goes to the first visible column of the row below, walking
        // through expanded sub-rows. With columns [0, 2, 5], Tab on 5 goes to column 0 below; on
        // the last row the cursor stays. A column not in the list also goes to the next row.
        return below.isValid() ? below.siblingAtColumn(columns.first()) : current;
    }
    if (at > 0)
        return current.siblingAtColumn(columns[at - 1]);
    const QModelIndex above = indexAbove(current.siblingAtColumn(0));
    return above.isValid() ? above.siblingAtColumn(columns.last()) : current;
}

void TUniTree::keyPressEvent(QKeyEvent *event)
{
    const bool open = event->key() == Qt::Key_F4
        || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
    // F4 or Alt+Down opens the current cell's editor or pop-up through edit(), since
    // EditKeyPressed is among the triggers.
    if (open && state() != EditingState && currentIndex().isValid()) {
        edit(currentIndex(), EditKeyPressed, event);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TUniTree::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // The row indicator: green for a lot on the server, the row's position
    // among its siblings; the expand mark of a lot with sub-rows.
    const QRect cell(rect.left(), rect.top(), kIndicatorWidth, rect.height());
    const QModelIndex row = index.siblingAtColumn(0);
    const bool lot = !m_model.isSubRow(row);
    painter->save();
    painter->fillRect(cell, lot && m_model.lotOnServer(row) ? QColor(Qt::green) : palette().color(QPalette::Window));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawRect(cell.adjusted(0, 0, -1, -1));
    painter->setPen(palette().color(QPalette::WindowText));
    // A lot with sub-rows shows its expand mark at the left of the cell and
    // its number beside it.
    const bool parent = m_model.hasSubRows(row);
    // A lot with sub-rows gives 20*2/5 = 8 pixels to the expand mark and centres its number in the
    // remaining 12.
    const int mark = parent ? kIndicatorWidth * 2 / 5 : 0;
    painter->drawText(cell.adjusted(mark, 0, 0, 0), Qt::AlignCenter, m_model.indicatorText(row));
    if (parent) {
        QStyleOption opt;
        opt.initFrom(this);
        opt.rect = QRect(cell.left() + 1, cell.top(), mark, cell.height());
        opt.state |= QStyle::State_Item | QStyle::State_Children;
        if (isExpanded(row))
            opt.state |= QStyle::State_Open;
        // The style's own branch primitive is used, so the mark matches the platform's tree.
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, painter, this);
    }
    painter->restore();
}

// ---------------------------------------------------------------- form

TUniForm::TUniForm(TEditorHost &host, Tdata_Mod &dm, PaymentTermsLink *terms, QWidget *parent)
    : QWidget(parent), m_model(host, &dm, terms)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The grid is created and given the model before freezeFirstColumn, which requires a model.
    cxTreeList1 = new TUniTree(m_model, this);
    layout->addWidget(cxTreeList1);
    cxTreeList1->setModel(&m_model);
    m_delegate = new TUniFormDelegate(m_model, this);
    m_delegate->setGrid(cxTreeList1);
    cxTreeList1->setItemDelegate(m_delegate);
    // The band gets its own delegate, also pointed at the grid, so its row heights are computed
    // from the grid's column widths.
    auto *bandDelegate = new TUniFormDelegate(m_model, this);
    bandDelegate->setGrid(cxTreeList1);
    cxTreeList1->freezeFirstColumn(bandDelegate);
    cxTreeList1->openPopup = [this](const QModelIndex &cell) { return openPopup(cell); };
    setFocusPolicy(Qt::NoFocus);

    // The pop-up frames work on this editor's focused row.
    uslOpl = dynamic_cast<TUslOplIntrnlNew *>(terms);
    auto *rowAccess = new TModelRowAccess(this);
    rowAccess->model = &m_model;
    uslPost = new TdeliveryPeriod(dm, &host, rowAccess, this);

    connect(&m_model, &QAbstractItemModel::modelReset, this, &TUniForm::syncColumns);
    connect(&m_model, &QAbstractItemModel::headerDataChanged, this, &TUniForm::syncColumns);
    // Each request start pushes a wait cursor that its finish pops; the two must stay paired.
    connect(&m_model, &TBidRowModel::listRequestStarted, this,
            [] { QApplication::setOverrideCursor(Qt::WaitCursor); });
    connect(&m_model, &TBidRowModel::listRequestFinished, this, [] { QApplication::restoreOverrideCursor(); });
    connect(&m_model, &TBidRowModel::focusedRowChanged, this, &TUniForm::focusCell);
    // Model to view: the collapsed state is applied to the grid, and the view's collapsed or
    // expanded signal coming back is ignored under m_syncing.
    connect(&m_model, &TBidRowModel::collapsedChanged, this, [this](const QModelIndex &lot, bool collapsed) {
        if (m_syncing)
            return;
        m_syncing = true;
        cxTreeList1->setExpanded(lot, !collapsed);
        m_syncing = false;
    });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int, int) {
        // A lot that gains rows and is not collapsed in the model is expanded in the view.
        if (parent.isValid() && !m_model.isCollapsed(parent)) {
            m_syncing = true;
            cxTreeList1->setExpanded(parent, true);
            m_syncing = false;
        }
    });
    connect(cxTreeList1, &QTreeView::collapsed, this, [this](const QModelIndex &lot) {
        if (m_syncing)
            return;
        // An open editor is posted before the lot closes.
        endEditing();
        m_syncing = true;
        m_model.Collapse(lot);
        m_syncing = false;
    });
    connect(cxTreeList1, &QTreeView::expanded, this, [this](const QModelIndex &lot) {
        if (m_syncing)
            return;
        m_syncing = true;
        m_model.Expand(lot);
        m_syncing = false;
    });
    connect(cxTreeList1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (m_syncing)
                    return;
                m_syncing = true;
                // The model's focused row changes only when the row changes, and its focused
                // column only when the column changes.
                if (current.siblingAtColumn(0) != previous.siblingAtColumn(0))
                    m_model.setFocusedRow(current.siblingAtColumn(0));
                if (current.isValid() && current.column() != previous.column()) {
                    try {
                        // A throw from setFocusedColumn is reported, and the current cell stays
                        // where it moved.
                        m_model.setFocusedColumn(current.column());
                    } catch (...) {
                        GuardedApplication::showCurrentException();
                    }
                }
                m_syncing = false;
            });
}

TUniForm::~TUniForm()
{
    // The pop-ups go first: hiding one must not reach a half-destroyed editor.
    m_popupCell = QPersistentModelIndex();
    // Deleting a visible pop-up hides it and runs popupClosed, which returns at once because
    // m_popupCell is already cleared.
    delete m_uslOplPopup;
    delete m_uslPostPopup;
}

void TUniForm::Create(int bidType, int typeMarket)
{
    // bid_type and type_market are assigned only after the model's Create has run.
    m_model.Create(bidType, typeMarket);
    m_model.bid_type = bidType;
    m_model.type_market = typeMarket;
}

void TUniForm::syncColumns()
{
    const BidTemplate &tpl = m_model.tpl();
    for (int c = 0; c < tpl.count(); ++c) {
        // Visibility comes from the model, and width from the template only when the template
        // gives one.
        cxTreeList1->setColumnHidden(c, !m_model.columnVisible(c));
        if (!tpl[c].width.isNull())
            cxTreeList1->setColumnWidth(c, tpl[c].width.toInt());
    }
    cxTreeList1->header()->setSectionResizeMode(QHeaderView::Fixed);
    cxTreeList1->syncFrozen();
}

void TUniForm::focusCell(const QModelIndex &row)
{
    if (m_syncing)
        return;
    m_syncing = true;
    if (!row.isValid()) {
        cxTreeList1->setCurrentIndex(QModelIndex());
    } else {
        // Keeps the current column when it is visible in the new row; otherwise the first visible
        // column is used, or 0 when none is visible.
        int column = cxTreeList1->currentIndex().isValid() ? cxTreeList1->currentIndex().column() : -1;
        if (column < 0 || !m_model.columnVisible(column)) {
            const QList<int> visible = m_model.visibleColumns();
            column = visible.isEmpty() ? 0 : visible.first();
        }
        cxTreeList1->setCurrentIndex(row.siblingAtColumn(column));
    }
    m_syncing = false;
}

void TUniForm::endEditing()
{
    // Leaving the editor posts its value.
    if (cxTreeList1->editing())
        cxTreeList1->setFocus();
}

QModelIndex TUniForm::AddRow()
{
    endEditing();
    const QModelIndex row = m_model.AddRow();
    // Focus is moved only when a row was added.
    if (row.isValid())
        cxTreeList1->setFocus(); // the new row is typed into from the keyboard
    return row;
}

void TUniForm::DelNode()
{
    endEditing();
    m_model.DelNode();
}

bool TUniForm::GetDBEditLot(const QString &sIdGood, const QString &sAddGood, const QString &sIsMyLot,
                            const QString &sFromOff)
{
    endEditing();
    return m_model.GetDBEditLot(sIdGood, sAddGood, sIsMyLot, sFromOff);
}

void TUniForm::setFieldAnalog()
{
    // Skipped while the form is hidden.
    if (isVisible())
        m_model.setFieldAnalog();
}

// ---------------------------------------------------------------- pop-ups

QWidget *TUniForm::openPopupWindow() const
{
    // openPopup refuses while either pop-up is visible, so at most one is returned.
    for (QWidget *popup : {static_cast<QWidget *>(m_uslOplPopup), static_cast<QWidget *>(m_uslPostPopup)}) {
        if (popup && popup->isVisible())
            return popup;
    }
    return nullptr;
}

bool TUniForm::openPopup(const QModelIndex &index)
{
    const bool terms = m_model.tpl()[index.column()].kind() == EditorKind::PaymentPopup;
    // Returns false when payment terms lack uslOpl or a pop-up is already open.
    if ((terms && !uslOpl) || openPopupWindow())
        return false;
    const QModelIndex row = index.siblingAtColumn(0);
    // The frames work on the focused row, so the cell's row becomes it first.
    m_model.setFocusedRow(row);
    // The error is caught here and reported after the block, so Restore has already put the normal
    // cursor back.
    std::exception_ptr failure;
    {
        // The frames ask the server for their lists.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        try {
            if (terms) {
                // Frame and pop-up are built on first use and kept; later openings only reload
                // their data.
                if (!m_uslOplPopup) {
                    m_uslOplFrame = new TUslOplFrame(*uslOpl);
                    m_uslOplPopup = new TFramePopup(this, m_uslOplFrame, m_uslOplFrame->Button1);
                    m_uslOplFrame->Button1->setAutoDefault(true);
                    m_uslOplFrame->Button2->setAutoDefault(true);
                    m_uslOplPopup->hidden = [this] { popupClosed(); };
                }
                uslOpl->openVolumes();
                uslOpl->setTypeApp(1);
                // The terms are the lot's, also when a position of it that
                // keeps its own payment-terms text opens them.
                uslOpl->locateContent(m_model.value(m_model.topLevelOf(row), u"id_good").toInt());
                uslOpl->setContent();
                uslOpl->clearMemo();
                // Cleared so that popupClosed writes only text the frame has set since this
                // opening.
                uslOpl->bIsEdited = false;
            } else {
                if (!m_uslPostPopup) {
                    m_uslPostFrame = new TDeliveryPeriodFrame(*uslPost);
                    m_uslPostPopup = new TFramePopup(this, m_uslPostFrame, m_uslPostFrame->Button1);
                    m_uslPostFrame->Button1->setAutoDefault(true);
                    m_uslPostFrame->Button2->setAutoDefault(true);
                    m_uslPostPopup->hidden = [this] { popupClosed(); };
                }
                uslPost->loadFromMainGrid();
                uslPost->iNoFormText = 0;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        // Reported with the normal cursor; the cell stays as it was.
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            GuardedApplication::showCurrentException();
        }
        return false;
    }
    // Set only after a successful load; popupClosed depends on it.
    m_popupCell = index;
    showPopup(terms ? m_uslOplPopup : m_uslPostPopup, index);
    return true;
}

void TUniForm::showPopup(TFramePopup *popup, const QModelIndex &index)
{
    TUniTree *view = cxTreeList1;
    // Column 0 is shown in the band, which covers the grid's column 0.
    if (index.column() == 0 && view->frozenView() && !view->frozenView()->isHidden())
        view = view->frozenView();
    view->scrollTo(index);
    const QRect cell = view->visualRect(index);
    popup->adjustSize();
    QPoint at = view->viewport()->mapToGlobal(cell.bottomLeft());
    if (const QScreen *screen = view->screen()) {
        // Above the cell when there is no room below it.
        const QRect room = screen->availableGeometry();
        // With the screen bottom at 1000, a cell bottom at 900 and a 300-pixel pop-up, the pop-up
        // moves above the cell, but never above the screen's top.
        if (at.y() + popup->height() > room.bottom())
            at.setY(std::max(room.top(), view->viewport()->mapToGlobal(cell.topLeft()).y() - popup->height()));
        // Kept within the screen's width; a pop-up wider than the screen starts at its left edge.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popup->width())));
    }
    popup->move(at);
    popup->show();
    // The keyboard starts at the frame's first control.
    for (QWidget *w = popup->nextInFocusChain(); w != popup; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(popup)) {
            w->setFocus(Qt::PopupFocusReason);
            break;
        }
    }
}

void TUniForm::popupClosed()
{
    // A second hide, or one from the destructor, finds the cell cleared and does nothing.
    if (!m_popupCell.isValid())
        return;
    const int c = m_popupCell.column();
    const bool terms = m_model.tpl()[c].kind() == EditorKind::PaymentPopup;
    // Cleared before writing, so a hide triggered during the write is ignored.
    m_popupCell = QPersistentModelIndex();
    try {
        if (terms) {
            // Only a text the frame composed since it opened (or emptied by a
            // failed check) goes into the row.
            if (uslOpl->bIsEdited) {
                uslOpl->bIsEdited = false;
                const QString text = uslOpl->memoText().trimmed();
                // The trimmed memo goes into the focused row's usl_opl, or null when empty.
                m_model.setValue(m_model.focusedRow(), u"usl_opl", text.isEmpty() ? QVariant() : QVariant(text));
                m_model.Edited(c);
            }
        } else {
            // Delivery periods are always closed up and marked edited, changed or not.
            uslPost->closeUp();
            m_model.Edited(c);
        }
    } catch (...) {
        GuardedApplication::showCurrentException();
    }
    // Focus returns to the grid only while the form is shown.
    if (isVisible())
        cxTreeList1->setFocus(Qt::PopupFocusReason);
}

std::optional<SendResult> TUniForm::SendBid()
{
    // Without a data module there is nothing to send, and no result is returned.
    if (!m_model.dataModule())
        return std::nullopt;
    QSet<QModelIndex> rows;
    // Selected cells are reduced to their rows, so three cells in one row and one cell in another
    // count as 2.
    for (const QModelIndex &i : cxTreeList1->selectionModel()->selectedIndexes())
        rows.insert(i.siblingAtColumn(0));
    TBidSender sender(m_model, *m_model.dataModule());
    if (sessionKey)
        sender.sessionKey = sessionKey;
    // endEditing is passed to the sender to call; the sender decides when.
    return sender.SendBid(int(rows.size()), [this] { endEditing(); });
}

} // namespace tramelo
