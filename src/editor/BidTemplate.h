#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace tramelo {

class ClientDataSet;

// Editor kinds of the template (editor_type).
enum class EditorKind {
    List = 1,
    Text = 2,
    MaskedText = 3,
    Label = 4,
    CheckBox = 5,
    Memo = 6,
    Money2 = 7,
    Money4 = 8,
    Date = 9,
    DeliveryPopup = 10,
    PaymentPopup = 11,
};

// What the editor keeps of a template field besides its column: the
// dictionary, the dependency, the copy rule, the wire identifier, the
// collapse total, the precision switch and the mask.
class TMyRecord {
public:
    TMyRecord() = default;
    TMyRecord(int iDictNumber, int iFieldDeps, int iDoNotCopy, int iColumnIndx, QString sCountWhenCollapsing,
              QString sGetPrecision, QString sMaskEdit)
        : m_dictNumber(iDictNumber), m_fieldDeps(iFieldDeps), m_doNotCopy(iDoNotCopy), m_columnIndx(iColumnIndx),
          m_countWhenCollapsing(std::move(sCountWhenCollapsing)), m_getPrecision(std::move(sGetPrecision)),
          m_maskEdit(std::move(sMaskEdit))
    {
    }

    int DictNumber() const { return m_dictNumber; }
    // field_number (1-based) of the field this one depends on.
    int FieldDeps() const { return m_fieldDeps; }
    int DoNotCopy() const { return m_doNotCopy; }
    // The field's identifier on the wire.
    int ColumnIndx() const { return m_columnIndx; }
    const QString &CountWhenCollapsing() const { return m_countWhenCollapsing; }
    const QString &GetPrecision() const { return m_getPrecision; }
    const QString &SetMaskEdit() const { return m_maskEdit; }

private:
    int m_dictNumber = 0;
    int m_fieldDeps = 0;
    int m_doNotCopy = 0;
    int m_columnIndx = 0;
    QString m_countWhenCollapsing;
    QString m_getPrecision;
    QString m_maskEdit;
};

// One column of the editor, built from one template row.
struct EditorColumn {
    int fieldNumber = 0;
    QString name;
    QString caption;     // name_header, or name when that is empty
    bool visible = true; // as the template gives it
    QVariant width;      // FIELD_WIDTH; null: the default
    int editorType = 2;
    int readonly = 0;
    int txtEditLength = 0;
    TMyRecord rec;

    EditorKind kind() const { return EditorKind(editorType); }
    bool isList() const { return editorType == int(EditorKind::List); }
    bool isMoney() const { return editorType == int(EditorKind::Money2) || editorType == int(EditorKind::Money4); }
    bool isDate() const { return editorType == int(EditorKind::Date); }
    bool isCheckBox() const { return editorType == int(EditorKind::CheckBox); }
    // The column's name, exactly (tests of the focused column are case-sensitive).
    bool is(QStringView n) const { return name == n; }
};

// The fields of a bid template in column order.
class BidTemplate {
public:
    BidTemplate() = default;
    explicit BidTemplate(QList<EditorColumn> columns);

    // Every record of an open template dataset, from the first; the
    // dataset's position is left at its end. Editor kinds outside 1 to 11
    // become text fields.
    static BidTemplate fromDataSet(ClientDataSet &ds);

    int count() const { return int(m_columns.size()); }
    bool isEmpty() const { return m_columns.isEmpty(); }
    const EditorColumn &operator[](int c) const { return m_columns.at(c); }
    const QList<EditorColumn> &columns() const { return m_columns; }

    // Column of a name, letters' case ignored; -1 when absent.
    int column(QStringView name) const;
    // Column of the field a column depends on; -1 when its field_deps names
    // no field of the template.
    int dependencyColumn(int c) const;

private:
    QList<EditorColumn> m_columns;
};

} // namespace tramelo
