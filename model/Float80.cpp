/*
 * Holds the less common paths of the extended format's arithmetic, its conversions to and from
 * other number types, and its comparisons and integer rounding. The inline operations in the
 * header settle ordinary operands themselves and call in here for zeros, infinities, NaNs,
 * exponents more than 63 apart, and results that leave the normal range or carry out of the
 * significand. The code relies on one stored form: a finite nonzero value has bit 63 of its
 * significand set, even a denormal, so whatever builds a value shifts it up and lowers the
 * exponent to match. Arithmetic that can be inexact hands a 128-bit high:low to round, so that
 * rounding happens once.
 */
#include "model/Float80.h"

#include <cmath>
#include <limits>

namespace zorvek::software {
namespace {

// The bit just below the explicit leading bit. Setting it makes a NaN quiet and also keeps the
// significand different from kLeadingBit alone, which would read as infinity.
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

// Whether the integer count of last-place units in kept, with rem and half
// below it, goes up by one: above half, or half and kept odd.
bool roundsUp(std::uint64_t kept, std::uint64_t rem, std::uint64_t half, bool sticky)
{
    // sticky stands for nonzero bits below rem, so it matters only at an exact half. There a kept
    // of 4 stays 4 and 5 becomes 6, but with sticky set 4 becomes 5.
    return rem > half || (rem == half && (sticky || (kept & 1) != 0));
}

} // namespace

// The result of invalid operations such as infinity minus infinity, 0 * infinity, 0 / 0 and
// infinity / infinity. Its sign is negative, as in x87's indefinite.
Float80 Float80::defaultNaN() { return {true, kSpecialExponent, kLeadingBit | kQuietBit}; }

Float80::Float80(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const bool negative = bits >> 31 != 0;
    const auto biased = static_cast<std::int32_t>(bits >> 23 & 0xff);
    // Shifted up by 40, the top fraction bit goes from bit 22 to bit 62, right below the explicit
    // leading bit. The smallest denormal, fraction 1, gets shift 63 and so exponent -86 - 63 =
    // -149 with only the leading bit set.
    const std::uint64_t fraction = bits & 0x7fffff;
    if (biased == 0xff) {
        *this = {negative, kSpecialExponent, kLeadingBit | (fraction != 0 ? kQuietBit | fraction << 40 : 0)};
    } else if (biased != 0) {
        *this = {negative, biased - 127, kLeadingBit | fraction << 40};
    } else if (fraction != 0) {
        // A denormal: fraction * 2^-149.
        const int shift = std::countl_zero(fraction);
        *this = {negative, -86 - shift, fraction << shift};
    } else {
        *this = {negative, kZeroExponent, 0};
    }
}

Float80::Float80(std::int64_t value)
{
    // The members already hold +0, and a zero has no leading bit to shift up to.
    if (value == 0)
        return;
    const bool negative = value < 0;
    // Negated as unsigned, because -2^63 has no positive counterpart in the signed type; here it
    // gives 2^63.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // For 5 the shift is 61: the exponent is 2 and the significand 5 << 61, with its top bit at
    // bit 63.
    const int shift = std::countl_zero(magnitude);
    *this = {negative, 63 - shift, magnitude << shift};
}

Float80::Float80(long double value)
{
    // Only the sign of a NaN survives; its payload is replaced by the plain quiet one.
    if (std::isnan(value)) {
        *this = {std::signbit(value), kSpecialExponent, kLeadingBit | kQuietBit};
    } else if (std::isinf(value)) {
        *this = {value < 0, kSpecialExponent, kLeadingBit};
    } else if (value == 0) {
        *this = {std::signbit(value), kZeroExponent, 0};
    } else {
        // |value| = m * 2^exponent with m in [1/2, 1): m's first 64 bits, then
        // the next 64, which hold the rest of any long double up to 128 bits.
        int exponent = 0;
        // Scaled to [2^63, 2^64), so the integer part has bit 63 set, as round requires. That bit
        // is worth 2^(exponent - 1), hence the exponent passed below: 1.0 splits into 0.5 and 1
        // and is passed on with 0.
        const long double scaled = std::ldexp(std::frexp(std::fabs(value), &exponent), 64);
        const long double high = std::trunc(scaled);
        // Zero when long double has no more than 64 significant bits; otherwise the part that
        // decides the rounding.
        const auto low = static_cast<std::uint64_t>(std::ldexp(scaled - high, 64));
        *this = round(value < 0, exponent - 1, static_cast<std::uint64_t>(high), low);
    }
}

Float80 Float80::fromDoubleSlowly(std::uint64_t bits)
{
    const bool negative = bits >> 63 != 0;
    const std::uint64_t fraction = bits & kDoubleFractionMask;
    if ((bits >> 52 & 0x7ff) == 0x7ff)
        return {negative, kSpecialExponent, kLeadingBit | (fraction != 0 ? kQuietBit | fraction << 11 : 0)};
    // Must come before the shift: a zero fraction would give a shift of 64, which is undefined.
    if (fraction == 0)
        return {negative, kZeroExponent, 0};
    // A denormal: fraction * 2^-1074.
    const int shift = std::countl_zero(fraction);
    // The smallest denormal has shift 63 and thus exponent -1074, well inside the normal range
    // here, so nothing is rounded.
    return {negative, -1011 - shift, fraction << shift};
}

Float80 Float80::fromX87(std::uint16_t signAndExponent, std::uint64_t significand)
{
    const bool negative = signAndExponent >> 15 != 0;
    const int biased = signAndExponent & 0x7fff;
    // The significand is taken as it is, so a signalling NaN stays signalling until an operation
    // quiets it.
    if (biased == 0x7fff)
        return {negative, kSpecialExponent, significand};
    if (significand == 0)
        return {negative, kZeroExponent, 0};
    // Denormals have the smallest normal exponent and no leading bit.
    const int shift = std::countl_zero(significand);
    const std::int32_t exponent = biased == 0 ? kMinNormalExponent : biased - 16383;
    // The smallest denormal, biased 0 with significand 1, becomes exponent -16382 - 63 = -16445
    // and a lone leading bit. x87Significand undoes this shift.
    return {negative, exponent - shift, significand << shift};
}

std::uint16_t Float80::x87SignAndExponent() const
{
    const auto sign = static_cast<std::uint16_t>(isNegative() ? 0x8000 : 0);
    if (exponentPart() == kSpecialExponent)
        return static_cast<std::uint16_t>(sign | 0x7fff);
    // Zeros and denormals both lie below the normal range, and both have an exponent field of 0 in
    // the memory format.
    if (exponentPart() < kMinNormalExponent)
        return sign;
    return static_cast<std::uint16_t>(sign | (exponentPart() + 16383));
}

std::uint64_t Float80::x87Significand() const
{
    // Tested first because kZeroExponent lies so far down that the shift below would exceed 63.
    if (exponentPart() == kZeroExponent)
        return 0;
    // Moves a denormal back to the fixed last place of 2^-16445. No set bit is lost, since
    // rounding left the bits shifted out at zero.
    if (exponentPart() < kMinNormalExponent)
        return m_significand >> (kMinNormalExponent - exponentPart());
    return m_significand;
}

Float80 Float80::roundSlowly(bool negative, std::int32_t exponent, std::uint64_t high, std::uint64_t low)
{
    const Float80 infinity(negative, kSpecialExponent, kLeadingBit);
    if (exponent >= kMinNormalExponent) {
        if (exponent > kMaxExponent)
            return infinity;
        // low alone is the discarded part, so half of a last place is kLeadingBit and no separate
        // sticky flag is needed.
        std::uint64_t rounded = high + static_cast<std::uint64_t>(roundsUp(high, low, kLeadingBit, false));
        // high was all ones and wrapped: the true value is 2^64, that is, the leading bit with an
        // exponent one larger. At the top exponent this overflows to infinity.
        if (rounded == 0) {
            rounded = kLeadingBit;
            if (++exponent > kMaxExponent)
                return infinity;
        }
        return {negative, exponent, rounded};
    }

    // Below the normal range the last place is 2^-16445 whatever the exponent:
    // count such units, shift of them to the bit of high's that is one unit.
    const std::int32_t shift = kMinNormalExponent - exponent;
    // Stays 0 for shifts above 64, where the value is below half a unit. At a shift of 64 it lies
    // between half a unit and one: exactly half ties to zero, and anything more gives one unit.
    std::uint64_t units = 0;
    if (shift < 64)
        units = (high >> shift) +
                static_cast<std::uint64_t>(roundsUp(high >> shift, high & ((kLeadingBit >> (63 - shift)) - 1),
                                                    kLeadingBit >> (64 - shift), low != 0));
    else if (shift == 64)
        units = static_cast<std::uint64_t>(roundsUp(0, high, kLeadingBit, low != 0));
    if (units == 0)
        return {negative, kZeroExponent, 0};
    // If rounding up reaches 2^63 units, the shift is 0 and the result is the smallest normal
    // number, without a case of its own.
    const int normalize = std::countl_zero(units);
    return {negative, kMinNormalExponent - normalize, units << normalize};
}

Float80 Float80::eitherNaN(Float80 a, Float80 b)
{
    // x87's choice: a quiet NaN over a signalling one, then the larger
    // significand, then the positive one; the result is quiet.
    if (!isnan(b))
        return {a.isNegative(), a.exponentPart(), a.m_significand | kQuietBit};
    // Past the first test b is a NaN; at least one operand must be one, or a number would be
    // returned altered.
    if (!isnan(a))
        return {b.isNegative(), b.exponentPart(), b.m_significand | kQuietBit};
    const bool aQuiet = (a.m_significand & kQuietBit) != 0;
    const bool bQuiet = (b.m_significand & kQuietBit) != 0;
    // With equal significands b is taken when a is negative: b is then either the positive one or
    // identical to a.
    bool takeA = a.m_significand > b.m_significand || (a.m_significand == b.m_significand && !a.isNegative());
    if (aQuiet != bQuiet)
        takeA = aQuiet;
    const Float80 taken = takeA ? a : b;
    return {taken.isNegative(), kSpecialExponent, taken.m_significand | kQuietBit};
}

Float80 Float80::addSpecial(Float80 a, Float80 b, bool subtract)
{
    if (isnan(a) || isnan(b))
        return eitherNaN(a, b);
    // From here on a difference is a sum with b's sign flipped. The NaN test comes first so that a
    // NaN operand keeps its own sign.
    const bool bNegative = b.isNegative() != subtract;
    if (isinf(a))
        return isinf(b) && a.isNegative() != bNegative ? defaultNaN() : a;
    // Here the result is b with its effective sign, unless both operands are zeros.
    if (isinf(b) || a.exponentPart() == kZeroExponent) {
        // -0 - +0 and -0 + -0 are -0; any other sum of zeros is +0.
        if (b.exponentPart() == kZeroExponent)
            return {a.isNegative() && bNegative, kZeroExponent, 0};
        return {bNegative, b.exponentPart(), b.m_significand};
    }
    // Only b can be zero here, so a is returned unchanged.
    return a;
}

Float80 Float80::addFar(std::uint64_t word, std::uint64_t large, std::uint64_t small, std::uint32_t gap, bool subtract)
{
    // large:0 and the smaller below it: beyond the 128 bits only whether
    // anything is left counts, in bit 0, below every rounding point. The sum
    // or difference keeps its leading bit at bit 127 or moves it by one.
    const std::uint32_t shift = gap - 64;
    // The shift of 0 is guarded because small << 64 is undefined. smaller is never 0: small has
    // its leading bit set, and from a shift of 64 on the constant 1 stands for it.
    const std::uint64_t smaller =
        shift < 64 ? small >> shift | static_cast<std::uint64_t>(shift != 0 && small << (64 - shift) != 0) : 1;
    std::uint64_t high = large;
    std::uint64_t low = smaller;
    if (subtract) {
        // Since smaller is nonzero, taking it from large:0 always borrows one from the high word.
        high = large - 1;
        low = 0 - smaller;
        // Happens only when large is the leading bit alone. For 1 - 2^-100, high becomes 2^63 - 1,
        // then all ones after the shift, with the exponent at -1; low is above half, so rounding
        // carries back to exactly 1.
        if (high < kLeadingBit) {
            high = high << 1 | low >> 63;
            low <<= 1;
            --word;
        }
    }
    return round(word, high, low);
}

Float80 Float80::multiplySpecial(Float80 a, Float80 b)
{
    if (isnan(a) || isnan(b))
        return eitherNaN(a, b);
    const bool negative = a.isNegative() != b.isNegative();
    // Needed because zero times infinity is invalid, while infinity times any other number is
    // infinity.
    const bool zero = a.exponentPart() == kZeroExponent || b.exponentPart() == kZeroExponent;
    if (isinf(a) || isinf(b))
        return zero ? defaultNaN() : Float80(negative, kSpecialExponent, kLeadingBit);
    // Neither operand is a NaN or infinity, so one of them is zero; the product keeps the sign
    // rule.
    return {negative, kZeroExponent, 0};
}

Float80 Float80::divideSpecial(Float80 a, Float80 b)
{
    if (isnan(a) || isnan(b))
        return eitherNaN(a, b);
    const bool negative = a.isNegative() != b.isNegative();
    const Float80 infinity(negative, kSpecialExponent, kLeadingBit);
    const Float80 zero(negative, kZeroExponent, 0);
    if (isinf(a))
        return isinf(b) ? defaultNaN() : infinity;
    if (isinf(b))
        return zero;
    if (a.exponentPart() == kZeroExponent)
        return b.exponentPart() == kZeroExponent ? defaultNaN() : zero;
    // A finite nonzero value divided by zero.
    return infinity;
}

Float80 operator/(Float80 a, Float80 b)
{
    if (!a.isFiniteNonZero() || !b.isFiniteNonZero())
        return Float80::divideSpecial(a, b);
    // A quotient of 64 bits with its leading bit set, and what the remainder
    // says of the rest: nothing, below half, half or above.
    std::int32_t exponent = a.exponentPart() - b.exponentPart();
    // The quotient must fall in [2^63, 2^64). When a's significand is the smaller, one more
    // doubling gets it there and the exponent drops by one. For 1 / 3 the exponent goes from -1 to
    // -2 and the quotient is 0xAAAAAAAAAAAAAAAA.
    Uint128 dividend = Uint128{a.m_significand} << 63;
    if (a.m_significand < b.m_significand) {
        dividend <<= 1;
        --exponent;
    }
    const auto quotient = static_cast<std::uint64_t>(dividend / b.m_significand);
    const auto remainder = static_cast<std::uint64_t>(dividend % b.m_significand);
    // Comparing the remainder with what it lacks to b tells which side of half it is on, without
    // doubling it past 64 bits. For 1 / 3 the remainder is 2^63 and the rest 2^62: above half, so
    // the quotient rounds up to end in AB.
    const std::uint64_t rest = b.m_significand - remainder;
    std::uint64_t low = 0;
    if (remainder != 0)
        low = remainder < rest ? 1 : remainder == rest ? Float80::kLeadingBit : Float80::kLeadingBit | 1;
    return Float80::round(a.isNegative() != b.isNegative(), exponent, quotient, low);
}

template <int kFractionBits, int kMaxBinaryExponent, int kSignPosition>
std::uint64_t Float80::toBinaryBits(Float80 value)
{
    constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
    constexpr std::uint64_t kAllOnes = std::uint64_t{2 * kMaxBinaryExponent + 1} << kFractionBits;
    // The low significand bits with no room in the target: 11 for double, 40 for float.
    constexpr int kDropped = 63 - kFractionBits;
    constexpr std::int32_t kMinBinaryExponent = 1 - kMaxBinaryExponent;
    const std::uint64_t sign = std::uint64_t{value.isNegative()} << kSignPosition;
    if (isinf(value))
        return sign | kAllOnes;
    if (isnan(value)) // quiet, with the fraction's leading bits
        return sign | kAllOnes | std::uint64_t{1} << (kFractionBits - 1) |
               ((value.m_significand >> kDropped) & kFractionMask);
    if (value.exponentPart() == kZeroExponent)
        return sign;
    if (value.exponentPart() >= kMinBinaryExponent) {
        // Still includes the explicit leading bit, at bit kFractionBits, which the mask removes
        // when the result is put together.
        std::uint64_t kept = value.m_significand >> kDropped;
        kept += static_cast<std::uint64_t>(roundsUp(kept, value.m_significand & ((std::uint64_t{1} << kDropped) - 1),
                                                    std::uint64_t{1} << (kDropped - 1), false));
        std::int32_t rounded = value.exponentPart();
        // An all-ones significand rounded up to the next power of two: halve it and raise the
        // exponent.
        if (kept >> (kFractionBits + 1) != 0) {
            kept >>= 1;
            ++rounded;
        }
        // Checked after rounding, since a value just below the limit can round past the largest
        // finite number.
        if (rounded > kMaxBinaryExponent)
            return sign | kAllOnes;
        return sign | static_cast<std::uint64_t>(rounded + kMaxBinaryExponent) << kFractionBits |
               (kept & kFractionMask);
    }
    // A denormal or zero, rounded once: count units of the last place. The
    // count that rounds up to the smallest normal encodes it as it is.
    const std::int32_t shift = kDropped + (kMinBinaryExponent - value.exponentPart());
    // Remains 0 for shifts above 64, which are less than half of the smallest denormal. For
    // double, 2^-1075 has shift 64 and is a tie that goes to zero; anything larger in that range
    // gives one unit.
    std::uint64_t units = 0;
    if (shift < 64)
        units = (value.m_significand >> shift) +
                static_cast<std::uint64_t>(roundsUp(value.m_significand >> shift,
                                                    value.m_significand & ((std::uint64_t{1} << shift) - 1),
                                                    std::uint64_t{1} << (shift - 1), false));
    else if (shift == 64)
        units = static_cast<std::uint64_t>(roundsUp(0, value.m_significand, kLeadingBit, false));
    return sign | units;
}

std::uint64_t Float80::toDoubleBitsSlowly(Float80 value) { return toBinaryBits<52, 1023, 63>(value); }

Float80::operator float() const
{
    // The sign sits at bit 31, so the upper 32 bits are zero and the cast loses nothing.
    return std::bit_cast<float>(static_cast<std::uint32_t>(toBinaryBits<23, 127, 31>(*this)));
}

Float80::operator long double() const
{
    if (isnan(*this))
        return std::copysign(std::numeric_limits<long double>::quiet_NaN(), isNegative() ? -1.0L : 1.0L);
    if (isinf(*this))
        return isNegative() ? -std::numeric_limits<long double>::infinity()
                            : std::numeric_limits<long double>::infinity();
    if (exponentPart() == kZeroExponent)
        return isNegative() ? -0.0L : 0.0L;
    const long double magnitude = std::ldexp(static_cast<long double>(m_significand), exponentPart() - 63);
    return isNegative() ? -magnitude : magnitude;
}

Float80::operator std::int64_t() const
{
    constexpr std::int64_t kIndefinite = std::numeric_limits<std::int64_t>::min();
    if (exponentPart() == kZeroExponent || exponentPart() < 0)
        return 0;
    // NaNs and infinities come this way too, because kSpecialExponent is above every finite
    // exponent.
    if (exponentPart() >= 63)
        return kIndefinite; // -2^63 itself included, which it also is
    // Shifts out the fraction, by 1 to 63 places. For -2.5 the exponent is 1 and 5 << 61 shifted
    // down by 62 leaves 2, so the result is -2.
    const std::uint64_t magnitude = m_significand >> (63 - exponentPart());
    return isNegative() ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

bool operator==(Float80 a, Float80 b)
{
    if (isnan(a) || isnan(b))
        return false;
    if (a.exponentPart() == Float80::kZeroExponent && b.exponentPart() == Float80::kZeroExponent)
        return true;
    // Comparing the parts is enough because each finite nonzero value has just one stored form.
    return a.isNegative() == b.isNegative() && a.exponentPart() == b.exponentPart() &&
           a.m_significand == b.m_significand;
}

bool operator<(Float80 a, Float80 b)
{
    if (isnan(a) || isnan(b) ||
        (a.exponentPart() == Float80::kZeroExponent && b.exponentPart() == Float80::kZeroExponent))
        return false;
    // Two zeros were ruled out above, so with different signs the negative one is strictly
    // smaller.
    if (a.isNegative() != b.isNegative())
        return a.isNegative();
    // Zeros, finite values and infinities order by exponent, then significand.
    const auto magnitudeBelow = [](Float80 x, Float80 y) {
        // Works without special cases because kZeroExponent lies below and kSpecialExponent above
        // all finite exponents.
        return x.exponentPart() < y.exponentPart() ||
               (x.exponentPart() == y.exponentPart() && x.m_significand < y.m_significand);
    };
    return a.isNegative() ? magnitudeBelow(b, a) : magnitudeBelow(a, b);
}

Float80 trunc(Float80 a)
{
    if (isnan(a))
        return {a.isNegative(), Float80::kSpecialExponent, a.m_significand | kQuietBit};
    // From exponent 63 on the lowest bit is worth at least 1, so the value is already an integer.
    // Zeros and infinities also return as they are.
    if (!a.isFiniteNonZero() || a.exponentPart() >= 63)
        return a;
    if (a.exponentPart() < 0)
        return {a.isNegative(), Float80::kZeroExponent, 0};
    // kLeadingBit >> exponent is the bit worth 1, and everything below it is cleared. The leading
    // bit survives, so the exponent still holds: 2.5 becomes 2 with exponent 1.
    return {a.isNegative(), a.exponentPart(), a.m_significand & ~((Float80::kLeadingBit >> a.exponentPart()) - 1)};
}

Float80 nearbyint(Float80 a)
{
    if (isnan(a))
        return {a.isNegative(), Float80::kSpecialExponent, a.m_significand | kQuietBit};
    if (!a.isFiniteNonZero() || a.exponentPart() >= 63)
        return a;
    // Below one half, or one half itself, rounds to zero; the rest of
    // [1/2, 1) to one.
    if (a.exponentPart() < -1 || (a.exponentPart() == -1 && a.m_significand == Float80::kLeadingBit))
        return {a.isNegative(), Float80::kZeroExponent, 0};
    // Handled apart because dropped would be 64 below, too far for a 64-bit shift.
    if (a.exponentPart() == -1)
        return {a.isNegative(), 0, Float80::kLeadingBit};
    const int dropped = 63 - a.exponentPart();
    std::uint64_t kept = a.m_significand >> dropped;
    // 2.5 keeps 2 with exactly half left over and stays 2; 3.5 keeps 3, which is odd, and goes to
    // 4.
    kept += static_cast<std::uint64_t>(roundsUp(kept, a.m_significand & ((std::uint64_t{1} << dropped) - 1),
                                                std::uint64_t{1} << (dropped - 1), false));
    // Rounding up can add a bit, as from 3 to 4, so the exponent is worked out anew from the
    // integer.
    const int shift = std::countl_zero(kept);
    return {a.isNegative(), 63 - shift, kept << shift};
}

} // namespace zorvek::software
