#pragma once

#include <QAbstractTableModel>
#include <QHash>

namespace tramelo {

class ClientDataSet;

// A data source: the records of a client dataset as an item model, one
// column per field, for the look-up lists bound to it. The dataset does not
// announce its changes: whoever reloads it refreshes the source (the data
// module does so for its reference queries). The source's current row is
// the dataset's current record.
class TDataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSource(ClientDataSet &dataSet, QObject *parent = nullptr);

    ClientDataSet &dataSet() const { return m_ds; }

    // The dataset was reloaded, closed or changed.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // Display: the value as text; Edit and ValueRole: the value itself.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A caption of a column kept by field name, so it outlives reloads.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    static constexpr int ValueRole = Qt::UserRole + 1;

    // Column of a field (letters' case ignored); -1 when absent.
    int fieldColumn(QStringView name) const;
    // First row whose field holds value (compared as text too); -1 when none.
    int rowOf(QStringView field, const QVariant &value) const;
    QVariant value(int row, QStringView field) const;

    // Moves the dataset to the record of the row; -1 when it has none.
    void setCurrentRow(int row);
    int currentRow() const;

private:
    ClientDataSet &m_ds;
    int m_rows = 0;
    int m_columns = 0;
    QHash<QString, QString> m_captions; // by lower-case field name
};

} // namespace tramelo
