/*
 * Turns typed text into extended-precision numbers and writes numbers back as text. Reading takes
 * two steps: a strict scan rewrites the text with a point as separator, and strtold_l then
 * converts the result under the "C" locale. Both number writers let std::to_chars do the one
 * rounding in scientific form, take its output apart into digits and a power of ten, and then
 * place separator, zeros and exponent by hand, so a later change of notation cannot round again.
 * Counts and prefixed numbers share the same digit grouping, and unit typesetting shares the
 * superscripts.
 */
#include "model/NumberText.h"

#include "model/Errors.h"
#include "model/X87Control.h"
#include "model/X87Path.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h> // NOLINT(modernize-deprecated-headers): newlocale and locale_t are POSIX

namespace zorvek {
namespace {

// Compared with the exponent before each further digit is taken, so 499 may still grow to 4999 but
// 500 takes no more digits. This keeps the int far from overflow however long the text is, while
// leading zeros cost nothing.
constexpr int kExponentDigitLimit = 500;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// One index moves through spaces, sign, mantissa, exponent and trailing spaces, and the result
// grows beside it. With a comma as separator, " -1,50e+03 " becomes "-01.50e3".
std::string detail::normalNumberText(std::string_view text, std::string_view decimalSeparator)
{
    const auto refuse = [text] { return ConversionError(text); };

    std::string normal;
    normal.reserve(text.size() + 8);
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto atSeparator = [&] {
        // An empty separator would match at every position, so it is ruled out first. The
        // separator is compared as a whole string because it may take several bytes.
        return !decimalSeparator.empty() && text.substr(i, decimalSeparator.size()) == decimalSeparator;
    };

    while (i < n && text[i] == ' ')
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            normal += '-';
        ++i;
    }

    bool mantissaSeen = false;
    bool separatorSeen = false;
    normal += '0'; // so that ",5" and "," become "0.5" and "0."
    while (i < n) {
        if (isDigit(text[i])) {
            normal += text[i];
            ++i;
            // A digit or a lone separator is enough for a mantissa, so "," passes and reads as
            // zero, while a bare sign or "E5" is refused.
            mantissaSeen = true;
        } else if (!separatorSeen && atSeparator()) {
            normal += '.';
            i += decimalSeparator.size();
            separatorSeen = true;
            mantissaSeen = true;
        } else {
            // A second separator also ends the mantissa here; being neither an exponent nor a
            // space, it is then refused as leftover text.
            break;
        }
    }
    if (!mantissaSeen)
        throw refuse();

    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
        }
        // Without digits after the E the exponent stays 0, so "1E" becomes "01e0" and strtold_l
        // still finds a complete number.
        int exponent = 0;
        while (i < n && isDigit(text[i])) {
            if (exponent >= kExponentDigitLimit)
                throw refuse();
            exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        normal += negative ? "e-" : "e";
        normal += std::to_string(exponent);
    }

    while (i < n && text[i] == ' ')
        ++i;
    // Whatever the scan did not take, such as a tab or a letter, makes the whole text invalid
    // instead of being dropped.
    if (i != n)
        throw refuse();
    return normal;
}

#if ZORVEK_X87_EXTENDED
namespace {

// The "C" locale as an object of its own, so that conversions never depend
// on the locale the process happens to run under.
locale_t classicLocale()
{
    // Created on the first call and kept for the rest of the process, so callers must not free it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

long double readNumber(std::string_view text, std::string_view decimalSeparator)
{
    // strtold rounds as the control word says.
    const detail::DefaultX87Control control;
    const std::string normal = detail::normalNumberText(text, decimalSeparator);
    char *end = nullptr;
    const long double value = strtold_l(normal.c_str(), &end, classicLocale());
    // Stopping short of the end would mean a partly read number. The scan lets through exponents
    // up to 4999, beyond the extended range, so an infinite result is refused here; one too small
    // passes as a denormal or zero.
    if (end != normal.c_str() + normal.size() || std::isinf(value))
        throw ConversionError(text);
    return value;
}
#endif

double storeAsDouble(long double value)
{
    const auto stored = static_cast<double>(value);
    // The cast turns a magnitude too large for a double into infinity, so the test must follow it.
    // An infinite argument throws as well, while a NaN passes through.
    if (std::isinf(stored))
        throw OverflowError();
    return stored;
}

std::string formatGeneral(long double value, std::string_view decimalSeparator)
{
    constexpr int kDigits = 15;
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Negative zero compares equal to zero, so it is written without a sign.
    if (value == 0)
        return "0";

    // d.dddddddddddddde±x, rounded once to 15 significant digits.
    std::array<char, 64> buffer{};
    // The precision counts digits after the point, hence one less than the significant digits. The
    // sign is left out here and put back when the text is assembled.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                      std::chars_format::scientific, kDigits - 1);
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    const std::size_t exponentAt = scientific.find('e');

    std::string digits;
    for (char c : scientific.substr(0, exponentAt))
        if (isDigit(c))
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    std::string_view exponentText = scientific.substr(exponentAt + 1);
    // std::from_chars reads a minus but not a plus, and to_chars writes one for exponents from 0
    // up.
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    std::string out = value < 0 ? "-" : "";
    // This tests the exponent after rounding, so a value just below 1E15 that rounds up to it
    // takes the E notation.
    if (exponent < -4 || exponent >= kDigits) {
        out += digits.front();
        if (digits.size() > 1) {
            out += decimalSeparator;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out += '0';
        out += decimalSeparator;
        // An exponent of -4 needs three zeros after the separator: 0.00012 has the digits "12" and
        // becomes "0", separator, "000", "12".
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerDigits) {
            out += digits;
            // Restores the zeros dropped above: 1200 has the digits "12" and exponent 3, so four
            // integer digits are due and two zeros are added.
            out.append(integerDigits - digits.size(), '0');
        } else {
            out.append(digits, 0, integerDigits);
            out += decimalSeparator;
            out.append(digits, integerDigits);
        }
    }
    return out;
}

namespace {

constexpr std::string_view kMinus = "\u2212";
constexpr std::string_view kGroupSpace = "\u202F";
constexpr int kMostDigits = 17; // enough to tell any two doubles apart

// The units that SI prefixes attach to, alone or before a "/".
constexpr std::array<std::string_view, 7> kPrefixedUnits = {"с", "А", "В", "Гц", "Ом", "Гн", "Ф"};

// а (10^-18) to Э (10^18), a thousand apart.
constexpr std::array<std::string_view, 13> kPrefixes = {"а", "ф", "п", "н", "мк", "м", "",
                                                        "к", "М", "Г", "Т", "П",  "Э"};
// The index of the empty prefix, and so the offset from a power of a thousand to its entry; the
// table reaches equally far on both sides, which makes it the bound for the power as well.
constexpr int kNoPrefix = 6;

bool takesPrefix(std::string_view unit)
{
    // "В/дел" is judged by "В" and takes a prefix; "1/с" is judged by "1" and does not.
    const std::string_view base = unit.substr(0, unit.find('/'));
    return std::find(kPrefixedUnits.begin(), kPrefixedUnits.end(), base) != kPrefixedUnits.end();
}

// The digits, with a group space before every third one from the right when
// there are five or more.
std::string grouped(std::string_view digits)
{
    if (digits.size() < 5)
        return std::string(digits);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come, so the first group may be short: in "11600" the space
        // falls at i = 2, with three digits left.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += kGroupSpace;
        out += digits[i];
    }
    return out;
}

std::string superscript(int exponent)
{
    static constexpr std::array<std::string_view, 10> kDigits = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string out = exponent < 0 ? "⁻" : "";
    for (const char digit : std::to_string(std::abs(exponent)))
        out += kDigits[static_cast<std::size_t>(digit - '0')];
    return out;
}

// A magnitude's significant digits, trailing zeros dropped, and the power of
// ten of the first: 0.0012346 is {"1235", -3}.
struct Significant {
    std::string digits;
    int exponent = 0;
};

// Needs a finite magnitude above zero, which the caller sees to by returning early for the rest. A
// carry in the rounding shows in the exponent: 999.96 at 4 digits gives {"1", 3}.
Significant significantOf(double magnitude, int significantDigits)
{
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                       std::chars_format::scientific, significantDigits - 1);
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
    const std::size_t exponentAt = scientific.find('e');
    Significant s;
    for (const char c : scientific.substr(0, exponentAt))
        if (isDigit(c))
            s.digits += c;
    while (s.digits.size() > 1 && s.digits.back() == '0')
        s.digits.pop_back();
    std::string_view exponentText = scientific.substr(exponentAt + 1);
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), s.exponent);
    return s;
}

// The digits with the separator after the first integerDigits of them (which
// may be more than there are digits, or none or fewer: zeros fill in).
std::string fixed(const std::string &digits, int integerDigits, std::string_view decimalSeparator)
{
    if (integerDigits <= 0) {
        // Appended, not a literal put before a temporary, which GCC 12 misreads.
        std::string text("0");
        // With -2 integer digits, "123" becomes "0", separator, "00", "123", that is 0.00123.
        text.append(decimalSeparator).append(static_cast<std::size_t>(-integerDigits), '0').append(digits);
        return text;
    }
    const auto whole = static_cast<std::size_t>(integerDigits);
    if (digits.size() <= whole)
        return grouped(digits + std::string(whole - digits.size(), '0'));
    // Grouping applies to the integer part alone; the digits after the separator stay together.
    return grouped(std::string_view(digits).substr(0, whole)) + std::string(decimalSeparator) + digits.substr(whole);
}

} // namespace

std::string formatWithPrefix(double value, std::string_view unit, std::string_view decimalSeparator,
                             int significantDigits)
{
    const auto withUnit = [unit](std::string number) {
        if (!unit.empty()) {
            number += ' ';
            number += unit;
        }
        return number;
    };
    if (std::isnan(value))
        return "не число";
    const std::string sign = std::signbit(value) && value != 0 ? std::string(kMinus) : std::string();
    if (std::isinf(value))
        return withUnit(sign + "∞");
    if (value == 0)
        return withUnit("0");

    // Rounded once, before the prefix is chosen, so that 999.96 is 1 к, not 1000.
    const Significant s = significantOf(std::fabs(value), std::clamp(significantDigits, 1, kMostDigits));
    // Division by three rounded down, which plain integer division would not do below zero: -1 to
    // -3 give -1 and -4 gives -2.
    const int group = s.exponent >= 0 ? s.exponent / 3 : -((2 - s.exponent) / 3);
    if (takesPrefix(unit) && group >= -kNoPrefix && group <= kNoPrefix) {
        const int index = group + kNoPrefix;
        const std::string prefix(kPrefixes[static_cast<std::size_t>(index)]);
        // The count of integer digits comes out as 1 to 3. For 0.02077 А the exponent is -2 and
        // the group -1, so two digits stand before the separator: "20,77 мА".
        return sign + fixed(s.digits, s.exponent - 3 * group + 1, decimalSeparator) + " " + prefix + std::string(unit);
    }
    // The rounded exponent decides here too: at 4 digits 999999 has become 1.000e+06 and is
    // written as "1 × 10⁶".
    if (s.exponent >= -3 && s.exponent < 6)
        return withUnit(sign + fixed(s.digits, s.exponent + 1, decimalSeparator));
    return withUnit(sign + fixed(s.digits, 1, decimalSeparator) + " × 10" + superscript(s.exponent));
}

int digitsToTellApart(double a, double b, std::string_view unit)
{
    int digits = kUsualDigits;
    // "не число" reads alike at any digits.
    if (a == b || std::isnan(a) || std::isnan(b))
        return digits;
    // The separator parts no two numbers that its digits do not.
    while (digits < kMostDigits && formatWithPrefix(a, unit, ",", digits) == formatWithPrefix(b, unit, ",", digits))
        ++digits;
    return digits;
}

std::string formatCount(long long count)
{
    const std::string digits = std::to_string(count);
    // The minus is cut from the text instead of negating the count, since the lowest long long has
    // no positive counterpart.
    if (count < 0)
        return std::string(kMinus) + grouped(std::string_view(digits).substr(1));
    return grouped(digits);
}

std::string typesetUnit(std::string_view unit)
{
    constexpr std::string_view kPower = "x 10^(";
    std::string out;
    std::size_t at = 0;
    // Each pass copies the text before a match, writes the typeset power and moves past the
    // closing parenthesis. "x 10^(-8) с" gives "× 10⁻⁸", and the tail " с" is added after the
    // loop.
    for (std::size_t found; (found = unit.find(kPower, at)) != std::string_view::npos;) {
        const std::size_t digitsAt = found + kPower.size();
        const std::size_t close = unit.find(')', digitsAt);
        int exponent = 0;
        const auto read = std::from_chars(unit.data() + digitsAt, unit.data() + unit.size(), exponent);
        // The number must end exactly at the parenthesis. Otherwise the loop stops, and everything
        // from this point on, later matches included, is copied as it stands.
        if (close == std::string_view::npos || read.ptr != unit.data() + close)
            break;
        out.append(unit.substr(at, found - at));
        out += "× 10" + superscript(exponent);
        at = close + 1;
    }
    out.append(unit.substr(at));
    return out;
}

} // namespace zorvek
