/*
 * Builds the 13-value payment-terms array from one record of the terms table. Each name of
 * PaymentTermsFields is matched case-insensitively against the table's field definitions. The
 * record is either the table's current one or the one found by id_good, and reading it never moves
 * the cursor.
 */
#include "editor/TermsArray.h"

#include "platform/ClientDataSet.h"
#include "platform/FormatSettings.h"

namespace tramelo {

namespace {

QStringList arrayFromRow(const ClientDataSet &ds, const QVector<QVariant> &row)
{
    QStringList out;
    out.reserve(kPaymentTermsCount);
    const QList<DataField> &defs = ds.fieldDefs();
    const QStringList &names = PaymentTermsFields();
    for (int i = 0; i < kPaymentTermsCount; ++i) {
        QString text;
        // Positions 7 and 8 are never read. A field missing from the table, or lying beyond the
        // row's values, also gives empty text.
        if (i != 7 && i != 8) {
            for (int f = 0; f < defs.size(); ++f) {
                if (defs[f].name.compare(names[i], Qt::CaseInsensitive) == 0) {
                    if (f < row.size())
                        text = variantToText(row[f]);
                    break;
                }
            }
        }
        out.append(text);
    }
    return out;
}

int idGoodColumn(const ClientDataSet &ds)
{
    const QList<DataField> &defs = ds.fieldDefs();
    for (int f = 0; f < defs.size(); ++f) {
        if (defs[f].name.compare(QLatin1String("id_good"), Qt::CaseInsensitive) == 0)
            return f;
    }
    // Without an id_good column the lookup by lot is skipped and empty terms are returned.
    return -1;
}

} // namespace

const QStringList &PaymentTermsFields()
{
    static const QStringList fields = {
        QStringLiteral("deliveries"),      QStringLiteral("prepayment"),      QStringLiteral("prepayment_term"),
        QStringLiteral("prepayment_moment"), QStringLiteral("prepayment_day"), QStringLiteral("deferred_1"),
        QStringLiteral("deferred_term_1"), QStringLiteral("deferred_2"),      QStringLiteral("deferred_term_2"),
        QStringLiteral("deferred_moment"), QStringLiteral("deferred_day"),    QStringLiteral("prepayment_date"),
        QStringLiteral("deferred_date"),
    };
    return fields;
}

QStringList CurrentPaymentTermsArray(ClientDataSet &uslOplDb)
{
    // An inactive table or one with no current record passes an empty row, which yields 13 empty
    // strings.
    if (!uslOplDb.active() || uslOplDb.recNo() < 0)
        return arrayFromRow(uslOplDb, {});
    return arrayFromRow(uslOplDb, uslOplDb.rowValues(uslOplDb.recNo()));
}

QStringList PaymentTermsArrayOf(ClientDataSet &uslOplDb, int idGood, bool *found)
{
    if (found)
        *found = false;
    const int col = uslOplDb.active() ? idGoodColumn(uslOplDb) : -1;
    if (col >= 0) {
        for (int r = 0; r < uslOplDb.recordCount(); ++r) {
            const QVector<QVariant> row = uslOplDb.rowValues(r);
            bool ok = false;
            // The first record whose id_good converts to an int equal to idGood wins; rows are
            // read by index, so the current record is left where it was.
            if (col < row.size() && row[col].toInt(&ok) == idGood && ok) {
                if (found)
                    *found = true;
                return arrayFromRow(uslOplDb, row);
            }
        }
    }
    return arrayFromRow(uslOplDb, {});
}

} // namespace tramelo
