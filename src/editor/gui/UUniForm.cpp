#include "editor/gui/UUniForm.h"

#include "app/gui/GuardedApplication.h"

#include "editor/DeliveryPeriod.h"
#include "editor/ModelRowAccess.h"
#include "editor/SentLots.h"
#include "editor/TypedInput.h"
#include "editor/UslOplUnitNew.h"
#include "editor/gui/DeliveryPeriodFrame.h"
#include "editor/gui/InputHints.h"
#include "editor/gui/ListKeys.h"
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
#include <QToolTip>
#include <QHelpEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace tramelo {

// The drop-down window of a pop-up cell. It holds the cell's frame; Escape
// closes it as any pop-up, Enter saves (a focused button takes Enter itself,
// an open list its own Enter and Escape), and the editor hears when it hides,
// whatever closed it. While "Сохранить" runs, a message box may close it (a
// window shown closes every pop-up): it is held then, and comes back as it
// was unless the frame is done.
class TFramePopup : public QFrame {
public:
    TFramePopup(QWidget *parent, QWidget *frame, QPushButton *save) : QFrame(parent, Qt::Popup), m_save(save)
    {
        setFrameShape(QFrame::Box);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(frame);
    }
    std::function<void()> hidden;

    void hold()
    {
        m_held = true;
        m_hiddenWhileHeld = false;
    }
    void release(bool done)
    {
        m_held = false;
        if (done) {
            if (isVisible())
                hide();
            else if (m_hiddenWhileHeld && hidden)
                hidden();
        } else if (m_hiddenWhileHeld) {
            show();
            activateWindow();
        }
        m_hiddenWhileHeld = false;
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && !(event->modifiers() & ~Qt::KeypadModifier)) {
            if (m_save->isEnabled())
                m_save->click();
            event->accept();
            return;
        }
        QFrame::keyPressEvent(event);
    }
    void hideEvent(QHideEvent *event) override
    {
        QFrame::hideEvent(event);
        if (m_held) {
            m_hiddenWhileHeld = true;
            return;
        }
        if (hidden)
            hidden();
    }

private:
    QPushButton *m_save;
    bool m_held = false;
    bool m_hiddenWhileHeld = false;
};

namespace {

constexpr int kMemoLength = 3900;
constexpr int kIndicatorWidth = 20;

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

// The list cell's editor. Keys never choose while the list is closed: a
// letter opens the list and looks for its entry there, the arrows open it,
// the wheel does nothing; the choice is Enter or a click in the open list.
class ListCellEditor : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!isEditable() && !view()->isVisible()) {
            const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            const bool letter = !command && !event->text().isEmpty() && event->text().at(0).isPrint();
            const bool moves = !command
                && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_PageUp
                    || event->key() == Qt::Key_PageDown || event->key() == Qt::Key_Home || event->key() == Qt::Key_End);
            if (letter || moves) {
                showPopup();
                if (letter)
                    view()->keyboardSearch(event->text());
                event->accept();
                return;
            }
        }
        QComboBox::keyPressEvent(event);
    }
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
};

} // namespace

// ---------------------------------------------------------------- date editor

TDateCellEditor::TDateCellEditor(QWidget *parent, THintLine *hint) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setInputMask(QStringLiteral("00.00.0000;_"));
    m_edit->setAlignment(Qt::AlignCenter);
    // Checked as typed: no day 35, no month 13, no 31.02.
    m_edit->setValidator(new TTypedValidator(TTypedValidator::Date, m_edit));
    sayRefusedKeys(m_edit, hint, QStringLiteral("Дата вводится цифрами: дд.мм.гггг"));
    sayUnfinished(m_edit, hint);
    // The buttons are the mouse's; Tab goes on to the next cell.
    m_clear = new QToolButton(this);
    m_clear->setText(QStringLiteral("Сброс"));
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_today = new QToolButton(this);
    m_today->setText(QStringLiteral("Сегодня"));
    m_today->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_clear);
    layout->addWidget(m_today);
    setFocusProxy(m_edit);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_edit->clear();
        emit done();
    });
    connect(m_today, &QToolButton::clicked, this, [this] {
        setDate(QDate::currentDate());
        emit done();
    });
}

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

bool TDateCellEditor::isEmpty() const
{
    QString digits = m_edit->text();
    digits.remove(QLatin1Char('.')).remove(QLatin1Char('_'));
    return digits.trimmed().isEmpty();
}

QDate TDateCellEditor::date() const
{
    return QDate::fromString(m_edit->text(), QStringLiteral("dd.MM.yyyy"));
}

// ---------------------------------------------------------------- delegate

TUniFormDelegate::TUniFormDelegate(TBidRowModel &model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

QWidget *TUniFormDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int c = index.column();
    const EditorColumn &col = m_model.tpl()[c];
    switch (col.kind()) {
    case EditorKind::List: {
        auto *combo = new ListCellEditor(parent);
        combo->setEditable(col.readonly != 0);
        if (combo->isEditable() && col.txtEditLength > 0)
            combo->lineEdit()->setMaxLength(col.txtEditLength);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The list is asked for every time it opens: the answer depends on the row.
        m_model.setFocusedRow(index);
        try {
            combo->addItems(m_model.LoadCombo(c));
        } catch (...) {
            // No list, no editor; the error goes to the general report.
            delete combo;
            GuardedApplication::showCurrentException();
            return nullptr;
        }
        auto *self = const_cast<TUniFormDelegate *>(this);
        connect(combo, &QComboBox::activated, self, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        keepListKeysInTheList(combo);
        fitListToEntries(combo);
        QTimer::singleShot(0, combo, [combo] {
            if (combo->isVisible() && !combo->view()->isVisible())
                combo->showPopup();
        });
        return combo;
    }
    case EditorKind::Text:
    case EditorKind::MaskedText: {
        auto *edit = new QLineEdit(parent);
        edit->setAlignment(Qt::AlignCenter);
        const QString caption = col.caption.simplified();
        QString refused;
        if (col.txtEditLength > 0) {
            edit->setMaxLength(col.txtEditLength);
            refused = QStringLiteral("В поле «%1» не больше %2 знаков").arg(caption).arg(col.txtEditLength);
        }
        if (col.kind() == EditorKind::MaskedText && !col.rec.SetMaskEdit().isEmpty()) {
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(col.rec.SetMaskEdit()), edit));
            refused = QStringLiteral("Поле «%1» не принимает этот знак").arg(caption)
                + (col.txtEditLength > 0 ? QStringLiteral(" (или в нем уже %1 знаков)").arg(col.txtEditLength) : QString());
        }
        sayRefusedKeys(edit, m_hint, refused);
        return edit;
    }
    case EditorKind::Memo:
        return new MemoEditor(parent);
    case EditorKind::Money2:
    case EditorKind::Money4: {
        // Checked as typed: letters are refused, and so is a number whose
        // blanks do not part thousands ("1 2" is no twelve).
        auto *edit = new QLineEdit(parent);
        edit->setAlignment(Qt::AlignCenter);
        edit->setValidator(new TTypedValidator(TTypedValidator::Amount, edit));
        sayRefusedKeys(edit, m_hint, CheckTypedAmount(QStringLiteral("x")).why);
        return edit;
    }
    case EditorKind::Date: {
        auto *editor = new TDateCellEditor(parent, m_hint);
        auto *self = const_cast<TUniFormDelegate *>(this);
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
    const QVariant v = m_model.value(index, index.column());
    const EditorColumn &col = m_model.tpl()[index.column()];
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // The row's own item, also when another item shows the same text.
        int i = m_model.chosenListItem(index, index.column());
        if (i >= combo->count() || (i >= 0 && combo->itemText(i) != v.toString()))
            i = combo->findText(v.toString());
        combo->setCurrentIndex(i);
        if (i < 0 && combo->isEditable())
            combo->setEditText(v.toString());
    } else if (auto *date = qobject_cast<TDateCellEditor *>(editor)) {
        date->setDate(v);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
        memo->setPlainText(variantToText(v));
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        if (col.isMoney()) {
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
    // is reported and the grid goes on. The row as it was can be had back.
    const QVector<QVariant> before = m_model.rowValues(index);
    m_model.beginUserChange(index);
    try {
        post(editor, model, index);
    } catch (...) {
        GuardedApplication::showCurrentException();
    }
    m_model.endUserChange();
    // A choice that emptied other fields of the row says so.
    const QVector<QVariant> after = m_model.rowValues(index);
    int cleared = 0;
    for (int c = 0; c < before.size() && c < after.size(); ++c) {
        if (c == index.column() || c == index.column() + 1 || !m_model.columnVisible(c))
            continue;
        if (!variantToText(before[c]).isEmpty() && variantToText(after[c]).isEmpty())
            ++cleared;
    }
    if (cleared > 0)
        emit const_cast<TUniFormDelegate *>(this)->fieldsCleared(index, cleared);
}

void TUniFormDelegate::post(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    const int c = index.column();
    const EditorColumn &col = m_model.tpl()[c];
    m_model.setFocusedRow(index);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // The item chosen is the one at its position: items may share a text.
        const QString text = combo->currentText();
        const int i = combo->currentIndex();
        const QStringList &pairs = m_model.saArray();
        if (i >= 0 && combo->itemText(i) == text && 2 * qsizetype(i) < pairs.size() && pairs[2 * i] == text) {
            m_model.ChooseFromList(c, i);
        } else if (combo->isEditable() && !text.isEmpty()) {
            m_model.setValue(index, c, text); // free text besides the list
            m_model.ListTextChanged(c, text);
        } else {
            return;
        }
        m_model.Edited(c);
    } else if (auto *date = qobject_cast<TDateCellEditor *>(editor)) {
        if (date->isEmpty()) {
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
        m_model.setValue(index, c, text.isEmpty() ? QVariant() : QVariant(text));
        m_model.Edited(c);
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        const QString text = edit->text();
        if (col.isMoney()) {
            QVariant typed;
            if (!text.trimmed().isEmpty()) {
                const auto v = ParseTypedAmount(text);
                if (!v) {
                    if (m_hint)
                        m_hint->say(QStringLiteral("Значение «%1» не принято. %2").arg(text, CheckTypedAmount(text).why), true);
                    return;
                }
                typed = *v;
            }
            m_model.SetMoney(index, c, typed);
        } else {
            m_model.setValue(index, c, text.isEmpty() ? QVariant() : QVariant(text));
        }
        m_model.Edited(c);
    }
}

bool TUniFormDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(object);
    const auto *amount = edit ? qobject_cast<const TTypedValidator *>(edit->validator()) : nullptr;
    if (amount && m_hint) {
        const TypedCheck r = amount->check(edit->text());
        if (r.state != TypedState::Acceptable) {
            if (event->type() == QEvent::KeyPress) {
                const int k = static_cast<QKeyEvent *>(event)->key();
                if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab || k == Qt::Key_Backtab)
                    m_hint->say(r.why, true);
            } else if (event->type() == QEvent::FocusOut) {
                m_hint->say(QStringLiteral("Значение «%1» не принято. %2").arg(edit->text(), r.why), true);
            }
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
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
    const QSize own = QStyledItemDelegate::sizeHint(option, index);
    if (!m_grid || !index.isValid())
        return own;
    return QSize(own.width(), rowHeight(option, index));
}

int TUniFormDelegate::rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QModelIndex row = index.siblingAtColumn(0);
    if (m_heights) {
        if (const auto known = m_heights->find(row))
            return *known;
    }
    const int columns = index.model()->columnCount(index.parent());
    int first = 0;
    while (first < columns && m_grid->isColumnHidden(first))
        ++first;
    // The branch area of the first shown column: the indicator, and the
    // indent of a sub-row.
    const int depth = index.parent().isValid() ? 2 : 1;
    int height = 1;
    for (int c = first; c < columns; ++c) {
        if (m_grid->isColumnHidden(c))
            continue;
        int width = m_grid->columnWidth(c);
        if (c == first)
            width -= m_grid->indentation() * depth;
        QStyleOptionViewItem opt = option;
        opt.rect = QRect(0, 0, std::max(width, 1), std::max(option.rect.height(), 1));
        height = std::max(height, QStyledItemDelegate::sizeHint(opt, index.siblingAtColumn(c)).height());
    }
    if (m_heights)
        m_heights->store(row, height);
    return height;
}

std::optional<int> TRowHeights::find(const QModelIndex &row) const
{
    const auto it = m_cache.constFind(row.internalPointer());
    if (it == m_cache.cend())
        return std::nullopt;
    return *it;
}

// ---------------------------------------------------------------- tree

TUniTree::TUniTree(TBidRowModel &model, QWidget *parent) : QTreeView(parent), m_model(model)
{
    setUp();
}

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
    // An accepted lot's indicator changes with no change of the rows.
    connect(&TSentLots::of(m_model), &TSentLots::lotAccepted, this, [this] { viewport()->update(); });
    setTabKeyNavigation(true);
    // Tab moves between cells inside the grid but never into it.
    setFocusPolicy(Qt::ClickFocus);
    setExpandsOnDoubleClick(false);
    setIndentation(kIndicatorWidth);
    setWordWrap(true);
    setUniformRowHeights(false);
    setAllColumnsShowFocus(false);
    // A row is selected whole, so that it shows selected in the band too.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows scroll by whole rows, the same in the grid and its fixed band.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    header()->setSectionsMovable(false);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setMinimumHeight(60);
    header()->setStretchLastSection(false);
}

bool TUniTree::editing() const
{
    return state() == EditingState || (m_frozen && m_frozen->state() == EditingState);
}

void TUniTree::freezeFirstColumn(QAbstractItemDelegate *bandDelegate)
{
    if (m_frozen || m_grid || !model())
        return;
    m_frozen = new TUniTree(m_model, this);
    m_frozen->setObjectName(QStringLiteral("cxTreeList1Fixed"));
    m_frozen->setModel(model());
    m_frozen->setSelectionModel(selectionModel());
    m_frozen->setItemDelegate(bandDelegate);
    m_frozen->header()->setSectionResizeMode(QHeaderView::Fixed);

    // Vertical position: the grid leads; the band follows, and hands on only
    // what scrolls it by itself (the wheel over it).
    QScrollBar *mine = verticalScrollBar();
    QScrollBar *band = m_frozen->verticalScrollBar();
    const auto follow = [this, mine, band] {
        const QScopedValueRollback<bool> guard(m_bandFollowing, true);
        band->setValue(mine->value());
    };
    connect(mine, &QScrollBar::valueChanged, m_frozen, follow);
    connect(mine, &QScrollBar::rangeChanged, m_frozen, follow);
    connect(band, &QScrollBar::rangeChanged, m_frozen, follow);
    connect(band, &QScrollBar::valueChanged, this, [this, mine](int v) {
        if (!m_bandFollowing)
            mine->setValue(v);
    });
    // Expanded lots: each view tells the other (neither tells twice).
    connect(this, &QTreeView::expanded, m_frozen, &QTreeView::expand);
    connect(this, &QTreeView::collapsed, m_frozen, &QTreeView::collapse);
    connect(m_frozen, &QTreeView::expanded, this, &QTreeView::expand);
    connect(m_frozen, &QTreeView::collapsed, this, &QTreeView::collapse);
    connect(header(), &QHeaderView::sectionResized, this, [this](int logical) {
        if (logical == 0)
            syncFrozen();
    });
    syncFrozen();
}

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

void TUniTree::relayoutRows()
{
    scheduleDelayedItemsLayout();
    if (m_frozen)
        m_frozen->scheduleDelayedItemsLayout();
}

bool TUniTree::frozenShown() const
{
    return m_frozen && !m_frozen->isHidden();
}

int TUniTree::frozenWidth() const
{
    return frozenShown() ? m_frozen->width() : 0;
}

void TUniTree::updateGeometries()
{
    QTreeView::updateGeometries();
    if (!m_frozen)
        return;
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
    m_frozen->setGeometry(rows.left(), rows.top() - caption, std::min(columnWidth(0), rows.width()),
                          rows.height() + caption);
    m_frozen->updateGeometries();
    m_frozen->raise();
}

void TUniTree::scrollTo(const QModelIndex &index, ScrollHint hint)
{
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
    if (index.column() == 0) {
        bar->setValue(before);
        return;
    }
    const int left = visualRect(index).left();
    if (left < frozenWidth())
        bar->setValue(bar->value() - (frozenWidth() - left));
}

QString TUniTree::acceptedLotText(const QModelIndex &row) const
{
    if (!row.isValid() || m_model.isSubRow(row.siblingAtColumn(0)))
        return {};
    const std::optional<TSentLots::Lot> taken = TSentLots::of(m_model).acceptedLot(row.siblingAtColumn(0));
    if (!taken)
        return {};
    return taken->numLot.isEmpty() ? QStringLiteral("Лот подан") : QStringLiteral("Лот подан: заявка №%1").arg(taken->numLot);
}

void TUniTree::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
    // The lot number of an accepted lot, at the right of its first shown cell.
    if (index.parent().isValid() || !TSentLots::of(m_model).acceptedLot(index.siblingAtColumn(0)))
        return;
    const QString numLot = TSentLots::of(m_model).acceptedLot(index.siblingAtColumn(0))->numLot;
    if (numLot.isEmpty())
        return;
    int first = 0;
    while (first < m_model.columnCount() && isColumnHidden(first))
        ++first;
    QRect cell = visualRect(index.siblingAtColumn(first));
    if (!cell.isValid())
        return;
    painter->save();
    QFont small = painter->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small.setBold(true);
    painter->setFont(small);
    painter->setPen(QColor(0x00, 0x40, 0x90));
    painter->drawText(cell.adjusted(0, 1, -3, 0), Qt::AlignRight | Qt::AlignTop, QStringLiteral("№") + numLot);
    painter->restore();
}

bool TUniTree::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString text = acceptedLotText(indexAt(help->pos()));
        if (!text.isEmpty()) {
            QToolTip::showText(help->globalPos(), text, viewport());
            return true;
        }
    }
    return QTreeView::viewportEvent(event);
}

bool TUniTree::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (index.isValid()) {
        // The first column is edited in the fixed band, the others in the grid.
        if (m_grid && index.column() != 0)
            return m_grid->edit(index, trigger, event);
        if (frozenShown() && index.column() == 0)
            return m_frozen->edit(index, trigger, event);
        TUniTree *grid = m_grid ? m_grid : this;
        const bool opening = trigger == AllEditTriggers || (trigger != SelectedClicked && (editTriggers() & trigger));
        // Asked by the trader (a key, a double click) for a cell that cannot
        // be edited now: he is told why.
        const bool asked = trigger == DoubleClicked || trigger == EditKeyPressed || trigger == AnyKeyPressed;
        if (asked && !editing() && !(index.flags() & Qt::ItemIsEditable) && grid->refused) {
            grid->refused(index);
            return false;
        }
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
    const QList<int> columns = m_model.visibleColumns();
    if (!current.isValid() || columns.isEmpty())
        return QTreeView::moveCursor(action, modifiers);
    const qsizetype at = columns.indexOf(current.column());
    if (action == MoveNext) {
        if (at >= 0 && at + 1 < columns.size())
            return current.siblingAtColumn(columns[at + 1]);
        const QModelIndex below = indexBelow(current.siblingAtColumn(0));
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
    if (open && state() != EditingState && currentIndex().isValid()) {
        edit(currentIndex(), EditKeyPressed, event);
        return;
    }
    // Ctrl+Z puts back the row as it was before the last change (a cell
    // editor that is open undoes its own typing).
    if (event->matches(QKeySequence::Undo) && !editing()) {
        TUniTree *grid = m_grid ? m_grid : this;
        if (grid->undo)
            grid->undo();
        event->accept();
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
    // A lot accepted in this run and unchanged since: a check mark on blue
    // in place of its number (the number is in the row and its tool-tip).
    const bool accepted = lot && !acceptedLotText(row).isEmpty();
    painter->save();
    QColor fill = palette().color(QPalette::Window);
    if (accepted)
        fill = QColor(0xB8, 0xDC, 0xFF);
    else if (lot && m_model.lotOnServer(row))
        fill = QColor(Qt::green);
    painter->fillRect(cell, fill);
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawRect(cell.adjusted(0, 0, -1, -1));
    painter->setPen(palette().color(QPalette::WindowText));
    // A lot with sub-rows shows its expand mark at the left of the cell and
    // its number beside it.
    const bool parent = m_model.hasSubRows(row);
    const int mark = parent ? kIndicatorWidth * 2 / 5 : 0;
    if (accepted) {
        QFont bold = painter->font();
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(QColor(0x00, 0x40, 0x90));
    }
    painter->drawText(cell.adjusted(mark, 0, 0, 0), Qt::AlignCenter,
                      accepted ? QStringLiteral("✔") : m_model.indicatorText(row));
    if (parent) {
        QStyleOption opt;
        opt.initFrom(this);
        opt.rect = QRect(cell.left() + 1, cell.top(), mark, cell.height());
        opt.state |= QStyle::State_Item | QStyle::State_Children;
        if (isExpanded(row))
            opt.state |= QStyle::State_Open;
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
    cxTreeList1 = new TUniTree(m_model, this);
    layout->addWidget(cxTreeList1);
    hintLine = new THintLine(this);
    hintLine->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(hintLine);
    // The row heights follow the model before the views hear of a change:
    // these connections come first.
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
                    m_heights.forget(m_model.index(r, 0, topLeft.parent()));
            });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { m_heights.clear(); });
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, [this] { m_heights.clear(); });
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_heights.clear(); });
    cxTreeList1->setModel(&m_model);
    m_delegate = new TUniFormDelegate(m_model, this);
    m_delegate->setGrid(cxTreeList1, &m_heights);
    m_delegate->setHint(hintLine);
    cxTreeList1->setItemDelegate(m_delegate);
    auto *bandDelegate = new TUniFormDelegate(m_model, this);
    bandDelegate->setGrid(cxTreeList1, &m_heights);
    bandDelegate->setHint(hintLine);
    cxTreeList1->freezeFirstColumn(bandDelegate);
    // Rows wrap at the grid's column widths: another width or another set of
    // shown columns, other heights.
    connect(cxTreeList1->header(), &QHeaderView::sectionResized, this, [this] {
        m_heights.clear();
        cxTreeList1->relayoutRows();
    });
    cxTreeList1->openPopup = [this](const QModelIndex &cell) { return openPopup(cell); };
    cxTreeList1->undo = [this] { undo(); };
    cxTreeList1->refused = [this](const QModelIndex &cell) {
        hintLine->say(m_model.whyNotEditable(cell.siblingAtColumn(0), cell.column()), true);
    };
    for (TUniFormDelegate *d : {m_delegate, bandDelegate})
        connect(d, &TUniFormDelegate::fieldsCleared, this, &TUniForm::sayFieldsCleared);
    setFocusPolicy(Qt::NoFocus);

    // The pop-up frames work on this editor's focused row.
    uslOpl = dynamic_cast<TUslOplIntrnlNew *>(terms);
    auto *rowAccess = new TModelRowAccess(this);
    rowAccess->model = &m_model;
    uslPost = new TdeliveryPeriod(dm, &host, rowAccess, this);

    connect(&m_model, &QAbstractItemModel::modelReset, this, &TUniForm::syncColumns);
    connect(&m_model, &QAbstractItemModel::headerDataChanged, this, &TUniForm::syncColumns);
    connect(&m_model, &TBidRowModel::listRequestStarted, this,
            [] { QApplication::setOverrideCursor(Qt::WaitCursor); });
    connect(&m_model, &TBidRowModel::listRequestFinished, this, [] { QApplication::restoreOverrideCursor(); });
    connect(&m_model, &TBidRowModel::focusedRowChanged, this, &TUniForm::focusCell);
    connect(&m_model, &TBidRowModel::collapsedChanged, this, [this](const QModelIndex &lot, bool collapsed) {
        if (m_syncing)
            return;
        m_syncing = true;
        cxTreeList1->setExpanded(lot, !collapsed);
        m_syncing = false;
    });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int, int) {
        if (parent.isValid() && !m_model.isCollapsed(parent)) {
            m_syncing = true;
            cxTreeList1->setExpanded(parent, true);
            m_syncing = false;
        }
    });
    connect(cxTreeList1, &QTreeView::collapsed, this, [this](const QModelIndex &lot) {
        if (m_syncing)
            return;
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
                if (current.siblingAtColumn(0) != previous.siblingAtColumn(0))
                    m_model.setFocusedRow(current.siblingAtColumn(0));
                if (current.isValid() && current.column() != previous.column()) {
                    try {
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
    delete m_uslOplPopup;
    delete m_uslPostPopup;
}

void TUniForm::Create(int bidType, int typeMarket)
{
    m_model.Create(bidType, typeMarket);
    m_model.bid_type = bidType;
    m_model.type_market = typeMarket;
}

void TUniForm::syncColumns()
{
    const BidTemplate &tpl = m_model.tpl();
    for (int c = 0; c < tpl.count(); ++c) {
        cxTreeList1->setColumnHidden(c, !m_model.columnVisible(c));
        if (!tpl[c].width.isNull())
            cxTreeList1->setColumnWidth(c, tpl[c].width.toInt());
    }
    cxTreeList1->header()->setSectionResizeMode(QHeaderView::Fixed);
    cxTreeList1->syncFrozen();
    m_heights.clear();
    cxTreeList1->relayoutRows();
}

void TUniForm::followFocusedRow(bool on)
{
    m_followFocus = on;
    if (on)
        focusCell(m_model.focusedRow());
}

void TUniForm::focusCell(const QModelIndex &row)
{
    if (m_syncing || !m_followFocus)
        return;
    m_syncing = true;
    if (!row.isValid()) {
        cxTreeList1->setCurrentIndex(QModelIndex());
    } else {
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
    if (row.isValid())
        cxTreeList1->setFocus(); // the new row is typed into from the keyboard
    return row;
}

bool TUniForm::DelNode()
{
    endEditing();
    const QModelIndex row = m_model.focusedRow();
    if (!row.isValid())
        return false;
    // A row with anything of the trader's in it goes only when he says so.
    if (!m_model.isBlank(row)) {
        MessageBoxRequest ask;
        ask.text = deleteQuestion(row);
        ask.caption = QStringLiteral("Удаление строки");
        ask.icon = MsgIcon::Question;
        ask.buttons = MsgButtons::YesNo;
        if (showMessageBox(ask) != MsgResult::Yes)
            return false;
    }
    m_model.DelNode();
    return true;
}

QString TUniForm::deleteQuestion(const QModelIndex &row) const
{
    // The row named as the grid shows it: its number and its good.
    const QModelIndex lot = m_model.topLevelOf(row);
    const auto named = [this](const QModelIndex &r) {
        QString name = m_model.displayText(r, 0).simplified();
        return name.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(name);
    };
    if (m_model.isSubRow(row))
        return QStringLiteral("Удалить из редактора позицию %1%2 лота %3?")
            .arg(m_model.indicatorText(row), named(row), m_model.indicatorText(lot));
    const int positions = m_model.subRowCount(row);
    return QStringLiteral("Удалить из редактора лот %1%2%3?")
        .arg(m_model.indicatorText(row), named(row),
             positions > 0 ? QStringLiteral(" со всеми его позициями (%1)").arg(positions) : QString());
}

bool TUniForm::GetDBEditLot(const QString &sIdGood, const QString &sAddGood, const QString &sIsMyLot,
                            const QString &sFromOff)
{
    endEditing();
    return m_model.GetDBEditLot(sIdGood, sAddGood, sIsMyLot, sFromOff);
}

void TUniForm::undo()
{
    if (!m_model.Undo()) {
        hintLine->say(QStringLiteral("Отменять нечего."), true, 3000);
        return;
    }
    hintLine->clearHint();
    const QModelIndex row = m_model.focusedRow();
    if (row.isValid())
        cxTreeList1->scrollTo(row.siblingAtColumn(cxTreeList1->currentIndex().column() >= 0
                                                      ? cxTreeList1->currentIndex().column()
                                                      : 0));
}

void TUniForm::sayFieldsCleared(const QModelIndex &cell, int count)
{
    TUniTree *view = cxTreeList1;
    if (cell.column() == 0 && view->frozenView() && !view->frozenView()->isHidden())
        view = view->frozenView();
    Q_UNUSED(view);
    const QString caption = m_model.tpl()[cell.column()].caption.simplified();
    hintLine->say(QStringLiteral("Поля, зависящие от «%1», очищены (%2). Вернуть как было: Ctrl+Z")
                      .arg(caption)
                      .arg(count));
}

void TUniForm::setFieldAnalog()
{
    if (isVisible())
        m_model.setFieldAnalog();
}

// ---------------------------------------------------------------- pop-ups

QWidget *TUniForm::openPopupWindow() const
{
    for (QWidget *popup : {static_cast<QWidget *>(m_uslOplPopup), static_cast<QWidget *>(m_uslPostPopup)}) {
        if (popup && popup->isVisible())
            return popup;
    }
    return nullptr;
}

bool TUniForm::openPopup(const QModelIndex &index)
{
    const bool terms = m_model.tpl()[index.column()].kind() == EditorKind::PaymentPopup;
    if ((terms && !uslOpl) || openPopupWindow())
        return false;
    const QModelIndex row = index.siblingAtColumn(0);
    m_model.setFocusedRow(row);
    std::exception_ptr failure;
    {
        // The frames ask the server for their lists.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        try {
            if (terms) {
                if (!m_uslOplPopup) {
                    m_uslOplFrame = new TUslOplFrame(*uslOpl);
                    m_uslOplPopup = new TFramePopup(this, m_uslOplFrame, m_uslOplFrame->Button1);
                    m_uslOplFrame->Button1->setAutoDefault(true);
                    m_uslOplFrame->Button2->setAutoDefault(true);
                    m_uslOplPopup->hidden = [this] { popupClosed(); };
                    connect(m_uslOplFrame, &TUslOplFrame::saving, this, [this] { m_uslOplPopup->hold(); });
                    connect(m_uslOplFrame, &TUslOplFrame::saved, this, [this](bool done) { m_uslOplPopup->release(done); });
                }
                uslOpl->openVolumes();
                uslOpl->setTypeApp(1);
                // The terms are the lot's, also when a position of it that
                // keeps its own payment-terms text opens them.
                uslOpl->locateContent(m_model.value(m_model.topLevelOf(row), u"id_good").toInt());
                uslOpl->setContent();
                uslOpl->clearMemo();
                uslOpl->bIsEdited = false;
            } else {
                if (!m_uslPostPopup) {
                    m_uslPostFrame = new TDeliveryPeriodFrame(*uslPost);
                    m_uslPostPopup = new TFramePopup(this, m_uslPostFrame, m_uslPostFrame->Button1);
                    m_uslPostFrame->Button1->setAutoDefault(true);
                    m_uslPostFrame->Button2->setAutoDefault(true);
                    m_uslPostPopup->hidden = [this] { popupClosed(); };
                    connect(m_uslPostFrame, &TDeliveryPeriodFrame::saving, this, [this] { m_uslPostPopup->hold(); });
                    connect(m_uslPostFrame, &TDeliveryPeriodFrame::saved, this,
                            [this](bool done) { m_uslPostPopup->release(done); });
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
    m_popupCell = index;
    showPopup(terms ? m_uslOplPopup : m_uslPostPopup, index);
    return true;
}

void TUniForm::showPopup(TFramePopup *popup, const QModelIndex &index)
{
    TUniTree *view = cxTreeList1;
    if (index.column() == 0 && view->frozenView() && !view->frozenView()->isHidden())
        view = view->frozenView();
    view->scrollTo(index);
    const QRect cell = view->visualRect(index);
    popup->adjustSize();
    QPoint at = view->viewport()->mapToGlobal(cell.bottomLeft());
    if (const QScreen *screen = view->screen()) {
        // Above the cell when there is no room below it.
        const QRect room = screen->availableGeometry();
        if (at.y() + popup->height() > room.bottom())
            at.setY(std::max(room.top(), view->viewport()->mapToGlobal(cell.topLeft()).y() - popup->height()));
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
    if (!m_popupCell.isValid())
        return;
    const int c = m_popupCell.column();
    const bool terms = m_model.tpl()[c].kind() == EditorKind::PaymentPopup;
    m_popupCell = QPersistentModelIndex();
    try {
        if (terms) {
            // Only a text the frame composed since it opened (or emptied by a
            // failed check) goes into the row.
            if (uslOpl->bIsEdited) {
                uslOpl->bIsEdited = false;
                const QString text = uslOpl->memoText().trimmed();
                m_model.setValue(m_model.focusedRow(), u"usl_opl", text.isEmpty() ? QVariant() : QVariant(text));
                m_model.Edited(c);
            }
        } else {
            uslPost->closeUp();
            m_model.Edited(c);
        }
    } catch (...) {
        GuardedApplication::showCurrentException();
    }
    if (isVisible())
        cxTreeList1->setFocus(Qt::PopupFocusReason);
}

std::optional<SendResult> TUniForm::SendBid()
{
    if (!m_model.dataModule())
        return std::nullopt;
    QSet<QModelIndex> rows;
    for (const QModelIndex &i : cxTreeList1->selectionModel()->selectedIndexes())
        rows.insert(i.siblingAtColumn(0));
    TBidSender sender(m_model, *m_model.dataModule());
    if (sessionKey)
        sender.sessionKey = sessionKey;
    return sender.SendBid(int(rows.size()), [this] { endEditing(); });
}

} // namespace tramelo
