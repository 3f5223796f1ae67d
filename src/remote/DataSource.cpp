/*
 * Exposes a client dataset as a flat table model: rows are records, columns are fields, header
 * captions are field names unless one was set. The row and column counts are cached and change
 * only in refresh, inside a model reset, so views stay consistent. data reads straight from the
 * dataset and guards against counts that have moved since. Look-up helpers find a field's column
 * by name and the row holding a key, and move the dataset's current record.
 */
#include "remote/DataSource.h"

#include "platform/ClientDataSet.h"
#include "platform/FormatSettings.h"

namespace tramelo {

TDataSource::TDataSource(ClientDataSet &dataSet, QObject *parent) : QAbstractTableModel(parent), m_ds(dataSet)
{
    // The cached counts are what views see until refresh.
    m_rows = m_ds.recordCount();
    m_columns = m_ds.fieldCount();
}

void TDataSource::refresh()
{
    beginResetModel();
    m_rows = m_ds.recordCount();
    m_columns = m_ds.fieldCount();
    endResetModel();
}

int TDataSource::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TDataSource::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TDataSource::data(const QModelIndex &index, int role) const
{
    // Other roles, tool-tip and font among them, return nothing.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != ValueRole))
        return {};
    // The dataset may have changed behind an unrefreshed source.
    if (index.row() >= m_ds.recordCount() || index.column() >= m_ds.fieldCount())
        return {};
    const QVariant v = m_ds.recordValue(index.row(), index.column());
    // Display text goes through variantToText; Edit and ValueRole return the raw value.
    return role == Qt::DisplayRole ? QVariant(variantToText(v)) : v;
}

QVariant TDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_ds.fieldCount())
        return {};
    const QString &name = m_ds.fieldDefs().at(section).name;
    // Captions are keyed by lower-case field name, so a caption survives reloads that keep the
    // field, even at another position.
    return m_captions.value(name.toLower(), name);
}

bool TDataSource::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0
        || section >= m_ds.fieldCount())
        return false;
    m_captions.insert(m_ds.fieldDefs().at(section).name.toLower(), value.toString());
    emit headerDataChanged(orientation, section, section);
    return true;
}

int TDataSource::fieldColumn(QStringView name) const
{
    const QList<DataField> &fields = m_ds.fieldDefs();
    for (int i = 0; i < fields.size(); ++i) {
        // The first matching field wins, so with duplicate names the earlier column is returned.
        if (QStringView(fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TDataSource::rowOf(QStringView field, const QVariant &value) const
{
    const int c = fieldColumn(field);
    // A null value never matches, even a null field.
    if (c < 0 || value.isNull())
        return -1;
    const QString wanted = variantToText(value);
    for (int r = 0; r < m_ds.recordCount(); ++r) {
        const QVariant v = m_ds.recordValue(r, c);
        // Compared as values and also as text, so a key that is the number 5 finds a record whose
        // field holds the text "5" when both format alike.
        if (!v.isNull() && (v == value || variantToText(v) == wanted))
            return r;
    }
    return -1;
}

QVariant TDataSource::value(int row, QStringView field) const
{
    const int c = fieldColumn(field);
    if (c < 0 || row < 0 || row >= m_ds.recordCount())
        return {};
    return m_ds.recordValue(row, c);
}

void TDataSource::setCurrentRow(int row)
{
    // Out-of-range rows, -1 included, leave the current record where it is.
    if (row >= 0 && row < m_ds.recordCount())
        m_ds.moveTo(row);
}

int TDataSource::currentRow() const
{
    // -1 for an empty dataset, else the dataset's own recNo.
    return m_ds.recordCount() > 0 ? m_ds.recNo() : -1;
}

} // namespace tramelo
