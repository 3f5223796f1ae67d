#include "editor/GetScale.h"

#include <cmath>

namespace tramelo {

double RoundToPrecision(int n, double x)
{
    if (!std::isfinite(x))
        return x;
    // 10 to the power n, truncated; below 0 the scale would be 0 and the
    // result a division by zero.
    const double scale = std::trunc(std::pow(10.0, n < 0 ? 0 : n));
    const double whole = std::trunc(x);
    const double u = (x - whole) * scale;
    double r = u - std::trunc(u);
    // The remainder rounded to one decimal, half away from zero.
    r = std::trunc(r / 0.1 + (r >= 0 ? 0.5 : -0.5)) * 0.1;
    double k = std::trunc(u);
    if (r >= 0.5)
        k += 1;
    if (r <= -0.5)
        k -= 1;
    return whole + k / scale;
}

} // namespace tramelo
