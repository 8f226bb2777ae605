#include "model/SampleTable.h"

#include "model/Errors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace zorvek {
namespace {

constexpr int kSignificantDigits = 17;
// The longest number, "-2.2250738585072014e-308": a sign, 17 digits, the
// point and a three-digit exponent with its sign.
constexpr std::size_t kMaxNumberChars = 24;

constexpr std::uint64_t kLeast17Digits = 10'000'000'000'000'000;   // 1e16
constexpr std::uint64_t kBeyond17Digits = 100'000'000'000'000'000; // 1e17

// to_chars with a precision takes about 100 ns a number, most of a file's
// time. For magnitudes from about 1e-16 to 1e17, where the samples of a run
// lie, the 17 digits are exact in 128-bit integers: value 10^q = m 5^q 2^(q+e)
// with 5^q below 2^75 and m below 2^53.
__extension__ using Uint128 = unsigned __int128;
constexpr int kMostFastPower = 32;
constexpr std::array<Uint128, kMostFastPower + 1> powersOfFive()
{
    std::array<Uint128, kMostFastPower + 1> powers{};
    Uint128 power = 1;
    for (Uint128 &entry : powers) {
        entry = power;
        power *= 5;
    }
    return powers;
}
constexpr auto kPowersOfFive = powersOfFive();

// floor(log10 2^x) for the x of the magnitudes below, by Ryu's product.
constexpr int floorLog10Pow2(int x) { return (x * 78913) >> 18; }

constexpr bool floorLog10Pow2Holds(int least, int most)
{
    for (int x = least; x <= most; ++x) {
        // 10^k <= 2^x < 10^(k+1), in integers.
        const int k = floorLog10Pow2(x);
        std::uint64_t ten = 1;
        for (int i = 0; i < (k < 0 ? -k : k); ++i)
            ten *= 10;
        const std::uint64_t two = std::uint64_t{1} << (x < 0 ? -x : x);
        const bool holds = x >= 0 ? ten <= two && two / 10 < ten : two <= ten && ten < two * 10;
        if (!holds)
            return false;
    }
    return true;
}
static_assert(floorLog10Pow2Holds(-60, 60));

// The magnitude's 17 significant digits rounded to nearest, ties to even, as
// an integer in [1e16, 1e17), and the decimal exponent of the first digit.
// False for zero, denormals, infinities, NaN and magnitudes out of the range.
bool seventeenDigits(std::uint64_t bits, std::uint64_t &digits, int &exponent)
{
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    const int e = biased - 1075; // the magnitude is m 2^e, m in [2^52, 2^53)
    if (e + 52 < -60 || e + 52 > 60)
        return false;
    // The magnitude's first digit is at 10^k or 10^(k+1).
    const int k = floorLog10Pow2(e + 52);
    const int q = kSignificantDigits - 1 - k;
    if (q < 0 || q > kMostFastPower)
        return false;
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const Uint128 n = kPowersOfFive[static_cast<std::size_t>(q)] * m;
    // The magnitude times 10^q = n 2^(q+e), in [1e16, 1e18): its whole part,
    // and whether the fraction is above, at or below one half.
    const int shift = q + e;
    std::uint64_t whole = 0;
    Uint128 rest = 0; // in units of 2^shift
    Uint128 half = 0;
    if (shift >= 0) {
        whole = static_cast<std::uint64_t>(n << shift);
    } else {
        const int right = -shift;
        if (right >= 128)
            return false;
        whole = static_cast<std::uint64_t>(n >> right);
        rest = n & ((Uint128{1} << right) - 1);
        half = Uint128{1} << (right - 1);
    }
    // What is dropped against one half of the last digit kept: -1 below, 0 at, 1 above.
    int dropped = rest > half ? 1 : rest == half && rest != 0 ? 0 : -1;
    exponent = k;
    if (whole >= kBeyond17Digits) {
        // 18 digits: the last one, then the fraction, decide.
        const std::uint64_t last = whole % 10;
        whole /= 10;
        ++exponent;
        dropped = last > 5 || (last == 5 && rest != 0) ? 1 : last == 5 ? 0 : -1;
    }
    if (dropped > 0 || (dropped == 0 && (whole & 1) != 0))
        ++whole;
    if (whole == kBeyond17Digits) {
        whole = kLeast17Digits;
        ++exponent;
    }
    digits = whole;
    return true;
}

// "00" to "99".
constexpr std::array<char, 200> digitPairs()
{
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}
constexpr auto kDigitPairs = digitPairs();

// The four digits of value < 10000, leading zeros included.
void putFour(char *at, std::uint32_t value)
{
    std::memcpy(at, &kDigitPairs[std::size_t{2} * (value / 100)], 2);
    std::memcpy(at + 2, &kDigitPairs[std::size_t{2} * (value % 100)], 2);
}

// Writes digits (17 of them) with the decimal exponent of the first as printf's
// %.17g does: fixed notation for exponents from -4 to 16, otherwise
// scientific with at least two exponent digits; trailing zeros dropped.
char *putDigits(char *at, bool negative, std::uint64_t digits, int exponent, std::string_view decimalSeparator)
{
    char d[kSignificantDigits];
    // In pairs from a table, in groups of 32 bits, so that the divisions
    // are few, short and independent of each other.
    const auto high = static_cast<std::uint32_t>(digits / 100'000'000); // 9 digits
    const auto low = static_cast<std::uint32_t>(digits % 100'000'000);  // 8 digits
    d[0] = static_cast<char>('0' + high / 100'000'000);
    putFour(d + 1, high / 10'000 % 10'000);
    putFour(d + 5, high % 10'000);
    putFour(d + 9, low / 10'000);
    putFour(d + 13, low % 10'000);
    int count = kSignificantDigits;
    while (d[count - 1] == '0')
        --count;
    if (negative)
        *at++ = '-';
    if (exponent >= -4 && exponent < kSignificantDigits) {
        if (exponent >= 0) {
            const int whole = exponent + 1;
            at = std::copy(d, d + whole, at);
            if (count > whole) {
                at = std::copy(decimalSeparator.begin(), decimalSeparator.end(), at);
                at = std::copy(d + whole, d + count, at);
            }
        } else {
            *at++ = '0';
            at = std::copy(decimalSeparator.begin(), decimalSeparator.end(), at);
            at = std::fill_n(at, -exponent - 1, '0');
            at = std::copy(d, d + count, at);
        }
        return at;
    }
    *at++ = d[0];
    if (count > 1) {
        at = std::copy(decimalSeparator.begin(), decimalSeparator.end(), at);
        at = std::copy(d + 1, d + count, at);
    }
    *at++ = 'e';
    *at++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100)
        *at++ = static_cast<char>('0' + magnitude / 100);
    *at++ = static_cast<char>('0' + magnitude / 10 % 10);
    *at++ = static_cast<char>('0' + magnitude % 10);
    return at;
}

// Writes the value at at, which has room for it, as %.17g does with the
// user's separator for the point, and returns its end. Neither path reads the
// locale.
char *putNumber(char *at, double value, std::string_view decimalSeparator)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::uint64_t digits = 0;
    int exponent = 0;
    if (seventeenDigits(bits, digits, exponent))
        return putDigits(at, (bits >> 63) != 0, digits, exponent, decimalSeparator);
    char *const end =
        std::to_chars(at, at + kMaxNumberChars, value, std::chars_format::general, kSignificantDigits).ptr;
    char *const point = std::find(at, end, '.');
    if (point == end)
        return end;
    const auto fraction = static_cast<std::size_t>(end - point - 1);
    std::memmove(point + decimalSeparator.size(), point + 1, fraction);
    std::memcpy(point, decimalSeparator.data(), decimalSeparator.size());
    return point + decimalSeparator.size() + fraction;
}

} // namespace

SampleTable::SampleTable(const Run &run, std::string_view decimalSeparator)
    : m_run(run), m_decimalSeparator(decimalSeparator), m_fieldSeparator(decimalSeparator == "," ? ';' : ',')
{
    if (run.sampleCount() == 0)
        throw NoSamplesToSaveError();
    if (decimalSeparator.empty() || decimalSeparator.find(m_fieldSeparator) != std::string_view::npos ||
        decimalSeparator.find('\n') != std::string_view::npos)
        throw std::invalid_argument("the decimal separator cannot separate the fields");
}

std::size_t SampleTable::maxRowBytes() const
{
    const std::size_t number = kMaxNumberChars - 1 + m_decimalSeparator.size();
    return 4 * number + 3 + 1;
}

void SampleTable::appendHeader(std::string &text) const
{
    text += "t (s)";
    for (const SignalInfo &signal : kSignals) {
        text += m_fieldSeparator;
        text += signal.name;
        text += " (";
        text += signal.siUnit;
        text += ')';
    }
    text += '\n';
}

void SampleTable::appendRows(std::string &text, std::size_t first, std::size_t last) const
{
    if (first > last || last > rowCount())
        throw std::out_of_range("rows beyond the table");
    const std::size_t start = text.size();
    text.resize(start + (last - first) * maxRowBytes());
    char *at = text.data() + start;
    for (std::size_t k = first; k < last; ++k) {
        at = putNumber(at, m_run.timeOf(k), m_decimalSeparator);
        *at++ = m_fieldSeparator;
        at = putNumber(at, m_run.IL6[k], m_decimalSeparator);
        *at++ = m_fieldSeparator;
        at = putNumber(at, m_run.IL7[k], m_decimalSeparator);
        *at++ = m_fieldSeparator;
        at = putNumber(at, m_run.UC2[k], m_decimalSeparator);
        *at++ = '\n';
    }
    text.resize(static_cast<std::size_t>(at - text.data()));
}

} // namespace zorvek
