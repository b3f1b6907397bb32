/*
 * Tests numbers against inclusive bounds; clamping keeps those that pass.
 */
#include "util/NumberRange.h"

#include <algorithm>
#include <cmath>

namespace numbers {

bool InRange(double value, double minimum, double maximum)
{
    return std::isfinite(value) && value >= minimum && value <= maximum;
}

double Clamp(double value, double minimum, double maximum, double fallback)
{
    if (InRange(value, minimum, maximum))
        return value;
    // Needed before the comparison below: NaN < minimum is false, so NaN would become the maximum.
    if (std::isnan(value))
        return fallback;
    return value < minimum ? minimum : maximum;
}

} // namespace numbers
