#include "platform/gui/LookupCombo.h"

#include "remote/DataSource.h"

#include <QHeaderView>
#include <QTreeView>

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
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionsMovable(false);
    setView(m_list);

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
    m_keyField = keyField;
    m_columns = columns;
    m_silent = true;
    setModel(source);
    m_silent = false;
    if (!columns.isEmpty())
        setModelColumn(qMax(0, source->fieldColumn(columns.first().field)));
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_keyBeforeReset = m_key; });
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
        h->resizeSection(c, lc.width);
        h->setSectionResizeMode(c, lc.fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
        m_source->setHeaderData(c, Qt::Horizontal, lc.caption);
    }
}

void TLookupCombo::keepChoiceOverReset()
{
    m_silent = true;
    int row = -1;
    if (!m_keyBeforeReset.isNull())
        row = m_source->rowOf(m_keyField, m_keyBeforeReset);
    setCurrentIndex(row);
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
    if (m_dropDownWidth > 0)
        m_list->setMinimumWidth(m_dropDownWidth);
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
