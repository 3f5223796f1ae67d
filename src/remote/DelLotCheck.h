#pragma once

#include <QString>

#include <optional>

namespace tramelo {

// Check value sent with a lot deletion (parameter VSIDU of "odpDelLot"): the
// decimal floating-point text of (trader + lot) times a factor that the bid
// views and the exchange share. It guards against a deletion built for
// another lot or trader, not against a forger.
inline constexpr double kDefaultDelLotCheckFactor = 0.7315;

// The factor in use: the setting [Connection] DelLotCheckFactor of the
// client, the option --del-lot-factor of the exchange; the default when
// neither is given. Set once at start-up, before any deletion.
double DelLotCheckFactor();
// Takes a positive finite factor; returns false and keeps the one in use
// for anything else.
bool SetDelLotCheckFactor(double factor);
// A factor as written in a setting or an option, with a decimal comma or
// point; nullopt when it is no positive finite number.
std::optional<double> ParseDelLotCheckFactor(const QString &text);

// Text in the process-wide number format (decimal comma by default).
QString DelLotCheckValue(int idTrader, int idGood);

// True when text is the check value of (idTrader, idGood), written with a
// decimal comma or point.
bool DelLotCheckMatches(const QString &text, int idTrader, int idGood);

} // namespace tramelo
