#pragma once

#include <QComboBox>
#include <QList>
#include <QVariant>

class QTreeView;

namespace tramelo {

class TDataSource;

// A look-up selector: its value is the key field of a record of a data
// source, its list shows several fields of every record in columns. It is
// read-only except while its list is open. Reloading the source keeps the
// chosen key when the reloaded records still hold it.
class TLookupCombo : public QComboBox {
    Q_OBJECT
public:
    struct ListColumn {
        QString field;
        QString caption;
        int width = 100;
        bool fixed = false; // the user cannot resize it
    };

    explicit TLookupCombo(QWidget *parent = nullptr);

    // Binds the source; the first list column is the text shown in the box.
    void setSource(TDataSource *source, const QString &keyField, const QList<ListColumn> &columns);
    TDataSource *source() const { return m_source; }
    void setDropDownWidth(int width) { m_dropDownWidth = width; }

    // The key of the chosen record; null when none.
    QVariant editValue() const;
    // Chooses the record holding key (none when no record does); no signal.
    void setEditValue(const QVariant &key);
    // Chooses row (a record of the source) as the user would; -1 clears.
    void chooseRow(int row);
    bool isListOpen() const { return m_open; }

    void showPopup() override;
    void hidePopup() override;

signals:
    // The list is about to open: the owner reloads the source here.
    void initPopup();
    // The list closed, with or without a choice; announced from the event
    // loop after the choice has been applied.
    void closeUp();
    // The user chose another record.
    void editValueChanged();

private:
    void applyColumns();
    // A source column's width: its own, or what its caption and entries need.
    int fittedWidth(int column, int width) const;
    // Width of the open list: every column shown, or the longest entry.
    int listWidth() const;
    void keepChoiceOverReset();

    TDataSource *m_source = nullptr;
    QTreeView *m_list = nullptr;
    QString m_keyField;
    QList<ListColumn> m_columns;
    int m_dropDownWidth = 0;
    QVariant m_key;
    QVariant m_keyBeforeReset;
    bool m_open = false;
    bool m_silent = false;
};

} // namespace tramelo
