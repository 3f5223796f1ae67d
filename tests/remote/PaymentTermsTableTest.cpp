/*
 * Checks the payment-terms dataset usl_opl_db_CDS of a fresh Tdata_Mod. It must be active, empty
 * and without a provider name, and its sixteen fields must come in the listed order with the
 * listed types. A record is then appended, filled, posted and read back through the same fields.
 */
#include "remote/data_Unit.h"

#include <gtest/gtest.h>

using namespace tramelo;

TEST(PaymentTermsTable, DefinedOpenAndEmptyAtStart)
{
    Tdata_Mod dm;
    ClientDataSet &t = dm.usl_opl_db_CDS;
    EXPECT_TRUE(t.active());
    EXPECT_EQ(t.recordCount(), 0);
    EXPECT_TRUE(t.providerName().isEmpty());

    const struct {
        const char *name;
        FieldType type;
        int width;
    } expected[] = {
        {"id_good", FieldType::Integer, 0},          {"deliveries", FieldType::Integer, 0},
        {"prepayment", FieldType::Integer, 0},       {"prepayment_term", FieldType::Integer, 0},
        {"prepayment_moment", FieldType::Integer, 0}, {"prepayment_day", FieldType::Integer, 0},
        {"deferred_1", FieldType::Integer, 0},       {"deferred_term_1", FieldType::Integer, 0},
        {"deferred_2", FieldType::Integer, 0},       {"deferred_term_2", FieldType::Integer, 0},
        {"deferred_moment", FieldType::Integer, 0},  {"deferred_day", FieldType::Integer, 0},
        {"prepayment_date", FieldType::String, 12},  {"deferred_date", FieldType::String, 12},
        {"prepayment_term_type", FieldType::Integer, 0}, {"deferred_term_type", FieldType::Integer, 0},
    };
    // Asserted first so the loop's expected[i] stays within the table.
    ASSERT_EQ(t.fieldCount(), int(std::size(expected)));
    for (int i = 0; i < t.fieldCount(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const DataField &f = t.fieldDefs()[i];
        EXPECT_EQ(f.name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(f.type, expected[i].type);
        // Width is checked only for string fields; the 0 given for integer fields is never
        // compared.
        if (f.type == FieldType::String) {
            EXPECT_EQ(f.width, expected[i].width);
        }
    }

    // A record round-trips through the typed fields.
    t.append();
    t.fieldByName(u"id_good").setValue(7);
    t.fieldByName(u"prepayment_date").setValue(QStringLiteral("01.02.2027"));
    // post commits the appended record, so the count goes from 0 to 1 and the values read back
    // from it.
    t.post();
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldByName(u"id_good").asInteger(), 7);
    EXPECT_EQ(t.fieldByName(u"prepayment_date").asString(), QStringLiteral("01.02.2027"));
}
