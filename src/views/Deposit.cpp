/*
 * Builds the deposit grid: a fixed column table, the text rules for money columns, the dataset
 * that loads a participant's deposit figures and a table model over it. TDepositData reloads the
 * figures through freshly built parameters. TDepositModel copies the loaded records in refresh and
 * maps each column to a dataset field by name, so refresh must follow every reload or close.
 * DepositButtonClick ties the data to the deposit button, loading the figures and deciding the
 * button and window state.
 */
#include "views/Deposit.h"

#include "editor/sumAndRound.h"
#include "platform/FormatSettings.h"
#include "remote/data_Unit.h"

#include <cmath>
#include <exception>

namespace tramelo {

namespace {

QString valueText(const QVariant &v)
{
    return variantToText(v);
}

} // namespace

QString DepositRuleAText(const QVariant &value, const QVariant &precision)
{
    // Example: a null value gives an empty text and so "-", while a value of 1500 gives
    // ApplyPrecisionText of its text.
    const QString text = valueText(value);
    if (text.isEmpty())
        return QStringLiteral("-");
    return ApplyPrecisionText(text, precision);
}

QString DepositRuleBText(const QVariant &value, const QVariant &precision)
{
    // Unlike rule A, an empty text is passed on to ApplyPrecisionText rather than replaced by "-".
    return ApplyPrecisionText(valueText(value), precision);
}

const QList<DepositColumn> &DepositColumns()
{
    // Built once on first call and shared by reference. Each entry is name, caption, field, width,
    // visible, centred, wordWrap, rule. The last column has no caption and zero width and exists
    // so displayText can find each row's precision by field name.
    static const QList<DepositColumn> columns = {
        {QStringLiteral("numColumn"), QStringLiteral("№ п/п"), QStringLiteral("num"), 28, true, false, false,
         DepositRule::None},
        {QStringLiteral("firmNameColumn"), QStringLiteral("Наименование участника/клиента брокера"),
         QStringLiteral("name_sh"), 211, true, false, false, DepositRule::None},
        {QStringLiteral("regNumColumn"), QStringLiteral("Рег. № участника/клиента брокер"), QStringLiteral("name_client"),
         100, true, false, true, DepositRule::None},
        {QStringLiteral("minDepositColumn"), QStringLiteral("Минимальная сумма задатка"), QStringLiteral("min_deposit"),
         88, true, true, false, DepositRule::A},
        {QStringLiteral("requiredDepositColumn"), QStringLiteral("Расчетная сумма задатка"),
         QStringLiteral("requiredDeposit"), 120, true, true, false, DepositRule::A},
        {QStringLiteral("freeDepositColumn"), QStringLiteral("Свободный задаток"), QStringLiteral("free_deposit"), 120,
         true, true, false, DepositRule::B},
        {QStringLiteral("lockedDepositColumn"), QStringLiteral("Заблокированный задаток"), QStringLiteral("lock_deposit"),
         130, false, false, false, DepositRule::B},
        {QStringLiteral("currencyColumn"), QStringLiteral("Валюта"), QStringLiteral("name_eng"), 64, true, true, false,
         DepositRule::None},
        {QStringLiteral("precisionColumn"), QString(), QStringLiteral("precision"), 0, false, false, false,
         DepositRule::None},
    };
    return columns;
}

QString DepositDirectionCode(const QVariant &sessionType)
{
    const auto type = amountValue(sessionType);
    // amountValue gives an optional number, and rounding lets 4.0 or 3.6 count as type 4 and give
    // "1". A type for which amountValue yields no number gives "2".
    return type && std::lround(*type) == 4 ? QStringLiteral("1") : QStringLiteral("2");
}

// ------------------------------------------------------------------ data

TDepositData::TDepositData(Tdata_Mod &dataModule)
    : DepositCDS(QStringLiteral("DepositCDS"), QStringLiteral("opGetDepositInfo"), &dataModule.SoapConnection1)
{
    // Set once in the constructor; GetDepositInfoData does not touch the filter, so every reload
    // opens under it.
    DepositCDS.setFilter(QStringLiteral("deposit_type = 1"));
    DepositCDS.setFiltered(true);
}

void TDepositData::GetDepositInfoData(int id_trader, int id_firm, int id_session, const QString &vsIdnaprav)
{
    // Closed before the parameters are rebuilt; the list is cleared and recreated on every call,
    // so no parameter or value from a previous read remains.
    DepositCDS.close();
    Params &p = DepositCDS.params();
    p.clear();
    p.createParam(FieldType::Integer, QStringLiteral("viIdSession"), ParamType::Input);
    p.createParam(FieldType::Integer, QStringLiteral("viIdTrader"), ParamType::Input);
    p.createParam(FieldType::Integer, QStringLiteral("viIdFirm"), ParamType::Input);
    p.createParam(FieldType::String, QStringLiteral("vsIdNaprav"), ParamType::Input);
    p.createParam(FieldType::String, QStringLiteral("vsDepositSumMin"), ParamType::Output);
    p.createParam(FieldType::Cursor, QStringLiteral("vpCursor"), ParamType::Output);
    // Values are assigned by name only after all six parameters exist; the outputs vsDepositSumMin
    // and vpCursor get no value.
    p.paramByName(u"viIdTrader").setValue(id_trader);
    p.paramByName(u"viIdFirm").setValue(id_firm);
    p.paramByName(u"viIdSession").setValue(id_session);
    p.paramByName(u"vsIdNaprav").setValue(vsIdnaprav);
    // If open throws, the exception goes to the caller; DepositButtonClick catches it as
    // std::exception.
    DepositCDS.open();
}

bool TDepositData::hasCurrentRecord() const
{
    return DepositCDS.active() && DepositCDS.recordCount() > 0;
}

// ------------------------------------------------------------------ model

TDepositModel::TDepositModel(ClientDataSet &dataSet, QObject *parent) : QAbstractTableModel(parent), m_ds(dataSet)
{
    refresh();
}

void TDepositModel::refresh()
{
    beginResetModel();
    m_rows.clear();
    m_fieldOf.clear();
    const QList<DepositColumn> &columns = DepositColumns();
    // An inactive dataset leaves both lists empty; m_fieldOf.value(c, -1) then yields -1 for every
    // column, so every cell comes out empty.
    if (m_ds.active()) {
        const QList<DataField> &fields = m_ds.fieldDefs();
        for (const DepositColumn &c : columns) {
            int found = -1;
            for (int f = 0; f < fields.size() && found < 0; ++f) {
                // The first case-insensitive match wins; a column whose field the dataset lacks
                // maps to -1.
                if (fields[f].name.compare(c.field, Qt::CaseInsensitive) == 0)
                    found = f;
            }
            m_fieldOf.append(found);
        }
        // Rows are copied, so the model shows the records as they were at the last refresh.
        for (int r = 0; r < m_ds.recordCount(); ++r)
            m_rows.append(m_ds.rowValues(r));
    }
    endResetModel();
}

int TDepositModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TDepositModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(DepositColumns().size());
}

QVariant TDepositModel::fieldValue(int row, const QString &field) const
{
    const QList<DepositColumn> &columns = DepositColumns();
    for (int c = 0; c < columns.size(); ++c) {
        // Exact, case-sensitive match against the column table's field names, not the dataset's:
        // "precision" finds the hidden precisionColumn, whose mapping then picks the dataset
        // field.
        if (columns[c].field == field) {
            const int f = m_fieldOf.value(c, -1);
            return f < 0 ? QVariant() : m_rows[row].value(f);
        }
    }
    return {};
}

QString TDepositModel::displayText(int row, int column) const
{
    // Out-of-range rows or columns give an empty text instead of indexing past the lists.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= DepositColumns().size())
        return {};
    const DepositColumn &c = DepositColumns()[column];
    const int f = m_fieldOf.value(column, -1);
    const QVariant v = f < 0 ? QVariant() : m_rows[row].value(f);
    switch (c.rule) {
    case DepositRule::A:
        // The precision comes from the same row, so each record formats its amounts with its own
        // precision.
        return DepositRuleAText(v, fieldValue(row, QStringLiteral("precision")));
    case DepositRule::B:
        return DepositRuleBText(v, fieldValue(row, QStringLiteral("precision")));
    case DepositRule::None:
        break;
    }
    return valueText(v);
}

QList<int> TDepositModel::visibleColumns()
{
    QList<int> out;
    const QList<DepositColumn> &columns = DepositColumns();
    for (int c = 0; c < columns.size(); ++c) {
        if (columns[c].visible)
            out.append(c);
    }
    return out;
}

QVariant TDepositModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DepositColumn &c = DepositColumns()[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::EditRole: {
        const int f = m_fieldOf.value(index.column(), -1);
        return f < 0 ? QVariant() : m_rows[index.row()].value(f);
    }
    case Qt::TextAlignmentRole:
        // Centred columns are centred both ways; the others sit left and are centred vertically.
        return QVariant::fromValue(c.centred ? Qt::Alignment(Qt::AlignCenter)
                                             : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant TDepositModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= DepositColumns().size())
        return {};
    if (role == Qt::DisplayRole)
        return DepositColumns()[section].caption;
    return {};
}

Qt::ItemFlags TDepositModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ------------------------------------------------------------------ button

DepositButtonState DepositButtonClick(TDepositData &data, const DepositContext &ctx, bool buttonDown,
                                      int &iDepositBtnVFirst)
{
    DepositButtonState state;
    // A released button returns the default state: button up, window hidden, button visibility
    // unchanged.
    if (!buttonDown)
        return state;
    const bool probe = iDepositBtnVFirst == 1;
    // A failed probe is not repeated on the user's next click: that click
    // opens the window as any other would.
    iDepositBtnVFirst = 0;
    try {
        // Any std::exception from the read yields the default state with no message shown.
        data.GetDepositInfoData(ctx.idTrader, ctx.idFirm, ctx.idSession, DepositDirectionCode(ctx.sessionType));
    } catch (const std::exception &) {
        return state;
    }
    // An ordinary click keeps the button down and shows the window; the button's visibility is
    // left as it was.
    if (!probe) {
        state.buttonDown = true;
        state.windowVisible = true;
        return state;
    }
    // A probe leaves the button up and the window hidden and only decides whether the button
    // shows: it is visible when hasCurrentRecord finds a record in the active dataset.
    state.buttonVisible = data.hasCurrentRecord();
    return state;
}

} // namespace tramelo
