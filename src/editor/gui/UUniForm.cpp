#include "editor/gui/UUniForm.h"

#include "app/gui/GuardedApplication.h"

#include "editor/sumAndRound.h"
#include "platform/FormatSettings.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSet>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tramelo {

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

} // namespace

// ---------------------------------------------------------------- date editor

TDateCellEditor::TDateCellEditor(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setInputMask(QStringLiteral("00.00.0000;_"));
    m_edit->setAlignment(Qt::AlignCenter);
    m_clear = new QToolButton(this);
    m_clear->setText(QStringLiteral("Сброс"));
    m_today = new QToolButton(this);
    m_today->setText(QStringLiteral("Сегодня"));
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
        auto *combo = new QComboBox(parent);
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
        if (col.txtEditLength > 0)
            edit->setMaxLength(col.txtEditLength);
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
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("-?[0-9 \\x{00A0}]*([.,][0-9]*)?")), edit));
        return edit;
    }
    case EditorKind::Date: {
        auto *editor = new TDateCellEditor(parent);
        auto *self = const_cast<TUniFormDelegate *>(this);
        connect(editor, &TDateCellEditor::done, self, [self, editor] {
            emit self->commitData(editor);
            emit self->closeEditor(editor);
        });
        return editor;
    }
    default:
        // Labels show only; check boxes toggle in place; the pop-up frames
        // of payment terms and delivery period come with sending.
        return nullptr;
    }
}

void TUniFormDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant v = m_model.value(index, index.column());
    const EditorColumn &col = m_model.tpl()[index.column()];
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const int i = combo->findText(v.toString());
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
    // is reported and the grid goes on.
    try {
        post(editor, model, index);
    } catch (...) {
        GuardedApplication::showCurrentException();
    }
}

void TUniFormDelegate::post(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    const int c = index.column();
    const EditorColumn &col = m_model.tpl()[c];
    m_model.setFocusedRow(index);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const QString text = combo->currentText();
        const int i = combo->findText(text);
        if (i >= 0 && combo->currentIndex() == i) {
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
                bool ok = false;
                const double v = strToFloat(text, &ok);
                if (!ok)
                    return;
                typed = v;
            }
            m_model.SetMoney(index, c, typed);
        } else {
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

// ---------------------------------------------------------------- tree

TUniTree::TUniTree(TBidRowModel &model, QWidget *parent) : QTreeView(parent), m_model(model)
{
    setTabKeyNavigation(true);
    // Tab moves between cells inside the grid but never into it.
    setFocusPolicy(Qt::ClickFocus);
    setExpandsOnDoubleClick(false);
    setIndentation(kIndicatorWidth);
    setWordWrap(true);
    setUniformRowHeights(false);
    setAllColumnsShowFocus(false);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setSectionsMovable(false);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setMinimumHeight(60);
    header()->setStretchLastSection(false);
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
    if (!m_model.hasSubRows(row))
        painter->drawText(cell, Qt::AlignCenter, QString::number(row.row() + 1));
    painter->restore();
    if (m_model.hasSubRows(row))
        QTreeView::drawBranches(painter, cell, index);
}

// ---------------------------------------------------------------- form

TUniForm::TUniForm(TEditorHost &host, Tdata_Mod &dm, PaymentTermsLink *terms, QWidget *parent)
    : QWidget(parent), m_model(host, &dm, terms)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxTreeList1 = new TUniTree(m_model, this);
    layout->addWidget(cxTreeList1);
    cxTreeList1->setModel(&m_model);
    m_delegate = new TUniFormDelegate(m_model, this);
    cxTreeList1->setItemDelegate(m_delegate);
    setFocusPolicy(Qt::NoFocus);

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
}

void TUniForm::focusCell(const QModelIndex &row)
{
    if (m_syncing)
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
    if (isVisible())
        m_model.setFieldAnalog();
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
