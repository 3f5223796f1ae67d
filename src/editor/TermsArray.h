#pragma once

#include <QStringList>

namespace tramelo {

class ClientDataSet;

// The payment terms as they travel in usl_post_arr: 13 values of the
// payment-terms table in a fixed order, each as its text (empty when null);
// elements 7 and 8 (the second deferral) are always empty.
constexpr int kPaymentTermsCount = 13;
const QStringList &PaymentTermsFields();

// The terms of the table's current record; 13 empty values when it has none.
QStringList CurrentPaymentTermsArray(ClientDataSet &uslOplDb);

// The terms of the record of the lot idGood, wherever the table stands (its
// current record is left alone). The current record is whatever top-level row
// was focused last, which need not be the lot being sent, so the sender asks
// for the lot's own record. 13 empty values (and found false) when the lot
// has no record: no other lot's terms are ever sent with it.
QStringList PaymentTermsArrayOf(ClientDataSet &uslOplDb, int idGood, bool *found = nullptr);

} // namespace tramelo
