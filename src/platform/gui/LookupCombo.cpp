#include "platform/gui/LookupCombo.h"

#include "platform/gui/FullTextToolTips.h"
#include "remote/DataSource.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace tramelo {

TLookupCombo::TLookupCombo(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    m_list = new QTreeView(this);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->header()->setSectionsMovable(false);
    // A plain list has no captions and its one column fills the list; a
    // source's columns bring their captions and widths.
    m_list->setHeaderHidden(true);
    m_list->header()->setStretchLastSection(true);
    setView(m_list);
    showFullTextOnHover(m_list);
    // The whole text of the entry shown, when the box is narrower than it.
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!m_source)
            setToolTip(text);
    });

    connect(this, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (m_silent || !m_source)
            return;
        const QVariant key = row >= 0 ? m_source->value(row, m_keyField) : QVariant();
        if (row >= 0)
            m_source->setCurrentRow(row);
        if (key == m_key && key.isNull() == m_key.isNull())
            return;
        m_key = key;
        emit editValueChanged();
    });
}

void TLookupCombo::setSource(TDataSource *source, const QString &keyField, const QList<ListColumn> &columns)
{
    m_source = source;
    m_list->setHeaderHidden(false);
    m_list->header()->setStretchLastSection(false);
    m_keyField = keyField;
    m_columns = columns;
    m_silent = true;
    setModel(source);
    m_silent = false;
    if (!columns.isEmpty())
        setModelColumn(qMax(0, source->fieldColumn(columns.first().field)));
    // While the source reloads, the box passes through other rows: none of
    // them is a choice.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_keyBeforeReset = m_key;
        m_silent = true;
    });
    connect(source, &QAbstractItemModel::modelReset, this, [this] { keepChoiceOverReset(); });
    applyColumns();
}

void TLookupCombo::applyColumns()
{
    if (!m_source)
        return;
    if (!m_columns.isEmpty())
        setModelColumn(qMax(0, m_source->fieldColumn(m_columns.first().field)));
    QHeaderView *h = m_list->header();
    for (int c = 0; c < m_source->columnCount(); ++c)
        m_list->setColumnHidden(c, true);
    int visual = 0;
    for (const ListColumn &lc : m_columns) {
        const int c = m_source->fieldColumn(lc.field);
        if (c < 0)
            continue;
        m_list->setColumnHidden(c, false);
        h->moveSection(h->visualIndex(c), visual++);
        h->setSectionResizeMode(c, lc.fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
        m_source->setHeaderData(c, Qt::Horizontal, lc.caption);
        h->resizeSection(c, fittedWidth(c, lc.width));
    }
}

int TLookupCombo::fittedWidth(int column, int width) const
{
    // At least the column's own width; wider when its caption or one of its
    // entries needs it, up to a limit past which an entry shows its whole
    // text on hover.
    constexpr int kMaxColumnWidth = 700;
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 12;
    const QFontMetrics header(m_list->header()->font());
    int needed = header.horizontalAdvance(m_source->headerData(column, Qt::Horizontal).toString()) + padding;
    const QFontMetrics cells(m_list->font());
    const QAbstractItemModel *model = m_list->model();
    for (int r = 0; r < model->rowCount(); ++r)
        needed = qMax(needed, cells.horizontalAdvance(model->index(r, column).data().toString()) + padding);
    return qBound(width, needed, qMax(width, kMaxColumnWidth));
}

int TLookupCombo::listWidth() const
{
    int width = 0;
    if (m_source) {
        for (int c = 0; c < m_list->model()->columnCount(); ++c)
            width += m_list->isColumnHidden(c) ? 0 : m_list->header()->sectionSize(c);
    } else {
        // A plain list is as wide as its longest entry.
        const QFontMetrics fm(m_list->font());
        const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 16;
        for (int r = 0; r < count(); ++r)
            width = qMax(width, fm.horizontalAdvance(itemText(r)) + padding);
    }
    width += 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
    return std::max({width, m_dropDownWidth, this->width()});
}

void TLookupCombo::keepChoiceOverReset()
{
    m_silent = true;
    int row = -1;
    if (!m_keyBeforeReset.isNull())
        row = m_source->rowOf(m_keyField, m_keyBeforeReset);
    setCurrentIndex(row);
    m_key = m_keyBeforeReset;
    // The chosen record stays the source's current one for whoever reads it.
    if (row >= 0)
        m_source->setCurrentRow(row);
    m_silent = false;
    if (row < 0 && !m_key.isNull()) {
        m_key = QVariant();
        emit editValueChanged();
    }
    applyColumns();
}

QVariant TLookupCombo::editValue() const
{
    return m_key;
}

void TLookupCombo::setEditValue(const QVariant &key)
{
    m_silent = true;
    const int row = (m_source && !key.isNull()) ? m_source->rowOf(m_keyField, key) : -1;
    setCurrentIndex(row);
    m_key = row >= 0 ? key : QVariant();
    m_silent = false;
}

void TLookupCombo::chooseRow(int row)
{
    setCurrentIndex(row);
}

void TLookupCombo::showPopup()
{
    emit initPopup();
    m_open = true;
    setEditable(false);
    // The entries are those just loaded: the columns and the list fit them.
    applyColumns();
    m_list->setMinimumWidth(listWidth());
    QComboBox::showPopup();
}

void TLookupCombo::hidePopup()
{
    QComboBox::hidePopup();
    if (!m_open)
        return;
    m_open = false;
    // The list hides before the choice made in it is applied: the close-up
    // is announced once it has been.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The chosen record becomes the source's current one for whoever reads it.
            if (m_source && currentIndex() >= 0)
                m_source->setCurrentRow(currentIndex());
            emit closeUp();
        },
        Qt::QueuedConnection);
}

} // namespace tramelo
