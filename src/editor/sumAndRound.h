#pragma once

#include "editor/GetScale.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace tramelo {

// Amount texts of the grids. They rely on the process-wide number format:
// decimal comma, and its thousands separator (a no-break space here).

// Grid text of a money value: empty for an empty value; a fractional
// quantity ("LOT_VALUE") with up to four decimals and no trailing zeros, a
// whole quantity without decimals; any other amount with two decimals, a
// whole one with ",00". Values are taken as fixed-point amounts of four
// decimals and grouped in thousands. A text that is not a number comes back
// as it is.
QString FormatAmountText(const QVariant &value, const QString &fieldName);

// "12,5000" gives "12,5", "12,0000" gives "12". Text without a comma comes
// back unchanged.
QString StripTrailingZeros(const QString &text);

// Decimals as the row's precision allows (two for 2, none otherwise), then
// thousands grouped; a text holding "-" comes back unchanged.
QString ApplyPrecisionText(const QString &text, const QVariant &precision);

// Inserts a no-break space between groups of three digits before the
// decimal comma (or point); a text already holding a blank or a no-break
// space is only trimmed.
QString GroupThousands(const QString &text);

// Minimal price step as a percent of the price, rounded to the precision
// (empty precision counts as 2); never zero for a positive price. Empty when
// the percent (or the price) is empty.
QVariant PriceStepFromPercent(const QVariant &price, const QVariant &percent, const QVariant &precision);

// A variant as a number: numbers as they are, texts read with a decimal
// comma or point; nullopt for null and for text that is not a number.
std::optional<double> amountValue(const QVariant &v);

} // namespace tramelo
