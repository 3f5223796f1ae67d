/*
 * Keeps the process-wide factor for the lot-deletion check value, and computes, formats and
 * verifies that value. The factor is atomic, so reads need no lock against the start-up store.
 */
#include "remote/DelLotCheck.h"

#include "platform/FormatSettings.h"

#include <atomic>
#include <cmath>

namespace tramelo {

namespace {

std::atomic<double> g_factor{kDefaultDelLotCheckFactor};

double checkNumber(int idTrader, int idGood)
{
    // Example: trader 10 and good 20 with the default factor give (10 + 20) * 0.7315 = 21.945.
    return (double(idTrader) + double(idGood)) * DelLotCheckFactor();
}

} // namespace

double DelLotCheckFactor()
{
    return g_factor.load();
}

bool SetDelLotCheckFactor(double factor)
{
    // Zero, negatives, infinities and NaN are refused, so the factor in use stays positive and
    // finite.
    if (!std::isfinite(factor) || factor <= 0)
        return false;
    g_factor.store(factor);
    return true;
}

std::optional<double> ParseDelLotCheckFactor(const QString &text)
{
    bool ok = false;
    // Trimmed before parsing, so blanks around a setting's value do not reject it.
    const double v = strToFloat(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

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
