#include "remote/DelLotCheck.h"

#include "platform/FormatSettings.h"

#include <cmath>

namespace tramelo {

namespace {

double checkNumber(int idTrader, int idGood)
{
    return (double(idTrader) + double(idGood)) * kDelLotCheckFactor;
}

} // namespace

QString DelLotCheckValue(int idTrader, int idGood)
{
    return floatToStr(checkNumber(idTrader, idGood));
}

bool DelLotCheckMatches(const QString &text, int idTrader, int idGood)
{
    bool ok = false;
    const double given = strToFloat(text, &ok);
    if (!ok)
        return false;
    const double expected = checkNumber(idTrader, idGood);
    // The text carries 15 significant digits; allow for that rounding only.
    return std::fabs(given - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
}

} // namespace tramelo
