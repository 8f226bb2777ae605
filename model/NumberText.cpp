#include "model/NumberText.h"

#include "model/Errors.h"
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

constexpr int kExponentDigitLimit = 500;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string detail::normalNumberText(std::string_view text, std::string_view decimalSeparator)
{
    const auto refuse = [text] { return ConversionError(text); };

    std::string normal;
    normal.reserve(text.size() + 8);
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto atSeparator = [&] {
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
            mantissaSeen = true;
        } else if (!separatorSeen && atSeparator()) {
            normal += '.';
            i += decimalSeparator.size();
            separatorSeen = true;
            mantissaSeen = true;
        } else {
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
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

long double readNumber(std::string_view text, std::string_view decimalSeparator)
{
    const std::string normal = detail::normalNumberText(text, decimalSeparator);
    char *end = nullptr;
    const long double value = strtold_l(normal.c_str(), &end, classicLocale());
    if (end != normal.c_str() + normal.size() || std::isinf(value))
        throw ConversionError(text);
    return value;
}
#endif

double storeAsDouble(long double value)
{
    const auto stored = static_cast<double>(value);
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
    if (value == 0)
        return "0";

    // d.dddddddddddddde±x, rounded once to 15 significant digits.
    std::array<char, 64> buffer{};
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
    if (!exponentText.empty() && exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    std::string out = value < 0 ? "-" : "";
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
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerDigits) {
            out += digits;
            out.append(integerDigits - digits.size(), '0');
        } else {
            out.append(digits, 0, integerDigits);
            out += decimalSeparator;
            out.append(digits, integerDigits);
        }
    }
    return out;
}

std::string formatRounded(double value, int digits, std::string_view decimalSeparator)
{
    if (!std::isfinite(value) || value == 0)
        return formatGeneral(value, decimalSeparator);
    // Rounded once, in decimal, then read back as the nearest double.
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::scientific, std::clamp(digits, 1, 17) - 1);
    double rounded = value;
    std::from_chars(buffer.data(), written.ptr, rounded, std::chars_format::scientific);
    return formatGeneral(rounded, decimalSeparator);
}

std::string formatWithPrefix(double value, std::string_view unit, std::string_view decimalSeparator)
{
    constexpr int kDigits = 4;
    static constexpr std::array<std::string_view, 6> kPrefixes = {"н", "мк", "м", "", "к", "М"};
    std::string number = formatGeneral(value, decimalSeparator);
    std::string_view prefix = kPrefixes[3];
    if (std::isfinite(value) && value != 0) {
        // Rounded before the prefix is chosen, so that 999.96 becomes 1 к, not 1000.
        std::array<char, 64> buffer{};
        const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                           std::chars_format::scientific, kDigits - 1);
        const std::string_view scientific(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
        double rounded = value;
        std::from_chars(scientific.data(), scientific.data() + scientific.size(), rounded,
                        std::chars_format::scientific);
        std::string_view exponentText = scientific.substr(scientific.find('e') + 1);
        if (exponentText.front() == '+')
            exponentText.remove_prefix(1);
        int exponent = 0;
        std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

        // Thousands counted from 10^-9, the smallest prefix.
        const int group =
            std::clamp(static_cast<int>(std::floor((exponent + 9) / 3.0)), 0, static_cast<int>(kPrefixes.size()) - 1);
        number = formatRounded(rounded / std::pow(10.0, 3 * group - 9), kDigits, decimalSeparator);
        prefix = kPrefixes[static_cast<std::size_t>(group)];
    }
    number += ' ';
    number += prefix;
    number += unit;
    return number;
}

} // namespace zorvek
