#pragma once

#include "model/Extended.h"

#include <cmath>

// Twice the extended precision as the unevaluated sum of two extended values,
// from the extended operations alone, each rounded once to nearest as x87
// rounds under its default control word: the same bits on either path.
// Internal to model/: where a result that is stored as a 64-bit value loses
// more than extended precision holds to cancellation, or to the squarings of
// a stiff circuit's exponential.
namespace zorvek::detail {

struct ExtendedPair {
    Extended hi{};
    Extended lo{}; // |lo| at most half a unit in the last place of hi
};

// a + b exactly (Knuth).
inline ExtendedPair twoSum(Extended a, Extended b)
{
    const Extended sum = a + b;
    const Extended bPart = sum - a;
    return {sum, (a - (sum - bPart)) + (b - bPart)};
}

// a + b exactly, for |a| >= |b| or a zero.
inline ExtendedPair quickTwoSum(Extended a, Extended b)
{
    const Extended sum = a + b;
    return {sum, b - (sum - a)};
}

// a * b exactly (Dekker): each factor split into two halves of 32 bits,
// whose products 64 bits hold.
inline ExtendedPair twoProduct(Extended a, Extended b)
{
    const Extended splitter(4294967297.0); // 2^32 + 1
    const auto split = [&](Extended x) {
        const Extended scaled = splitter * x;
        const Extended high = scaled - (scaled - x);
        return ExtendedPair{high, x - high};
    };
    const Extended product = a * b;
    const ExtendedPair x = split(a), y = split(b);
    return {product, ((x.hi * y.hi - product) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

// Within 2^-126 of |a| + |b|: a sum that cancels keeps the error of what it
// was summed from, as sums of products do anyway.
inline ExtendedPair operator+(ExtendedPair a, ExtendedPair b)
{
    const ExtendedPair high = twoSum(a.hi, b.hi);
    return quickTwoSum(high.hi, high.lo + (a.lo + b.lo));
}

inline ExtendedPair operator-(ExtendedPair a) { return {-a.hi, -a.lo}; }

inline ExtendedPair operator-(const ExtendedPair &a, const ExtendedPair &b) { return a + -b; }

inline ExtendedPair operator*(ExtendedPair a, ExtendedPair b)
{
    const ExtendedPair product = twoProduct(a.hi, b.hi);
    return quickTwoSum(product.hi, product.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline ExtendedPair operator/(ExtendedPair a, ExtendedPair b)
{
    const Extended first = a.hi / b.hi;
    const ExtendedPair rest = a - b * ExtendedPair{first};
    const Extended second = rest.hi / b.hi;
    const ExtendedPair last = rest - b * ExtendedPair{second};
    return quickTwoSum(first, second) + ExtendedPair{last.hi / b.hi};
}

inline ExtendedPair pairOf(double value) { return {Extended(value)}; }

// The 64-bit value nearest the pair's sum.
inline double nearestDouble(ExtendedPair x)
{
    using std::fabs;
    using std::isfinite;
    const auto rounded = static_cast<double>(x.hi);
    if (!isfinite(x.hi) || !std::isfinite(rounded))
        return rounded;
    // hi is rounded already: only where it lies half a unit of the 64-bit
    // value away can lo decide for the neighbour.
    const Extended off = (x.hi - Extended(rounded)) + x.lo;
    const double neighbour = std::nextafter(rounded, off > Extended(0) ? HUGE_VAL : -HUGE_VAL);
    const Extended offNeighbour = (x.hi - Extended(neighbour)) + x.lo;
    return fabs(offNeighbour) < fabs(off) ? neighbour : rounded;
}

} // namespace zorvek::detail
