#pragma once

#include <QString>

namespace tramelo {

// Check value sent with a lot deletion (parameter VSIDU of "odpDelLot"): the
// decimal floating-point text of (trader + lot) times a factor that the bid
// views and the exchange share. It guards against a deletion built for
// another lot or trader, not against a forger.
inline constexpr double kDelLotCheckFactor = 0.7315;

// Text in the process-wide number format (decimal comma by default).
QString DelLotCheckValue(int idTrader, int idGood);

// True when text is the check value of (idTrader, idGood), written with a
// decimal comma or point.
bool DelLotCheckMatches(const QString &text, int idTrader, int idGood);

} // namespace tramelo
