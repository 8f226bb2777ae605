#pragma once

// Seeded cases that hold the model's two extended-precision paths to the same
// bits: box texts for runs of every outcome, runs whose every step moves the
// samples as far as they are large, and texts for the number reader.
// Only integer arithmetic and std::mt19937_64, whose sequence the standard
// fixes, so that every machine draws the same texts; each draw is a statement
// of its own, since compilers order the arguments of a call differently.

#include "model/CircuitParams.h"
#include "model/Transient.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zorvek::cases {

// A run and the length of the arrays it finds, which hold -1, -2, ... before it.
struct RunCase {
    std::string name;
    BoxTexts boxes;
    std::size_t earlierLength = 0;
};

// The state a run starts from, so that what a failure leaves shows.
inline SimulationState earlierState(std::size_t length)
{
    SimulationState state;
    for (std::size_t k = 0; k < length; ++k) {
        const double marker = -1.0 - static_cast<double>(k);
        state.IL6.push_back(marker);
        state.IL7.push_back(marker);
        state.UC2.push_back(marker);
    }
    state.IntegrationStep = 42;
    state.AnalysisTime = 43;
    state.LastIndex = 7;
    return state;
}

struct NumberCase {
    std::string text;
    std::string separator;
};

class Draw {
public:
    explicit Draw(std::uint64_t seed) : m_engine(seed) {}

    // low..high, both included.
    int between(int low, int high)
    {
        return low + static_cast<int>(m_engine() % static_cast<std::uint64_t>(high - low + 1));
    }
    bool percent(int chance) { return between(0, 99) < chance; }
    std::uint64_t bits() { return m_engine(); }

    template <typename T, std::size_t N>
    const T &oneOf(const std::array<T, N> &choices)
    {
        return choices[static_cast<std::size_t>(between(0, static_cast<int>(N) - 1))];
    }

    std::string digits(int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += static_cast<char>('0' + between(0, 9));
        return out;
    }

    // A number of `significant` digits whose leading digit weighs 10^exponent,
    // in fixed or scientific notation.
    std::string decimal(int exponent, int significant, const std::string &separator, bool negative = false)
    {
        std::string d(1, static_cast<char>('1' + between(0, 8)));
        d += digits(significant - 1);
        std::string text = negative ? "-" : (percent(10) ? "+" : "");
        if (exponent < -6 || exponent > 12 || percent(30)) {
            text += d.front();
            if (d.size() > 1)
                text += separator + d.substr(1);
            text += (percent(50) ? "E" : "e") + std::to_string(exponent);
        } else if (exponent >= 0) {
            const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
            if (d.size() <= integerDigits)
                text += d + std::string(integerDigits - d.size(), '0');
            else
                text += d.substr(0, integerDigits) + separator + d.substr(integerDigits);
        } else {
            text += "0" + separator + std::string(static_cast<std::size_t>(-exponent - 1), '0') + d;
        }
        return text;
    }

private:
    std::mt19937_64 m_engine;
};

// digits *= factor, digits a decimal integer.
inline void multiplyDecimal(std::string &digits, int factor)
{
    int carry = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const int product = (digits[i] - '0') * factor + carry;
        digits[i] = static_cast<char>('0' + product % 10);
        carry = product / 10;
    }
    while (carry > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
        carry /= 10;
    }
}

// The exact decimal text of (2m + 1) * 2^power with m of 64 bits: a tie
// between two neighbouring extended values.
inline std::string extendedTie(std::uint64_t m, int power, const std::string &separator)
{
    std::string digits = std::to_string(m | (std::uint64_t{1} << 63));
    multiplyDecimal(digits, 2);
    digits.back() = static_cast<char>(digits.back() + 1);
    for (int i = 0; i < power; ++i)
        multiplyDecimal(digits, 2);
    if (power >= 0)
        return digits;
    for (int i = 0; i < -power; ++i)
        multiplyDecimal(digits, 5);
    const auto fraction = static_cast<std::size_t>(-power);
    if (digits.size() <= fraction)
        digits.insert(0, fraction - digits.size() + 1, '0');
    return digits.substr(0, digits.size() - fraction) + separator + digits.substr(digits.size() - fraction);
}

// Runs short enough to repeat by the hundred: ordinary and diverging ones,
// and every failure a run can meet, each at the point where it is met.
inline std::vector<RunCase> runCases(std::uint64_t seed, int count)
{
    static const std::array<std::string, 3> separators{",", ".", "\u066b"};
    Draw draw(seed);
    std::vector<RunCase> cases;
    for (int i = 0; i < count; ++i) {
        RunCase c;
        BoxTexts &b = c.boxes;
        const std::string sep = draw.oneOf(separators);
        b.separator = sep;
        const auto number = [&](int low, int high, bool signedValue = false) {
            const int exponent = draw.between(low, high);
            const int significant = draw.between(1, 22);
            const bool negative = signedValue && draw.percent(40);
            return draw.decimal(exponent, significant, sep, negative);
        };
        // Step h in 1e-8 s and time T in ms for 10T/h of about 10^k samples.
        const auto stepAndTime = [&](int stepLow, int stepHigh, int kHigh) {
            const int stepExponent = draw.between(stepLow, stepHigh);
            const int stepDigits = draw.between(1, 4);
            b[Box::Step] = draw.decimal(stepExponent, stepDigits, sep);
            const int timeExponent = stepExponent - 6 + draw.between(0, kHigh);
            const int timeDigits = draw.between(1, 4);
            b[Box::AnalysisTime] = draw.decimal(timeExponent, timeDigits, sep);
        };
        b[Box::L6] = number(-3, 1);
        b[Box::R3] = number(-2, 2);
        b[Box::L7] = number(-3, 1);
        b[Box::E1] = number(-1, 2, true);
        b[Box::R6] = number(0, 3);
        b[Box::C2] = number(-2, 2);
        b[Box::I8] = number(-1, 2, true);
        b[Box::R4] = number(-300, 300, true);
        stepAndTime(-1, 3, 4);

        static const std::array<Box, 3> divisors{Box::L6, Box::L7, Box::C2};
        static const std::array<std::string, 5> zeros{"0", "-0", "0,000", "0E5", "-,"};
        static const std::array<std::string, 7> huge{"1e400",    "-1E309", "1,18E4932", "1E4933",
                                                     "1,2E4932", "9e307",  "1E5000"};
        static const std::array<std::string, 6> tiny{"1e-320", "-4,9E-324", "1E-4940", "2e-4951", "1e-400", "3E-310"};
        static const std::array<std::string, 7> junk{"", "1,2,3", "abc", " - 1", "0x10", "1 e5", "inf"};
        static const std::array<Box, 10> allBoxes{Box::Step, Box::AnalysisTime, Box::E1, Box::L6, Box::R3,
                                                  Box::C2,   Box::R4,           Box::L7, Box::R6, Box::I8};
        const auto withSeparator = [&](std::string text) {
            for (std::size_t at = text.find(','); at != std::string::npos; at = text.find(',', at + sep.size()))
                text.replace(at, 1, sep);
            return text;
        };

        const int kind = draw.between(0, 99);
        if (kind < 30) {
            c.name = "ordinary";
        } else if (kind < 50) {
            c.name = "diverging";
            stepAndTime(3, 6, 3);
            b[Box::C2] = number(-3, 0);
            b[Box::L7] = number(-4, -1);
        } else if (kind < 58) {
            c.name = "zero divisor";
            const Box divisor = draw.oneOf(divisors);
            b[divisor] = withSeparator(draw.oneOf(zeros));
        } else if (kind < 63) {
            c.name = "zero step";
            b[Box::Step] = withSeparator(draw.oneOf(zeros));
            if (draw.percent(50))
                b[Box::AnalysisTime] = withSeparator(draw.oneOf(zeros));
        } else if (kind < 71) {
            c.name = "huge value";
            const Box box = draw.oneOf(allBoxes);
            b[box] = withSeparator(draw.oneOf(huge));
        } else if (kind < 75) {
            c.name = "quotient beyond 64 bits";
            b[Box::Step] = draw.decimal(draw.between(-310, -290), 3, sep);
        } else if (kind < 80) {
            c.name = "negative count";
            const std::string step = b[Box::Step];
            b[Box::Step] = "-" + (step.front() == '+' ? step.substr(1) : step);
        } else if (kind < 84) {
            c.name = "count wraps";
            // (2^32 + j) microseconds over a step of 1e-8 s, or 2^31 + j.
            const std::uint64_t power = std::uint64_t{1} << (draw.percent(70) ? 32 : 31);
            const std::uint64_t wide = power + static_cast<std::uint64_t>(draw.between(0, 3000)) - 3;
            const std::string digits = std::to_string(wide);
            b[Box::Step] = "1";
            b[Box::AnalysisTime] = digits.substr(0, digits.size() - 6) + sep + digits.substr(digits.size() - 6);
        } else if (kind < 87) {
            c.name = "too many samples";
            // 3E8 to 4E8 samples: beyond 2^28, within 2^31.
            b[Box::Step] = "1";
            const std::string integer = "3" + draw.digits(2);
            b[Box::AnalysisTime] = integer + sep + draw.digits(3);
        } else if (kind < 93) {
            c.name = "not a number";
            const Box box = draw.oneOf(allBoxes);
            b[box] = withSeparator(draw.oneOf(junk));
        } else {
            c.name = "tiny value";
            const Box box = draw.oneOf(allBoxes);
            b[box] = withSeparator(draw.oneOf(tiny));
        }
        c.name = std::to_string(i) + " " + c.name;
        c.earlierLength = static_cast<std::size_t>(draw.percent(30) ? 0 : draw.between(1, 4000));
        cases.push_back(c);
    }
    return cases;
}

__extension__ using Wide = unsigned __int128;

// A positive decimal of 17 significant digits, digits * 10^exponent, so that
// one box's value can be derived from others' with integer arithmetic.
struct Decimal17 {
    Wide digits = 0; // 10^16 <= digits < 10^17
    int exponent = 0;
};

inline constexpr Wide kDecimal16 = Wide{10'000'000'000'000'000};

inline Decimal17 normalized(Wide digits, int exponent)
{
    while (digits >= 10 * kDecimal16) {
        digits /= 10;
        ++exponent;
    }
    while (digits < kDecimal16) {
        digits *= 10;
        --exponent;
    }
    return {digits, exponent};
}

// 1 + x for x below 1, truncated to 17 digits.
inline Decimal17 onePlus(Decimal17 x)
{
    Wide fraction = x.digits;
    for (int e = x.exponent; e < -16; ++e)
        fraction /= 10;
    return normalized(kDecimal16 + fraction, -16);
}

// Both truncated to 17 digits: 34 digits fit in 128 bits, and so do 37.
inline Decimal17 product(Decimal17 a, Decimal17 b) { return normalized(a.digits * b.digits, a.exponent + b.exponent); }
inline Decimal17 quotient(Decimal17 a, Decimal17 b)
{
    constexpr Wide kShift = Wide{100'000'000'000'000'000} * 1'000;
    return normalized(a.digits * kShift / b.digits, a.exponent - b.exponent - 20);
}

inline std::string decimalText(Decimal17 d, const std::string &separator, bool negative = false)
{
    std::string digits;
    for (Wide rest = d.digits; rest != 0; rest /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
    // Appended, not a literal put before a temporary, which GCC 12 misreads.
    std::string text(negative ? "-" : "");
    text.append(digits, 0, 1).append(separator).append(digits, 1).append("E").append(std::to_string(d.exponent + 16));
    return text;
}

// A decimal of 17 random digits whose leading one weighs 10^leading.
inline Decimal17 decimalOf(Draw &draw, int leading)
{
    const std::uint64_t rest = draw.bits() % 90'000'000'000'000'000;
    return {kDecimal16 + rest, leading - 16};
}

// One in [0.2, 1.8], of 17 digits.
inline Decimal17 ratioOf(Draw &draw)
{
    const std::uint64_t value = 20'000'000'000'000'000 + draw.bits() % 160'000'000'000'000'000;
    return normalized(value, -17);
}

// The first digits of a ratio, for a case's name: "1.2345".
inline std::string ratioName(Decimal17 ratio)
{
    const std::string text = decimalText(ratio, ".");
    const int leading = ratio.exponent + 16;
    return leading == 0 ? text.substr(0, 6)
                        : "0." + std::string(static_cast<std::size_t>(-leading - 1), '0') + text.substr(0, 1) +
                              text.substr(2, 3);
}

// Runs of every box at 17 significant digits, each of whose steps moves the
// samples by as much as they are: h*R3/L6 and h*R6/L7 from 0.2 to 1.8,
// h/(C2*R6) a little above 1, where the step's matrix has an eigenvalue pair
// just outside the unit circle. The samples swing about the steady state, on
// its scale, growing slowly over the run's 4000 steps. R3 is a thousand to a
// million times R6, so that IL6 lies 10 to 20 binary orders below IL7 and
// the capacitor's line rounds where it meets IL6. Then a change in the order
// or the rounding of any operation shows in the stored samples now and then,
// about once in several thousand steps.
inline std::vector<RunCase> directedRunCases(std::uint64_t seed, int count)
{
    static const std::array<std::string, 3> separators{",", ".", "\u066b"};
    Draw draw(seed);
    std::vector<RunCase> cases;
    for (int i = 0; i < count; ++i) {
        RunCase c;
        BoxTexts &b = c.boxes;
        const std::string sep = draw.oneOf(separators);
        b.separator = sep;
        const int stepLeading = draw.between(0, 2);
        const Decimal17 step = decimalOf(draw, stepLeading); // in 1e-8 s
        const Decimal17 h{step.digits, step.exponent - 8};   // s
        const int l7Leading = draw.between(-3, 0);
        const Decimal17 l7 = decimalOf(draw, l7Leading);
        const Decimal17 r6Ratio = ratioOf(draw);
        const Decimal17 r6 = quotient(product(r6Ratio, l7), h);
        const int r3OverR6Leading = draw.between(3, 5);
        const Decimal17 r3OverR6 = decimalOf(draw, r3OverR6Leading);
        const Decimal17 r3 = product(r6, r3OverR6);
        const Decimal17 r3Ratio = ratioOf(draw);
        const Decimal17 l6 = quotient(product(h, r3), r3Ratio);
        // 1 + g/(hR6/L7), g from 0.005 to 0.02: the swing grows by g/2 a step.
        const Decimal17 growth = normalized(5'000'000'000'000'000 + draw.bits() % 15'000'000'000'000'000, -18);
        const Decimal17 c2Ratio = onePlus(quotient(growth, r6Ratio));
        const Decimal17 c2 = quotient(h, product(c2Ratio, r6)); // F
        const int e1Leading = draw.between(-1, 2);
        const Decimal17 e1 = decimalOf(draw, e1Leading);
        const bool e1Negative = draw.percent(50);
        const Decimal17 i8Share = normalized(10'000'000'000'000'000 + draw.bits() % 90'000'000'000'000'000, -17);
        const Decimal17 i8 = product(quotient(e1, r6), i8Share); // A
        const bool i8Negative = draw.percent(50);
        const int r4Leading = draw.between(-2, 3);

        b[Box::Step] = decimalText(step, sep);
        // 10 T / h = 4000 samples: T in ms is 4E-3 times the step box.
        b[Box::AnalysisTime] = decimalText(normalized(step.digits * 4, step.exponent - 3), sep);
        b[Box::L6] = decimalText(l6, sep);
        b[Box::R3] = decimalText({r3.digits, r3.exponent - 3}, sep); // kOhm
        b[Box::L7] = decimalText(l7, sep);
        b[Box::R6] = decimalText(r6, sep);
        b[Box::C2] = decimalText({c2.digits, c2.exponent + 6}, sep); // uF
        b[Box::E1] = decimalText(e1, sep, e1Negative);
        b[Box::I8] = decimalText({i8.digits, i8.exponent + 3}, sep, i8Negative); // mA
        b[Box::R4] = decimalText(decimalOf(draw, r4Leading), sep);
        c.name = std::to_string(i) + " hR3/L6 " + ratioName(r3Ratio) + ", hR6/L7 " + ratioName(r6Ratio) +
                 ", h/(C2 R6) " + ratioName(c2Ratio);
        cases.push_back(c);
    }
    return cases;
}

// Box texts for the reader: numbers from the whole extended range, its
// denormals and its edges, exact ties, long digit strings, and texts near
// the accepted form.
inline std::vector<NumberCase> numberCases(std::uint64_t seed, int count)
{
    static const std::array<std::string, 3> separators{",", ".", "\u066b"};
    static const std::string alphabet = " +-0123456789,.eE";
    Draw draw(seed);
    std::vector<NumberCase> cases;
    for (int i = 0; i < count; ++i) {
        const std::string sep = draw.oneOf(separators);
        std::string text;
        const int kind = draw.between(0, 99);
        const auto decimal = [&](int low, int high, int digitsHigh) {
            const int exponent = draw.between(low, high);
            const int significant = draw.between(1, digitsHigh);
            const bool negative = draw.percent(50);
            return draw.decimal(exponent, significant, sep, negative);
        };
        if (kind < 15) {
            text = decimal(-4960, 4940, 40);
        } else if (kind < 30) {
            text = decimal(-4955, -4925, 30);
        } else if (kind < 40) {
            text = decimal(4926, 4932, 30);
        } else if (kind < 55) {
            // Near the edges of the 64-bit range, where storing rounds twice.
            text = draw.percent(50) ? decimal(-330, -300, 30) : decimal(300, 310, 30);
        } else if (kind < 65) {
            text = decimal(-12, 12, 30);
        } else if (kind < 80) {
            const std::uint64_t significand = draw.bits();
            text = extendedTie(significand, draw.between(-70, 10), sep);
        } else {
            const int length = draw.between(0, 12);
            for (int j = 0; j < length; ++j) {
                const int pick = draw.between(0, static_cast<int>(alphabet.size()) + 1);
                if (pick == static_cast<int>(alphabet.size()))
                    text += sep;
                else if (pick == static_cast<int>(alphabet.size()) + 1)
                    text += draw.percent(50) ? "x" : "\t";
                else
                    text += alphabet[static_cast<std::size_t>(pick)];
            }
        }
        cases.push_back({text, sep});
    }
    return cases;
}

} // namespace zorvek::cases
