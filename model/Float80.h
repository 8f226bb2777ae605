#pragma once

#include <bit>
#include <cstdint>

// x87's 80-bit extended format computed with integers: a sign, a 64-bit
// significand and x87's exponent range with its denormals, every operation
// rounded once to nearest-even, infinities and NaNs as x87 makes them. It
// gives x87's bits on any machine; the model computes with it where long
// double is another type, and tests hold it to x87 on x86-64.
namespace zorvek::software {

__extension__ using Uint128 = unsigned __int128;

class Float80 {
public:
    // +0.
    constexpr Float80() = default;

    // Exact: every double, float and 64-bit integer is an extended value.
    explicit Float80(double value) : Float80(fromDouble(value)) {}
    explicit Float80(float value);
    explicit Float80(std::int64_t value);
    explicit Float80(int value) : Float80(static_cast<std::int64_t>(value)) {}
    // The nearest extended value: exact wherever long double holds it, as
    // x87's own type and IEEE quadruple precision hold every extended value.
    explicit Float80(long double value);

    // From x87's memory format: the sign and the biased exponent in 16 bits,
    // the significand with its explicit leading bit.
    static Float80 fromX87(std::uint16_t signAndExponent, std::uint64_t significand);
    std::uint16_t x87SignAndExponent() const;
    std::uint64_t x87Significand() const;

    // Rounded once, to nearest-even, to a denormal where the value is one, to
    // an infinity beyond the range; a NaN stays one, quiet, with the leading
    // bits of its fraction.
    explicit operator double() const { return std::bit_cast<double>(toDoubleBits()); }
    explicit operator float() const;
    // Exact where long double holds every extended value.
    explicit operator long double() const;
    // Truncated toward zero, as a C cast, for values whose integer part a
    // 64-bit integer holds; -2^63 (x87's integer indefinite) for the rest.
    explicit operator std::int64_t() const;

    [[gnu::always_inline]] friend Float80 operator+(Float80 a, Float80 b) { return add(a, b, false); }
    [[gnu::always_inline]] friend Float80 operator-(Float80 a, Float80 b) { return add(a, b, true); }
    friend Float80 operator*(Float80 a, Float80 b);
    friend Float80 operator/(Float80 a, Float80 b);
    friend Float80 operator-(Float80 a);
    friend Float80 &operator+=(Float80 &a, Float80 b) { return a = a + b; }
    friend Float80 &operator-=(Float80 &a, Float80 b) { return a = a - b; }
    friend Float80 &operator*=(Float80 &a, Float80 b) { return a = a * b; }
    friend Float80 &operator/=(Float80 &a, Float80 b) { return a = a / b; }

    // IEEE comparisons: a NaN is unordered, -0 equals +0.
    friend bool operator==(Float80 a, Float80 b);
    friend bool operator<(Float80 a, Float80 b);
    friend bool operator>(Float80 a, Float80 b) { return b < a; }
    friend bool operator<=(Float80 a, Float80 b) { return a < b || a == b; }
    friend bool operator>=(Float80 a, Float80 b) { return b <= a; }

    friend bool isnan(Float80 a) { return a.exponentPart() == kSpecialExponent && a.m_significand != kLeadingBit; }
    friend bool isinf(Float80 a) { return a.exponentPart() == kSpecialExponent && a.m_significand == kLeadingBit; }
    friend bool isfinite(Float80 a) { return a.exponentPart() != kSpecialExponent; }
    friend bool signbit(Float80 a) { return a.isNegative(); }
    friend Float80 fabs(Float80 a)
    {
        a.m_signAndExponent &= ~kSignBit;
        return a;
    }
    friend Float80 abs(Float80 a) { return fabs(a); }
    // The integer toward zero, and the nearest integer with ties to even.
    friend Float80 trunc(Float80 a);
    friend Float80 nearbyint(Float80 a);

    // The bits of the double it rounds to, as operator double.
    [[gnu::always_inline]] std::uint64_t toDoubleBits() const
    {
        if (exponentPart() >= kDoubleMinExponent && exponentPart() <= kDoubleMaxExponent) [[likely]] {
            // 11 bits go: add just under half of the last kept bit, plus
            // the kept bit itself, so that a tie goes to the even side. A
            // carry out leaves the fraction zero and raises the exponent.
            std::uint64_t sum = 0;
            const bool carry = __builtin_add_overflow(m_significand, 0x3ff + (m_significand >> 11 & 1), &sum);
            const auto biased = static_cast<std::uint32_t>(exponentPart() + 1023) + static_cast<std::uint32_t>(carry);
            if (biased < 2047) [[likely]]
                return std::uint64_t{isNegative()} << 63 | std::uint64_t{biased} << 52 |
                       (sum >> 11 & kDoubleFractionMask);
        }
        return toDoubleBitsSlowly(*this);
    }

private:
    static constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;
    static constexpr std::uint64_t kSignBit = kLeadingBit;
    static constexpr std::uint64_t kDoubleFractionMask = (std::uint64_t{1} << 52) - 1;
    // A value is significand * 2^(exponent - 63); the significand's leading
    // bit is set for every finite value but zero, denormals included, whose
    // exponents lie below kMinNormalExponent and whose low bits are zero.
    static constexpr std::int32_t kMaxExponent = 16383;
    static constexpr std::int32_t kMinNormalExponent = -16382;
    static constexpr std::int32_t kMinExponent = kMinNormalExponent - 63;
    // The exponent is kept with this bias in the low 32 bits of a word whose
    // bit 63 is the sign, so that a product's word is the sum of its
    // factors' and a result's exponent moves with one addition.
    static constexpr std::int32_t kExponentBias = 0x10000;
    static constexpr std::int32_t kZeroExponent = -kExponentBias; // a word of 0 is +0
    // Infinities and NaNs; far enough above the rest that one test of both
    // operands' exponents finds either.
    static constexpr std::int32_t kSpecialExponent = 0x10000;
    static constexpr std::int32_t kDoubleMaxExponent = 1023;
    static constexpr std::int32_t kDoubleMinExponent = -1022;

    constexpr Float80(bool negative, std::int32_t exponent, std::uint64_t significand)
        : m_significand(significand),
          m_signAndExponent(std::uint64_t{negative} << 63 | static_cast<std::uint32_t>(exponent + kExponentBias))
    {}
    static constexpr Float80 fromWord(std::uint64_t signAndExponent, std::uint64_t significand)
    {
        Float80 value;
        value.m_significand = significand;
        value.m_signAndExponent = signAndExponent;
        return value;
    }

    std::int32_t exponentPart() const
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_signAndExponent)) - kExponentBias;
    }
    bool isNegative() const { return m_signAndExponent >> 63 != 0; }

    // How far the biased exponent lies above the smallest finite one's.
    static std::uint32_t finiteOffset(std::uint64_t signAndExponent)
    {
        return static_cast<std::uint32_t>(signAndExponent) - static_cast<std::uint32_t>(kMinExponent + kExponentBias);
    }
    bool isFiniteNonZero() const { return finiteOffset(m_signAndExponent) < 0x10000; }
    static bool bothFiniteNonZero(Float80 a, Float80 b)
    {
        return (finiteOffset(a.m_signAndExponent) | finiteOffset(b.m_signAndExponent)) < 0x10000;
    }

    [[gnu::always_inline]] static Float80 fromDouble(double value)
    {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        const auto biased = static_cast<std::uint32_t>(bits >> 52 & 0x7ff);
        if (biased - 1 < 0x7fe) [[likely]]
            return fromWord((bits & kSignBit) | (biased + (kExponentBias - 1023)), bits << 11 | kLeadingBit);
        return fromDoubleSlowly(bits);
    }

    // The word's exponent and the 128 bits of high:low, with high's leading
    // bit set and low's bits sticky, are the exact value or stand for it in
    // rounding: high:low * 2^(exponent - 127).
    [[gnu::always_inline]] static Float80 round(std::uint64_t signAndExponent, std::uint64_t high, std::uint64_t low)
    {
        if (finiteOffset(signAndExponent) - static_cast<std::uint32_t>(kMinNormalExponent - kMinExponent) <=
            static_cast<std::uint32_t>(kMaxExponent - kMinNormalExponent)) [[likely]] {
            // Carries out of low when it is above half, or half and high odd.
            std::uint64_t discarded = 0;
            const bool up = __builtin_add_overflow(low, (kLeadingBit - 1) + (high & 1), &discarded);
            const std::uint64_t rounded = high + static_cast<std::uint64_t>(up);
            if (rounded != 0) [[likely]]
                return fromWord(signAndExponent, rounded);
        }
        return roundSlowly(signAndExponent >> 63 != 0,
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(signAndExponent)) - kExponentBias, high,
                           low);
    }
    static Float80 round(bool negative, std::int32_t exponent, std::uint64_t high, std::uint64_t low)
    {
        return round(Float80(negative, exponent, 0).m_signAndExponent, high, low);
    }

    [[gnu::always_inline]] static Float80 add(Float80 a, Float80 b, bool subtract)
    {
        if (!bothFiniteNonZero(a, b)) [[unlikely]]
            return addSpecial(a, b, subtract);
        // The one with the larger exponent first. Whether the signs differ
        // follows the data from step to step, so a difference is a sum with
        // the two's complement rather than a branch of its own.
        const std::uint64_t aWord = a.m_signAndExponent;
        const std::uint64_t bWord = b.m_signAndExponent ^ (subtract ? kSignBit : 0);
        const bool swap = static_cast<std::uint32_t>(aWord) < static_cast<std::uint32_t>(bWord);
        const std::uint64_t large = swap ? b.m_significand : a.m_significand;
        const std::uint64_t small = swap ? a.m_significand : b.m_significand;
        const std::uint64_t largeWord = swap ? bWord : aWord;
        const std::uint32_t gap = swap ? static_cast<std::uint32_t>(bWord) - static_cast<std::uint32_t>(aWord)
                                       : static_cast<std::uint32_t>(aWord) - static_cast<std::uint32_t>(bWord);
        const std::uint64_t differ = 0 - ((aWord ^ bWord) >> 63);
        if (differ != 0 && gap <= 1) [[unlikely]]
            return subtractNear(largeWord, large, small, gap);
        if (gap > 63) [[unlikely]]
            return addFar(largeWord, large, small, gap, differ != 0);

        // The larger at bits 126..63, the smaller below it by the gap, all of
        // it kept; its two's complement where the signs differ. The sum's
        // leading bit is then bit 127, 126 or, for a difference, 125.
        std::uint64_t low = 0;
        const bool carry = __builtin_add_overflow(large << 63, (small << (63 - gap) ^ differ), &low);
        const bool increment = __builtin_add_overflow(low, differ & 1, &low);
        std::uint64_t high = (large >> 1) + (small >> 1 >> gap ^ differ) + static_cast<std::uint64_t>(carry) +
                             static_cast<std::uint64_t>(increment);
        const auto shift =
            static_cast<std::uint64_t>(high < kLeadingBit) + static_cast<std::uint64_t>(high < (kLeadingBit >> 1));
        high = high << shift | low >> 1 >> (63 - shift);
        low <<= shift;
        return round(largeWord + 1 - shift, high, low);
    }

    // large - small >> gap for a gap of 0 or 1, where any number of leading
    // bits cancel.
    [[gnu::always_inline]] static Float80 subtractNear(std::uint64_t word, std::uint64_t large, std::uint64_t small,
                                                       std::uint32_t gap)
    {
        if (gap == 0) {
            // Exact, and negative where the second is the larger.
            const std::uint64_t below = 0 - static_cast<std::uint64_t>(large < small);
            const std::uint64_t difference = ((large - small) ^ below) - below;
            if (difference == 0) [[unlikely]]
                return {};
            const auto leadingZeros = static_cast<unsigned>(std::countl_zero(difference));
            word = (word ^ (below & kSignBit)) - leadingZeros;
            // Only a denormal has anything to round.
            if (finiteOffset(word) < static_cast<std::uint32_t>(kMinNormalExponent - kMinExponent)) [[unlikely]]
                return round(word, difference << leadingZeros, 0);
            return fromWord(word, difference << leadingZeros);
        }
        // large:0 minus small >> 1 : small << 63, which is never negative.
        std::uint64_t high = large - (small >> 1) - (small & 1);
        std::uint64_t low = small << 63; // 0 - 2^63 is 2^63 again
        if (high == 0) [[unlikely]] {
            high = low;
            low = 0;
            word -= 64;
        }
        const auto leadingZeros = static_cast<unsigned>(std::countl_zero(high));
        high = high << leadingZeros | low >> 1 >> (63 - leadingZeros);
        low <<= leadingZeros;
        return round(word - leadingZeros, high, low);
    }

    static Float80 fromDoubleSlowly(std::uint64_t bits);
    static Float80 roundSlowly(bool negative, std::int32_t exponent, std::uint64_t high, std::uint64_t low);
    static Float80 addSpecial(Float80 a, Float80 b, bool subtract);
    // The sum or difference for exponents more than 63 apart.
    static Float80 addFar(std::uint64_t word, std::uint64_t large, std::uint64_t small, std::uint32_t gap,
                          bool subtract);
    static Float80 multiplySpecial(Float80 a, Float80 b);
    static Float80 divideSpecial(Float80 a, Float80 b);
    static Float80 eitherNaN(Float80 a, Float80 b);
    static Float80 defaultNaN();
    static std::uint64_t toDoubleBitsSlowly(Float80 value);
    // The bits of a binary format with the given fraction width and largest
    // exponent, its sign at bit kSignPosition.
    template <int kFractionBits, int kMaxBinaryExponent, int kSignPosition>
    static std::uint64_t toBinaryBits(Float80 value);

    std::uint64_t m_significand = 0;
    // The sign in bit 63, the biased exponent in the low 32 bits: two words
    // in all, which compilers keep in registers.
    std::uint64_t m_signAndExponent = 0;
};

[[gnu::always_inline]] inline Float80 operator*(Float80 a, Float80 b)
{
    if (!Float80::bothFiniteNonZero(a, b)) [[unlikely]]
        return Float80::multiplySpecial(a, b);
    // Both leading bits set: the product's is bit 127 or 126. The words'
    // sum holds the signs' difference and the exponents' sum.
    const Uint128 product = Uint128{a.m_significand} * b.m_significand;
    auto high = static_cast<std::uint64_t>(product >> 64);
    auto low = static_cast<std::uint64_t>(product);
    const std::uint64_t below = (high >> 63) ^ 1;
    high = high << below | (low >> 63 & below);
    low <<= below;
    return Float80::round(a.m_signAndExponent + b.m_signAndExponent - (Float80::kExponentBias - 1) - below, high, low);
}

inline Float80 operator-(Float80 a)
{
    a.m_signAndExponent ^= Float80::kLeadingBit;
    return a;
}

} // namespace zorvek::software
