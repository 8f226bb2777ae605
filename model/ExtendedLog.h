#pragma once

#include "model/Extended.h"

// The natural logarithm in Extended from its four operations alone, so that
// it gives the same bits on either path: x87's own logarithm is the
// processor's, whose last bits differ between makers, and Float80 has none.
// Internal to model/.
namespace zorvek::detail {

// ln x for a finite x > 0, within a few units in the last place.
inline Extended naturalLog(Extended x)
{
    // x = m 2^e with m within [1/sqrt(2), sqrt(2)), each scaling exact.
    const Extended big(0x1p64), small(0x1p-64), two(2), half(0.5);
    const Extended root2(0x1.6a09e667f3bcdp+0), halfRoot2(0x1.6a09e667f3bcdp-1);
    int e = 0;
    for (; x >= big; e += 64)
        x = x * small;
    for (; x < small; e -= 64)
        x = x * big;
    for (; x >= root2; ++e)
        x = x * half;
    for (; x < halfRoot2; --e)
        x = x * two;
    // ln m = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + ...), s = (m - 1)/(m + 1),
    // |s| < 0.172: 14 terms leave out less than 2^-66 of it.
    const Extended one(1);
    const Extended s = (x - one) / (x + one);
    const Extended s2 = s * s;
    constexpr int kTerms = 14;
    Extended series = one / Extended(2 * kTerms - 1);
    for (int k = kTerms - 2; k >= 0; --k)
        series = one / Extended(2 * k + 1) + s2 * series;
    // e ln 2 as e times 40 bits of ln 2, which is exact, and the rest.
    const Extended ln2High(0x1.62e42fefa4000p-1), ln2Low(-0x1.8432a1b0e2634p-43);
    const Extended power(e);
    return power * ln2High + (power * ln2Low + two * s * series);
}

} // namespace zorvek::detail
