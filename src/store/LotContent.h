#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tramelo::store {

// One position of a lot: field name (lower case) -> value text as sent.
using NamedPosition = QHash<QString, QString>;

// The positions of a packed DataArr, the template's field names given in
// column order (F names, 2 x F elements per position).
QList<NamedPosition> NamedPositions(const QStringList &names, const QStringList &dataArr);

// The fingerprint of a lot as sent: bid type, every field of every position
// in order and the payment terms, except the editor's own row identifier
// (id_good), which differs between runs for the same lot. Two sends of the
// same lot have the same fingerprint; any change of what the exchange gets
// changes it.
QString LotFingerprint(int bidType, const QStringList &names, const QStringList &dataArr,
                       const QStringList &uslPostArr);

// Whether a lot on the exchange (its rows as the filed-bids view gives them:
// the lot first, then its sub-lots; field names as the view names them) holds
// the lot that was sent.
//
// Compared are the fields that both the sent template and the view name,
// except those the client or the exchange assign or work out themselves:
// identifiers (id_good, add_good, id_trader, id_stat_group, id_session,
// id_type_market, id_saler, id_firm_branch, sort), numbers and texts the
// exchange may recompute or word otherwise (precision, analog, sum_nds,
// price_with_nds, price_without_nds, price_step, is_trade_analogues,
// name_group, reason_rejection, base_good) and the participant's names
// (name_trader, name_saler, name_client, name_fclient). What remains is what
// the trader chose and typed: the good and its attributes, quantity, price,
// currency, payment-terms and delivery texts, basis. A lot sent with its
// number (a change of a filed lot) must carry that number. Values are
// compared as numbers when both read as numbers ("2400,5" equals 2400.5),
// else as texts with runs of blanks made one; positions in any order.
struct ContentMatch {
    bool decidable = false; // enough fields in common to tell
    bool same = false;
    QStringList compared;   // the field names compared (lower case)
};
ContentMatch CompareFiledLot(const QList<NamedPosition> &sent, const QList<QHash<QString, QVariant>> &filed);

// Fewer fields in common than this cannot tell two lots apart.
constexpr int kMinComparedFields = 3;

} // namespace tramelo::store
