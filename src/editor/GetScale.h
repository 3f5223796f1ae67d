#pragma once

namespace tramelo {

// Rounds x to n decimals, half away from zero, judging the discarded part
// only to one further decimal after rounding it: with n = 2, 2.3449 gives
// 2.35 and 1.005 gives 1.01 (binary error absorbed). The integer part of x is
// never touched, so a carry comes only from the kept decimals reaching one
// whole (2.996 gives 3). A negative n counts as 0; a value that is not finite
// comes back unchanged.
double RoundToPrecision(int n, double x);

} // namespace tramelo
