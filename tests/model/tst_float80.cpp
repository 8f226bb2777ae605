// Float80 against x87's own arithmetic, operation by operation, on operands
// drawn to reach every path: ties, cancellation, exponent gaps beyond 128
// bits, denormal and overflowing results, zeros, infinities and NaNs. MPFR,
// rounding to x87's format, is the independent reference on the operands it
// can take: every value but a NaN.
#include "model/ExtendedLog.h"
#include "model/ExtendedPair.h"
#include "model/Float80.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mpfr.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

using zorvek::software::Float80;

namespace {

#ifndef ZORVEK_FLOAT80_OPERANDS_PER_MILLION
#error "ZORVEK_FLOAT80_OPERANDS_PER_MILLION is set by tests/CMakeLists.txt"
#endif

// The x87 format stores its leading significand bit, unlike double and float. Normal values,
// infinities and NaNs here have it set, and denormals have it clear. The same pattern serves below
// as the sign bit of a double and as the bits of the smallest 64-bit integer, -2^63.
constexpr std::uint64_t kLeading = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuiet = std::uint64_t{1} << 62;
// Biased exponent 0x7fff belongs to infinities and NaNs, so the finite values end one below it.
constexpr int kMaxBiased = 0x7ffe;
constexpr int kBias = 16383;

// The ten bytes of an x87 value: sign and biased exponent, significand.
struct X87 {
    std::uint16_t signAndExponent = 0;
    std::uint64_t significand = 0;

    int biased() const { return signAndExponent & 0x7fff; }
    // With the top exponent, a significand other than the bare leading bit counts as a NaN, so a
    // pattern without that bit, such as {0x7fff, 1}, does too.
    bool isNaN() const { return biased() == 0x7fff && significand != kLeading; }
    bool isInfinite() const { return biased() == 0x7fff && significand == kLeading; }
    bool isZero() const { return biased() == 0 && significand == 0; }
    bool isDenormal() const { return biased() == 0 && significand != 0; }
    bool isFinite() const { return biased() != 0x7fff; }
};

long double onX87(X87 value)
{
    // A long double takes more room than the ten bytes of the value, so the padding is zeroed
    // before the whole object is copied. The offsets rely on the little-endian x87 layout:
    // significand in bytes 0 to 7, sign and exponent in bytes 8 and 9.
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &value.significand, 8);
    std::memcpy(bytes + 8, &value.signAndExponent, 2);
    long double x = 0;
    std::memcpy(&x, bytes, sizeof x);
    return x;
}

X87 bitsOf(long double value)
{
    X87 bits;
    unsigned char bytes[sizeof(long double)];
    // The padding after the tenth byte has no defined content. Taking just the ten value bytes
    // keeps it out of the comparisons.
    std::memcpy(bytes, &value, sizeof value);
    std::memcpy(&bits.significand, bytes, 8);
    std::memcpy(&bits.signAndExponent, bytes + 8, 2);
    return bits;
}

X87 bitsOf(Float80 value) { return {value.x87SignAndExponent(), value.x87Significand()}; }
Float80 inSoftware(X87 value) { return Float80::fromX87(value.signAndExponent, value.significand); }

std::string hex(X87 value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04x:%016llx", value.signAndExponent,
                  static_cast<unsigned long long>(value.significand));
    return text;
}

std::string hex(std::uint64_t bits)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

enum class Operation {
    Add,
    Subtract,
    Multiply,
    Divide,
    LoadDouble,
    StoreDouble,
    LoadFloat,
    StoreFloat,
    FromInteger,
    ToInteger,
    Truncate,
    NearestInteger,
    Compare,
    LongDouble,
};

// One operation's operands: two extended values, or the double, float or
// integer a conversion starts from.
struct Operands {
    X87 a{};
    X87 b{};
    std::uint64_t bits = 0; // a double's, a float's or an integer's
    bool tie = false;       // drawn so that the exact result lies halfway
};

// What an operation gave, as bits, and what it says of the result's kind.
struct Result {
    X87 extended;
    std::uint64_t bits = 0;
    // Tells which of the two fields holds the result. The helpers below leave the other at zero,
    // so operator== can compare all the fields without asking which one counts.
    bool isExtended = true;

    // Compares bits and not values: +0 and -0 differ, and two NaNs are equal if sign and payload
    // agree. Float80 must therefore reproduce the very NaN that x87 returns, which a
    // floating-point == could not check.
    bool operator==(const Result &other) const
    {
        return isExtended == other.isExtended && extended.signAndExponent == other.extended.signAndExponent &&
               extended.significand == other.extended.significand && bits == other.bits;
    }
};

Result extendedResult(X87 value) { return {value, 0, true}; }
Result bitsResult(std::uint64_t bits) { return {{}, bits, false}; }

// Seeded operands, each shape often enough to count. SplitMix64 draws the
// bits: tens of millions of operands want a generator quicker than mt19937.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t bits()
    {
        // The state moves by a fixed odd step on each call and the mixing touches only the copy,
        // so the whole sequence follows from the seed. Adding or removing a draw shifts the
        // operands that come after it.
        std::uint64_t z = m_state += 0x9e3779b97f4a7c15;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    int between(int low, int high)
    {
        // Both ends are included and low must not exceed high: at high = low - 1 the modulus would
        // be zero. The remainder's bias is negligible, as the ranges are tiny beside 2^64.
        return low + static_cast<int>(bits() % static_cast<std::uint64_t>(high - low + 1));
    }
    bool percent(int chance) { return between(0, 99) < chance; }
    std::uint16_t sign() { return percent(50) ? 0x8000 : 0; }

    // A leading bit and the rest random, or ending in zeros or ones as the
    // results of exact operations and doubles do.
    std::uint64_t significand()
    {
        std::uint64_t s = bits() | kLeading;
        switch (between(0, 7)) {
        case 0:
            // Clears 1 to 63 low bits, so the leading bit survives. A shift of 63 leaves that bit
            // alone, which is a power of two.
            s &= ~std::uint64_t{0} << between(1, 63);
            break;
        case 1:
            // Ends the significand in 1 to 62 ones, so that a rounding up can carry through a long
            // run of bits.
            s |= (std::uint64_t{1} << between(1, 62)) - 1;
            break;
        case 2:
            // Dropping 11 of the 64 bits leaves 53, the width of a double's significand.
            s &= ~std::uint64_t{0x7ff};
            break;
        default:
            break;
        }
        return s;
    }

    // A finite value whose biased exponent lies in [low, high], taken within
    // x87's range; 0 and below make a denormal.
    X87 finite(int low, int high)
    {
        // Clamping gathers the draws below zero at zero: finite(-5, 3) gives a denormal for six of
        // its nine exponents.
        const int biased = std::clamp(between(low, high), 0, kMaxBiased);
        if (biased == 0)
            return {sign(), significand() >> between(1, 63)};
        return {static_cast<std::uint16_t>(sign() | biased), significand()};
    }
    X87 anyFinite() { return finite(0, kMaxBiased); }

    X87 special()
    {
        switch (between(0, 5)) {
        case 0:
            return {sign(), 0};
        case 1:
            return {static_cast<std::uint16_t>(sign() | 0x7fff), kLeading};
        case 2:
            // The payload is shifted down by two so that it stays below the quiet bit, which is
            // set here separately.
            return {static_cast<std::uint16_t>(sign() | 0x7fff), kLeading | kQuiet | (bits() >> 2)};
        case 3: // signalling: a payload, and no quiet bit
            // The final 1 keeps the payload from being empty. With a payload of zero the pattern
            // would be the leading bit alone, which is infinity.
            return {static_cast<std::uint16_t>(sign() | 0x7fff), kLeading | (bits() >> 2) | 1};
        case 4:
            // The NaN that x87 itself returns for an invalid operation: negative, quiet and
            // without further payload.
            return {0xffff, kLeading | kQuiet};
        default:
            return finite(0, 0);
        }
    }

    X87 withBiased(X87 value, int biased)
    {
        // The result is a normal number whatever value was: the exponent is held at 1 or above and
        // the leading bit is set even if value was a denormal. A caller that asks for an exponent
        // out of range gets the nearest end.
        biased = std::clamp(biased, 1, kMaxBiased);
        return {static_cast<std::uint16_t>((value.signAndExponent & 0x8000) | biased), value.significand | kLeading};
    }

    Operands next(Operation operation)
    {
        switch (operation) {
        case Operation::Add:
        case Operation::Subtract:
        case Operation::Multiply:
        case Operation::Divide:
            return arithmetic(operation);
        case Operation::LoadDouble:
            return {{}, {}, doubleBits()};
        case Operation::LoadFloat:
            return {{}, {}, floatBits()};
        case Operation::StoreDouble:
            return toBinary(52, 1023);
        case Operation::StoreFloat:
            return toBinary(23, 127);
        case Operation::FromInteger: {
            // The random shift spreads the integers over all magnitudes. Unshifted draws would
            // nearly all need 60 bits or more. Negation is done on the unsigned value, where
            // wrapping is defined.
            std::uint64_t value = bits() >> between(0, 63);
            if (percent(50))
                value = 0 - value;
            if (percent(1))
                value = kLeading;
            return {{}, {}, value};
        }
        case Operation::ToInteger: {
            // Within the 64-bit range, where a cast is defined.
            Operands c{finite(kBias - 3, kBias + 62)};
            // Exponent 62 keeps the general draw below 2^63 in magnitude. With exponent 63 just
            // one value still fits, -2^63 itself, so it is built by hand.
            if (percent(1))
                c.a = {static_cast<std::uint16_t>(0x8000 | (kBias + 63)), kLeading};
            return c;
        }
        case Operation::Truncate:
        case Operation::NearestInteger:
            return integral();
        case Operation::Compare:
            return compared();
        case Operation::LongDouble:
            return {percent(90) ? anyFinite() : special()};
        }
        return {};
    }

private:
    // Picks a shape by percentage. The bounds are cumulative, so a shape's share is the distance
    // to the bound before it: ties run from 35 to 50 and get 15 percent. Changing one bound
    // changes its neighbour's share as well.
    Operands arithmetic(Operation operation)
    {
        const bool product = operation == Operation::Multiply || operation == Operation::Divide;
        const int shape = between(0, 99);
        Operands c;
        if (shape < 10) { // anywhere
            c.a = anyFinite();
            c.b = anyFinite();
        } else if (shape < 25) { // near each other: cancellation in a difference
            const int base = between(1, kMaxBiased);
            c.a = finite(base - 2, base + 2);
            c.b = finite(base - 3, base + 3);
        } else if (shape < 35) { // equal but for low bits: deep cancellation
            c.a = anyFinite();
            c.b = c.a;
            // The mask has between 1 and 63 low bits, so the leading bits of a and b agree down to
            // where the mask begins, and the subtraction cancels at least that many.
            c.b.significand ^= bits() >> between(1, 63);
            c.b.significand |= c.a.isDenormal() ? 0 : kLeading;
            // Flipping the sign half the time lets both operations cancel: a difference does so
            // when the signs agree, a sum when they differ.
            c.b.signAndExponent ^= sign();
        } else if (shape < 50) {
            c = tie(operation);
        } else if (shape < 58) { // far apart, beyond 128 bits among them
            // Starting at 200 leaves room to go down by as much as 200; the last step, to 0, is
            // clamped to 1. Gaps from 60 take in the edge where the smaller operand still affects
            // the rounding of the larger.
            c.a = finite(200, kMaxBiased - 200);
            c.b = withBiased(anyFinite(), c.a.biased() - between(60, 200));
            if (percent(50))
                std::swap(c.a, c.b);
        } else if (shape < 70) { // results in and near the denormals
            // The biased exponent aimed at. The smallest denormal has its one bit at 1 - 63 = -62,
            // so going down to -70 also gives results that round to zero.
            const int result = between(-70, 3);
            c.a = finite(1, kMaxBiased);
            if (!product) {
                c.a = finite(0, 70);
                c.b = finite(0, 70);
            } else if (operation == Operation::Multiply) {
                // A product's biased exponent is about a + b - kBias, solved here for b. With a at
                // 16000 and a result of -10, b is -10 - 16000 + 16383 = 373. With a at 20000, b
                // would have to be negative; withBiased holds it at 1 and the product stays clear
                // of the denormals.
                c.b = withBiased(anyFinite(), result - c.a.biased() + kBias);
            } else {
                // A quotient's biased exponent is about a - b + kBias. With a at 5 and a result of
                // -10, b is 5 + 10 + 16383 = 16398, and 5 - 16398 + 16383 gives -10 again.
                c.b = withBiased(anyFinite(), c.a.biased() - result + kBias);
            }
        } else if (shape < 80) { // results at and beyond the largest
            const int result = between(kMaxBiased - 3, kMaxBiased + 3);
            c.a = finite(1, kMaxBiased);
            if (!product) {
                // A sum cannot reach far above its larger operand, so both are drawn next to the
                // top, where a carry is enough to overflow.
                c.a = finite(kMaxBiased - 6, kMaxBiased);
                c.b = finite(kMaxBiased - 6, kMaxBiased);
            } else if (operation == Operation::Multiply) {
                c.b = withBiased(anyFinite(), result - c.a.biased() + kBias);
            } else {
                c.b = withBiased(anyFinite(), c.a.biased() - result + kBias);
            }
        } else if (shape < 88) {
            c.a = percent(50) ? special() : anyFinite();
            // One operand is special each time and the other half the time, so infinities, zeros
            // and NaNs also meet each other. The swap matters because the result can depend on
            // which side the special value is on.
            c.b = special();
            if (percent(50))
                std::swap(c.a, c.b);
        } else { // as the Euler loop meets them: doubles, and values near them
            const int base = between(kBias - 40, kBias + 40);
            c.a = finite(base - 30, base + 30);
            c.b = finite(base - 30, base + 30);
            c.a.significand &= ~std::uint64_t{0x7ff};
        }
        return c;
    }

    // Operands whose exact result lies halfway between two extended values,
    // or next to halfway. A quotient is never a tie; it gets a divisor of
    // few bits, which makes remainders of every size.
    Operands tie(Operation operation)
    {
        Operands c;
        // Staying 100 away from both ends keeps the results normal. Near the denormals the last
        // place would lie elsewhere and a 65-bit result would no longer mean a tie.
        const int base = between(100, kMaxBiased - 100);
        if (operation == Operation::Multiply) {
            // Odd factors of ka and kb bits: a product of 65 bits is a tie.
            const int ka = between(2, 63);
            // Odd factors of ka and kb bits have an odd product of ka + kb or ka + kb - 1 bits, as
            // 5 * 5 = 25 takes five bits and 7 * 7 = 49 takes six. Sums of 65 and 66 thus give
            // products of 64 to 66 bits: exact, halfway, or just beside it.
            const int kb = std::clamp(between(65, 66) - ka, 2, 63);
            const auto factor = [&](int width) {
                // Setting the top and the bottom bit fixes the width: neither end can turn out
                // zero and shorten the factor. The shift then moves the top bit to the leading
                // place, where a normal significand has it.
                const std::uint64_t odd = (bits() >> (64 - width)) | 1 | (std::uint64_t{1} << (width - 1));
                return odd << (64 - width);
            };
            c.a = {static_cast<std::uint16_t>(sign() | base), factor(ka)};
            c.b = {static_cast<std::uint16_t>(sign() | between(kBias - 50, kBias + 50)), factor(kb)};
            c.tie = ka + kb == 65;
        } else if (operation == Operation::Divide) {
            c.a = finite(base, base);
            // Clearing 40 to 63 low bits leaves a divisor of at most 24 significant bits, and of a
            // single one, a power of two, at a shift of 63.
            c.b = {static_cast<std::uint16_t>(sign() | between(kBias - 50, kBias + 50)),
                   (bits() | kLeading) & ~std::uint64_t{0} << between(40, 63)};
        } else {
            // The smaller's lowest bit where the sum's last place or half of
            // it falls, for a sum that carries or not, or a difference.
            const int gap = between(1, 64);
            // Bit k of the smaller operand is worth 2^(k - gap) units of the larger one's last
            // place. With a gap of 10, lowest is 9, 10 or 11: half a unit, one unit or two. Half a
            // unit is a tie if the sum keeps its exponent, and one unit can be a tie if the sum
            // carries and its last place doubles.
            const int lowest = std::min(gap - 1 + between(0, 2), 63);
            c.a = {static_cast<std::uint16_t>(sign() | base), significand()};
            c.b = {static_cast<std::uint16_t>(sign() | (base - gap)),
                   ((bits() | kLeading) & ~std::uint64_t{0} << lowest) | std::uint64_t{1} << lowest};
            c.tie = true; // for some of them; the tally asks MPFR which
        }
        return c;
    }

    std::uint64_t doubleBits()
    {
        std::uint64_t value = bits();
        switch (between(0, 9)) {
        case 0: // denormal
            value &= ~(std::uint64_t{0x7ff} << 52);
            break;
        case 1:
            // An exponent of all ones. The 51 bits of value >> 13 stay below the quiet bit, bit
            // 51, so these are signalling NaNs, which a load has to turn quiet. One in five gets
            // an empty fraction and is an infinity.
            value = (value & kLeading) | (std::uint64_t{0x7ff} << 52) | (percent(20) ? 0 : value >> 13);
            break;
        case 2:
            value &= kLeading;
            break;
        default:
            break;
        }
        return value;
    }

    std::uint64_t floatBits()
    {
        auto value = static_cast<std::uint32_t>(bits());
        switch (between(0, 9)) {
        case 0:
            value &= ~(0xffu << 23);
            break;
        case 1:
            // As for doubles: the 22 bits of value >> 10 stay below the float's quiet bit, bit 22,
            // and an empty fraction gives an infinity.
            value = (value & 0x80000000u) | (0xffu << 23) | (percent(20) ? 0 : value >> 10);
            break;
        case 2:
            value &= 0x80000000u;
            break;
        default:
            break;
        }
        return value;
    }

    // Values across a binary format's range, its denormals and beyond it,
    // with ties at its last place and at its denormals' places.
    Operands toBinary(int fractionBits, int maxExponent)
    {
        if (percent(5))
            return {special()};
        // For a double the exponents run from -1080, below half the smallest denormal 2^-1074, to
        // 1026, above the largest finite value. Both the rounding to zero and the overflow are
        // thus drawn.
        Operands c{finite(kBias - maxExponent - fractionBits - 5, kBias + maxExponent + 3)};
        if (percent(40)) {
            // Halfway, or next to it, at the last place the value keeps.
            const int exponent = c.a.biased() - kBias;
            // Fraction bits left after the leading one, with one fewer for each step below the
            // smallest normal exponent. A double keeps 52 at exponent 0, and 44 at -1030, which is
            // 8 below -1022. At -1075 it is -1: not even the leading bit is kept.
            const int kept = std::clamp(fractionBits - std::max(0, 1 - maxExponent - exponent), -1, 62);
            // The first bit that is lost: bit 10 when 52 are kept, and bit 63 when kept is -1. In
            // that last case the significand becomes the leading bit alone, half the smallest
            // denormal, which ties between it and zero.
            const int half = 62 - kept;
            const std::uint64_t below = (std::uint64_t{1} << half) - 1;
            c.a.significand = (c.a.significand & ~(below | std::uint64_t{1} << half)) | std::uint64_t{1} << half;
            // One unit of the extended format to either side of halfway, where a store that loses
            // the bits below the half would round the wrong way.
            if (percent(30))
                c.a.significand += percent(50) ? 1 : std::uint64_t{0} - 1;
            // When half is 63, taking one away has borrowed from the leading bit, and a normal
            // value must have it.
            c.a.significand |= kLeading;
            c.tie = true;
        }
        return c;
    }

    Operands integral()
    {
        if (percent(5))
            return {special()};
        // From an eighth, where the result is zero, to exponent 66. From exponent 63 on, the last
        // place is worth 1 or more, so the value is already an integer and must come back
        // unchanged.
        Operands c{finite(kBias - 3, kBias + 66)};
        const int exponent = c.a.biased() - kBias;
        if (percent(30) && exponent >= 0 && exponent <= 62) {
            // x.5 exactly
            const int half = 62 - exponent;
            c.a.significand = (c.a.significand & ~((std::uint64_t{2} << half) - 1)) | std::uint64_t{1} << half;
            c.a.significand |= kLeading;
            c.tie = true;
        }
        return c;
    }

    Operands compared()
    {
        Operands c{anyFinite(), {}};
        switch (between(0, 6)) {
        case 0:
            c.b = c.a;
            break;
        case 1:
            // Zeros of either sign, which must compare equal although their bits may differ.
            c.a = {sign(), 0};
            c.b = {sign(), 0};
            break;
        case 2: // the next value up or down
            c.b = c.a;
            // A significand of all ones would wrap to zero if one were added, so it steps down
            // instead. Adding 2^64 - 1 is the same as taking one away.
            c.b.significand += c.b.significand == ~std::uint64_t{0} ? std::uint64_t{0} - 1 : 1;
            break;
        case 3:
            c.b = c.a;
            c.b.signAndExponent ^= 0x8000;
            break;
        case 4:
            c.a = special();
            c.b = percent(50) ? special() : anyFinite();
            break;
        default:
            c.b = anyFinite();
            break;
        }
        if (percent(50))
            std::swap(c.a, c.b);
        return c;
    }

    std::uint64_t m_state;
};

double doubleOf(std::uint64_t bits) { return std::bit_cast<double>(bits); }
float floatOf(std::uint64_t bits) { return std::bit_cast<float>(static_cast<std::uint32_t>(bits)); }

template <typename T>
std::uint64_t comparisons(T a, T b)
{
    // Five answers in bits 0 to 4. Equal values give 1 + 4 + 16 = 21, a smaller a gives 2 + 4 = 6,
    // a larger one 8 + 16 = 24, and a NaN on either side gives 0. kindsOf() reads these bits, and
    // Mpfr::compute() packs its own in the same order.
    return std::uint64_t{a == b} | std::uint64_t{a < b} << 1 | std::uint64_t{a <= b} << 2 | std::uint64_t{a > b} << 3 |
           std::uint64_t{a >= b} << 4;
}

// Lets the processor do the operation through long double, which must be the x87 format on the
// machine that runs the test. Both operands are converted whatever the operation; those it does
// not use are zeros.
Result computeOnX87(Operation operation, const Operands &c)
{
    const long double a = onX87(c.a);
    const long double b = onX87(c.b);
    switch (operation) {
    case Operation::Add:
        return extendedResult(bitsOf(a + b));
    case Operation::Subtract:
        return extendedResult(bitsOf(a - b));
    case Operation::Multiply:
        return extendedResult(bitsOf(a * b));
    case Operation::Divide:
        return extendedResult(bitsOf(a / b));
    case Operation::LoadDouble:
        return extendedResult(bitsOf(static_cast<long double>(doubleOf(c.bits))));
    case Operation::LoadFloat:
        return extendedResult(bitsOf(static_cast<long double>(floatOf(c.bits))));
    case Operation::StoreDouble:
        return bitsResult(std::bit_cast<std::uint64_t>(static_cast<double>(a)));
    case Operation::StoreFloat:
        // The float's 32 bits are widened with zeros, as in the other two computations, so the
        // upper half never makes a difference.
        return bitsResult(std::bit_cast<std::uint32_t>(static_cast<float>(a)));
    case Operation::FromInteger:
        return extendedResult(bitsOf(static_cast<long double>(static_cast<std::int64_t>(c.bits))));
    case Operation::ToInteger:
        return bitsResult(static_cast<std::uint64_t>(static_cast<std::int64_t>(a)));
    case Operation::Truncate:
        return extendedResult(bitsOf(std::trunc(a)));
    case Operation::NearestInteger:
        // Follows the current rounding mode, which nothing here changes from the default: to
        // nearest, ties to even.
        return extendedResult(bitsOf(std::nearbyint(a)));
    case Operation::Compare:
        return bitsResult(comparisons(a, b));
    case Operation::LongDouble:
        // The expected answer is the operand itself. computeInSoftware() returns the same bits
        // only if both of its conversions kept them.
        return extendedResult(c.a);
    }
    return {};
}

Result computeInSoftware(Operation operation, const Operands &c)
{
    const Float80 a = inSoftware(c.a);
    const Float80 b = inSoftware(c.b);
    switch (operation) {
    case Operation::Add:
        return extendedResult(bitsOf(a + b));
    case Operation::Subtract:
        return extendedResult(bitsOf(a - b));
    case Operation::Multiply:
        return extendedResult(bitsOf(a * b));
    case Operation::Divide:
        return extendedResult(bitsOf(a / b));
    case Operation::LoadDouble:
        return extendedResult(bitsOf(Float80(doubleOf(c.bits))));
    case Operation::LoadFloat:
        return extendedResult(bitsOf(Float80(floatOf(c.bits))));
    case Operation::StoreDouble:
        return bitsResult(std::bit_cast<std::uint64_t>(static_cast<double>(a)));
    case Operation::StoreFloat:
        return bitsResult(std::bit_cast<std::uint32_t>(static_cast<float>(a)));
    case Operation::FromInteger:
        return extendedResult(bitsOf(Float80(static_cast<std::int64_t>(c.bits))));
    case Operation::ToInteger:
        return bitsResult(static_cast<std::uint64_t>(static_cast<std::int64_t>(a)));
    case Operation::Truncate:
        return extendedResult(bitsOf(trunc(a)));
    case Operation::NearestInteger:
        return extendedResult(bitsOf(nearbyint(a)));
    case Operation::Compare:
        return bitsResult(comparisons(a, b));
    case Operation::LongDouble: {
        // Both ways exact: into a Float80, and back into long double; a NaN
        // comes back as a NaN.
        const Float80 in(onX87(c.a));
        const auto back = static_cast<long double>(a);
        const X87 failed{0x7fff, 1}; // no value's bits
        // A NaN's payload is not compared, just that both directions still give a NaN. The operand
        // then stands for success, so that the caller's comparison of bits holds.
        if (c.a.isNaN())
            return extendedResult(isnan(in) && std::isnan(back) ? c.a : failed);
        const X87 inBits = bitsOf(in);
        const X87 backBits = bitsOf(back);
        const bool same = inBits.signAndExponent == c.a.signAndExponent && inBits.significand == c.a.significand &&
                          backBits.signAndExponent == c.a.signAndExponent && backBits.significand == c.a.significand;
        return extendedResult(same ? c.a : failed);
    }
    }
    return {};
}

// MPFR with x87's format: 64 bits, its exponent range and its denormals.
class Mpfr {
public:
    Mpfr()
    {
        // The variadic list ends at a null pointer of type mpfr_ptr. The 64 bits make MPFR round
        // where x87 does, while m_exact is wide enough for a full product of 128 bits.
        mpfr_inits2(64, m_a, m_b, m_r, static_cast<mpfr_ptr>(nullptr));
        mpfr_init2(m_exact, 256);
    }
    ~Mpfr() { mpfr_clears(m_a, m_b, m_r, m_exact, static_cast<mpfr_ptr>(nullptr)); }
    Mpfr(const Mpfr &) = delete;
    Mpfr &operator=(const Mpfr &) = delete;

    // The result as MPFR rounds it, or nothing where MPFR has no answer to
    // compare: a NaN anywhere.
    std::optional<Result> compute(Operation operation, const Operands &c)
    {
        const bool usesA = operation != Operation::LoadDouble && operation != Operation::LoadFloat &&
                           operation != Operation::FromInteger;
        const bool usesB = operation == Operation::Add || operation == Operation::Subtract ||
                           operation == Operation::Multiply || operation == Operation::Divide ||
                           operation == Operation::Compare;
        if ((usesA && c.a.isNaN()) || (usesB && c.b.isNaN()))
            return std::nullopt;
        mpfr_set_ld(m_a, onX87(c.a), MPFR_RNDN);
        mpfr_set_ld(m_b, onX87(c.b), MPFR_RNDN);
        // Records whether the first rounding went up, down or was exact. mpfr_subnormalize() needs
        // it at the end, so an operation added here must set it too.
        int ternary = 0;
        switch (operation) {
        case Operation::Add:
            ternary = mpfr_add(m_r, m_a, m_b, MPFR_RNDN);
            break;
        case Operation::Subtract:
            ternary = mpfr_sub(m_r, m_a, m_b, MPFR_RNDN);
            break;
        case Operation::Multiply:
            ternary = mpfr_mul(m_r, m_a, m_b, MPFR_RNDN);
            break;
        case Operation::Divide:
            ternary = mpfr_div(m_r, m_a, m_b, MPFR_RNDN);
            break;
        case Operation::LoadDouble:
            if (std::isnan(doubleOf(c.bits)))
                return std::nullopt;
            ternary = mpfr_set_d(m_r, doubleOf(c.bits), MPFR_RNDN);
            break;
        case Operation::LoadFloat:
            if (std::isnan(floatOf(c.bits)))
                return std::nullopt;
            ternary = mpfr_set_flt(m_r, floatOf(c.bits), MPFR_RNDN);
            break;
        case Operation::StoreDouble:
            // The operand sits in m_a without loss, so this rounds once, straight to the double,
            // with its denormals and its overflow to infinity.
            return bitsResult(std::bit_cast<std::uint64_t>(mpfr_get_d(m_a, MPFR_RNDN)));
        case Operation::StoreFloat:
            return bitsResult(std::bit_cast<std::uint32_t>(mpfr_get_flt(m_a, MPFR_RNDN)));
        case Operation::FromInteger:
            ternary = mpfr_set_sj(m_r, static_cast<std::intmax_t>(static_cast<std::int64_t>(c.bits)), MPFR_RNDN);
            break;
        case Operation::ToInteger:
            // Toward zero, as a C++ cast to an integer does.
            return bitsResult(static_cast<std::uint64_t>(mpfr_get_sj(m_a, MPFR_RNDZ)));
        case Operation::Truncate:
            ternary = mpfr_trunc(m_r, m_a);
            break;
        case Operation::NearestInteger:
            ternary = mpfr_rint(m_r, m_a, MPFR_RNDN);
            break;
        case Operation::Compare: {
            const bool unordered = mpfr_unordered_p(m_a, m_b) != 0;
            const int order = unordered ? 0 : mpfr_cmp(m_a, m_b);
            return bitsResult(std::uint64_t{!unordered && order == 0} | std::uint64_t{!unordered && order < 0} << 1 |
                              std::uint64_t{!unordered && order <= 0} << 2 |
                              std::uint64_t{!unordered && order > 0} << 3 |
                              std::uint64_t{!unordered && order >= 0} << 4);
        }
        case Operation::LongDouble:
            return std::nullopt;
        }
        // Denormals have fewer than 64 bits, so a tiny result is rounded a second time. The
        // ternary value tells which side of the exact result the first rounding fell on; without
        // it, a value that the first rounding had moved onto a tie could go the wrong way. This
        // relies on the exponent range set in initTestCase().
        mpfr_subnormalize(m_r, ternary, MPFR_RNDN);
        return extendedResult(bitsOf(mpfr_get_ld(m_r, MPFR_RNDN)));
    }

    // Whether the exact sum, difference or product lies halfway between two
    // extended values, computed with room for every bit of it.
    bool exactlyHalfway(Operation operation, const Operands &c)
    {
        mpfr_set_ld(m_a, onX87(c.a), MPFR_RNDN);
        mpfr_set_ld(m_b, onX87(c.b), MPFR_RNDN);
        // Anything but a sum or a difference is taken as a product, so callers must pass just
        // those three operations.
        if (operation == Operation::Add)
            mpfr_add(m_exact, m_a, m_b, MPFR_RNDN);
        else if (operation == Operation::Subtract)
            mpfr_sub(m_exact, m_a, m_b, MPFR_RNDN);
        else
            mpfr_mul(m_exact, m_a, m_b, MPFR_RNDN);
        // Halfway: 65 bits hold it, 64 do not.
        return !mpfr_zero_p(m_exact) && mpfr_min_prec(m_exact) == 65;
    }

private:
    mpfr_t m_a, m_b, m_r, m_exact;
};

// The kinds of result a row can meet, so that a row that stops reaching one
// is noticed.
constexpr std::array<const char *, 10> kKinds{
    "ties",         "denormal results",  "overflow",  "NaN",  "zero", "gaps beyond 128 bits",
    "cancellation", "denormal operands", "unordered", "equal"};

int kindIndex(const QString &name)
{
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (name == QLatin1String(kKinds[i]))
            return static_cast<int>(i);
    }
    return -1;
}

// The kinds met, one bit each, in kKinds' order.
unsigned kindsOf(Operation operation, const Operands &c, const Result &result, bool halfway)
{
    unsigned kinds = halfway ? 1u << 0 : 0;
    const auto mark = [&kinds](int kind, bool met) { kinds |= met ? 1u << kind : 0; };
    if (!result.isExtended) {
        if (operation == Operation::StoreDouble || operation == Operation::StoreFloat) {
            const bool toDouble = operation == Operation::StoreDouble;
            const int kind = toDouble ? std::fpclassify(doubleOf(result.bits)) : std::fpclassify(floatOf(result.bits));
            // An infinity counts as an overflow only if it came from a finite operand.
            mark(2, kind == FP_INFINITE && c.a.isFinite());
            mark(1, kind == FP_SUBNORMAL);
            mark(0, c.tie);
        } else if (operation == Operation::Compare) {
            mark(8, result.bits == 0);
            mark(9, (result.bits & 1) != 0);
        }
        return kinds;
    }
    const X87 r = result.extended;
    const bool binary = operation == Operation::Add || operation == Operation::Subtract ||
                        operation == Operation::Multiply || operation == Operation::Divide;
    // Zeros are left out along with infinities and NaNs, so that neither 1/0 counts as an overflow
    // nor 0 * x as a result that became zero. The second operand is asked about only where the
    // operation has one.
    const bool finiteOperands = c.a.isFinite() && !c.a.isZero() && (!binary || (c.b.isFinite() && !c.b.isZero()));
    mark(1, r.isDenormal());
    mark(2, r.isInfinite() && finiteOperands);
    mark(3, r.isNaN());
    mark(4, r.isZero() && finiteOperands);
    if ((operation == Operation::Add || operation == Operation::Subtract) && finiteOperands) {
        mark(5, std::abs(c.a.biased() - c.b.biased()) > 128);
        // The result lies more than 32 places below the larger operand. With an operand at 16383
        // and a result at 16350, 16350 + 32 = 16382 is below it, so this counts.
        mark(6, r.isFinite() && !r.isZero() && r.biased() + 32 < std::max(c.a.biased(), c.b.biased()));
    }
    mark(0, (operation == Operation::Truncate || operation == Operation::NearestInteger) && c.tie);
    mark(7, (operation == Operation::LoadDouble && std::fpclassify(doubleOf(c.bits)) == FP_SUBNORMAL) ||
                (operation == Operation::LoadFloat && std::fpclassify(floatOf(c.bits)) == FP_SUBNORMAL));
    return kinds;
}

std::string describe(Operation operation, const Operands &c)
{
    switch (operation) {
    case Operation::LoadDouble:
    case Operation::LoadFloat:
    case Operation::FromInteger:
        return hex(c.bits);
    case Operation::Add:
    case Operation::Subtract:
    case Operation::Multiply:
    case Operation::Divide:
    case Operation::Compare:
        return hex(c.a) + " " + hex(c.b);
    default:
        return hex(c.a);
    }
}

std::string show(const Result &result) { return result.isExtended ? hex(result.extended) : hex(result.bits); }

} // namespace

// Lets a QVariant carry an Operation, which the data column and QFETCH need. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Operation)

class TestFloat80 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void operationsMatchX87_data();
    void operationsMatchX87();
    void naturalLogIsWithinAFewUnits_data();
    void naturalLogIsWithinAFewUnits();
    void pairsAreExactWhereTheyClaimToBe();

private:
    mpfr_exp_t m_emin = 0;
    mpfr_exp_t m_emax = 0;
};

void TestFloat80::initTestCase()
{
    // x87's range in MPFR's terms, a significand in [1/2, 1): below 2^16384,
    // the smallest denormal 2^-16445.
    m_emin = mpfr_get_emin();
    m_emax = mpfr_get_emax();
    // The range is state of the MPFR library and not of a variable, so it also holds for the other
    // tests in this class until cleanupTestCase() puts the saved one back.
    mpfr_set_emin(-16444);
    mpfr_set_emax(16384);
}

void TestFloat80::cleanupTestCase()
{
    mpfr_set_emin(m_emin);
    mpfr_set_emax(m_emax);
}

void TestFloat80::operationsMatchX87_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("millions");         // operands, in millions of the plain build's count
    QTest::addColumn<QStringList>("reaching"); // kinds of result the row must meet

    const QStringList arithmetic{"ties", "denormal results", "overflow", "NaN", "zero"};
    QTest::newRow("add") << Operation::Add << 5 << arithmetic + QStringList{"gaps beyond 128 bits", "cancellation"};
    QTest::newRow("subtract") << Operation::Subtract << 5
                              << arithmetic + QStringList{"gaps beyond 128 bits", "cancellation"};
    QTest::newRow("multiply") << Operation::Multiply << 5 << arithmetic;
    // No ties are asked for: a quotient of two 64-bit significands cannot lie halfway, so
    // demanding them would fail the row.
    QTest::newRow("divide") << Operation::Divide << 3 << QStringList{"denormal results", "overflow", "NaN", "zero"};
    QTest::newRow("load double") << Operation::LoadDouble << 2 << QStringList{"NaN", "denormal operands"};
    QTest::newRow("store double") << Operation::StoreDouble << 3 << QStringList{"ties", "denormal results", "overflow"};
    QTest::newRow("load float") << Operation::LoadFloat << 1 << QStringList{"NaN", "denormal operands"};
    QTest::newRow("store float") << Operation::StoreFloat << 1 << QStringList{"ties", "denormal results", "overflow"};
    // kindsOf() marks nothing for the two integer rows, so there is nothing for them to demand.
    QTest::newRow("from int64") << Operation::FromInteger << 1 << QStringList{};
    QTest::newRow("to int64") << Operation::ToInteger << 1 << QStringList{};
    QTest::newRow("trunc") << Operation::Truncate << 1 << QStringList{"NaN", "zero"};
    QTest::newRow("nearbyint") << Operation::NearestInteger << 1 << QStringList{"ties", "NaN", "zero"};
    QTest::newRow("compare") << Operation::Compare << 2 << QStringList{"unordered", "equal"};
    QTest::newRow("long double both ways") << Operation::LongDouble << 1 << QStringList{"denormal results", "NaN"};
}

void TestFloat80::operationsMatchX87()
{
    QFETCH(Operation, operation);
    QFETCH(int, millions);
    QFETCH(QStringList, reaching);

    // MPFR is slower by far: it sees every 16th operand.
    constexpr int kMpfrEvery = 16;
    // A setting of 1000 per million would give a row of 5 millions 5000 operands. The count must
    // stay large enough for a row to meet each kind it lists, or the check after the loop fails.
    const auto count = static_cast<long>(millions) * ZORVEK_FLOAT80_OPERANDS_PER_MILLION;
    // The operation's number is part of the seed, so each row has a sequence of its own that is
    // the same on each run. Reordering the enumerators changes what the rows draw.
    Draw draw(0x5eed'0000 + static_cast<std::uint64_t>(operation));
    Mpfr mpfr;
    std::array<long, kKinds.size()> met{};
    for (long i = 0; i < count; ++i) {
        const Operands c = draw.next(operation);
        const Result x87 = computeOnX87(operation, c);
        const Result software = computeInSoftware(operation, c);
        // QFAIL returns from the function, so a row stops at its first mismatch and reports the
        // operands as bits, from which the case can be rebuilt.
        if (!(software == x87))
            QFAIL(qPrintable(
                QString::fromStdString(describe(operation, c) + ": x87 " + show(x87) + ", Float80 " + show(software))));
        const bool checkTie =
            c.tie &&
            (operation == Operation::Add || operation == Operation::Subtract || operation == Operation::Multiply) &&
            c.a.isFinite() && c.b.isFinite();
        // The tie flag marks just a candidate, so the exact arithmetic is spent on those few
        // operands. Infinities and NaNs are kept out, as they have no count of bits to ask for.
        const bool halfway = checkTie && mpfr.exactlyHalfway(operation, c);
        const unsigned kinds = kindsOf(operation, c, x87, halfway);
        for (std::size_t kind = 0; kind < kKinds.size(); ++kind)
            met[kind] += (kinds >> kind) & 1;
        if (i % kMpfrEvery == 0) {
            // MPFR is held against the x87 result. Float80 has just been found equal to that, so
            // agreement here covers both.
            if (const std::optional<Result> reference = mpfr.compute(operation, c); reference && !(*reference == x87))
                QFAIL(qPrintable(QString::fromStdString(describe(operation, c) + ": MPFR " + show(*reference) +
                                                        ", x87 " + show(x87))));
        }
    }
    for (const QString &kind : reaching) {
        const int index = kindIndex(kind);
        // A name missing from kKinds gives -1 and fails here, before it could be used as an index.
        // A misspelt kind is thus reported like one that was never met.
        QVERIFY2(index >= 0 && met[static_cast<std::size_t>(index)] > 0, qPrintable(kind));
    }
}

void TestFloat80::naturalLogIsWithinAFewUnits_data()
{
    // The values drawn, from e^low to e^high.
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("near 1") << -1e-6 << 1e-6;
    QTest::newRow("about 1") << -0.7 << 0.7;
    QTest::newRow("errors' ratios") << -14.0 << 14.0;
    // e^11300 is about 2^16302, so the drawn values stay within the normal range at both ends.
    QTest::newRow("the whole range") << -11300.0 << 11300.0;
}

void TestFloat80::naturalLogIsWithinAFewUnits()
{
    QFETCH(double, low);
    QFETCH(double, high);
    mpfr_t x, exact;
    mpfr_inits2(192, x, exact, static_cast<mpfr_ptr>(nullptr));
    std::mt19937_64 engine(20'270'103);
    long double worst = 0;
    for (int i = 0; i < 20'000; ++i) {
        const long double u = static_cast<long double>(engine() >> 11) / 0x1p53L;
        const long double power = low + (high - low) * u;
        // Every fourth a power of two, whose logarithm is all e ln 2.
        const long double value =
            i % 4 == 0 ? std::ldexp(1.0L, static_cast<int>(std::nearbyint(power / std::log(2.0L)))) : std::exp(power);
        const long double computed = zorvek::detail::naturalLog(value);
        mpfr_set_ld(x, value, MPFR_RNDN);
        mpfr_log(exact, x, MPFR_RNDN);
        mpfr_set_ld(x, computed, MPFR_RNDN);
        mpfr_sub(x, x, exact, MPFR_RNDN);
        const long double magnitude = std::fabs(mpfr_get_ld(exact, MPFR_RNDN));
        // The logarithm of 1 is zero, which has no last place to measure in, so the computed one
        // must be exactly zero.
        if (magnitude == 0) {
            QCOMPARE(computed, 0.0L);
            continue;
        }
        // In units of the last place of the logarithm.
        const long double off = std::fabs(mpfr_get_ld(x, MPFR_RNDN)) / std::ldexp(1.0L, std::ilogb(magnitude) - 63);
        worst = std::max(worst, off);
    }
    mpfr_clears(x, exact, static_cast<mpfr_ptr>(nullptr));
    QVERIFY2(worst <= 4, qPrintable(QString::number(static_cast<double>(worst))));
}

void TestFloat80::pairsAreExactWhereTheyClaimToBe()
{
    using zorvek::detail::ExtendedPair;
    mpfr_t a, b, sum, pair;
    mpfr_inits2(256, a, b, sum, pair, static_cast<mpfr_ptr>(nullptr));
    std::mt19937_64 engine(20'270'104);
    const auto draw = [&] {
        // A random integer of up to 63 bits, which a long double holds exactly. The scaling by
        // 2^-163 to 2^36 loses nothing either and lets the operands overlap, touch or lie far
        // apart, with either of them the larger.
        const auto significand = static_cast<long double>(engine() >> 1);
        return std::ldexp(engine() % 2 ? significand : -significand, static_cast<int>(engine() % 200) - 163);
    };
    const auto asMpfr = [](mpfr_t to, const ExtendedPair &x) {
        mpfr_t low;
        // The second half needs a variable of its own, since the target already holds hi. Adding
        // in 256 bits keeps what a long double addition would round away, which is the very part
        // lo exists to carry.
        mpfr_init2(low, 256);
        mpfr_set_ld(to, x.hi, MPFR_RNDN);
        mpfr_set_ld(low, x.lo, MPFR_RNDN);
        mpfr_add(to, to, low, MPFR_RNDN);
        mpfr_clear(low);
    };
    for (int i = 0; i < 100'000; ++i) {
        const long double x = draw(), y = draw();
        mpfr_set_ld(a, x, MPFR_RNDN);
        mpfr_set_ld(b, y, MPFR_RNDN);
        // The sum and the product, each exactly.
        mpfr_add(sum, a, b, MPFR_RNDN);
        asMpfr(pair, zorvek::detail::twoSum(x, y));
        QVERIFY(mpfr_equal_p(sum, pair));
        mpfr_mul(sum, a, b, MPFR_RNDN);
        asMpfr(pair, zorvek::detail::twoProduct(x, y));
        QVERIFY(mpfr_equal_p(sum, pair));
        // The product's nearest double, which rounding hi alone misses where
        // hi lies half a unit of the double away.
        const double nearest = mpfr_get_d(sum, MPFR_RNDN);
        QCOMPARE(std::bit_cast<std::uint64_t>(zorvek::detail::nearestDouble(zorvek::detail::twoProduct(x, y))),
                 std::bit_cast<std::uint64_t>(nearest));
    }
    // Half a unit above 1 in hi, and lo above it: the next double up.
    const ExtendedPair tie{1.0L + 0x1p-53L, 0x1p-100L};
    QCOMPARE(std::bit_cast<std::uint64_t>(zorvek::detail::nearestDouble(tie)),
             std::bit_cast<std::uint64_t>(1 + 0x1p-52));
    // With lo below zero the pair lies just under halfway and the answer is 1. Together with the
    // case above, this shows that the sign of lo decides, and not a fixed direction.
    QCOMPARE(std::bit_cast<std::uint64_t>(zorvek::detail::nearestDouble({tie.hi, -tie.lo})),
             std::bit_cast<std::uint64_t>(1.0));
    mpfr_clears(a, b, sum, pair, static_cast<mpfr_ptr>(nullptr));
}

QTEST_APPLESS_MAIN(TestFloat80)
#include "tst_float80.moc"
