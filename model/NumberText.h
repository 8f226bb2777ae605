#pragma once

#include <string>
#include <string_view>

// Numbers as the user types them and as the oscilloscope writes them.
namespace zorvek {

// 2^63, the first magnitude a 64-bit integer cannot hold.
inline constexpr long double kInt64Bound = 9223372036854775808.0L;

// Reads a box's text as an extended-precision number, correctly rounded.
// Accepted, and nothing else: leading spaces; an optional + or -; digits with
// at most one decimal separator among or after them (at least one digit or the
// separator); optionally E or e, an optional sign and exponent digits, taken
// while the exponent read so far is below 500; trailing spaces. Numbers beyond
// the extended range are refused. Throws ConversionError with the text as typed.
long double readNumber(std::string_view text, std::string_view decimalSeparator);

// Rounds an extended value to the 64-bit value it is stored as. Throws
// OverflowError when it lies beyond the 64-bit range; values too small for
// 64 bits silently become a denormal or zero.
double storeAsDouble(long double value);

// The general format: 15 significant digits, trailing zeros dropped; fixed
// notation for magnitudes from 0.0001 up to below 1E15, otherwise one digit,
// the separator, the rest of the digits, E and the exponent ("1E-5",
// "1,5E20"); zero is "0".
std::string formatGeneral(long double value, std::string_view decimalSeparator);

// The significant digits our texts write a number with.
inline constexpr int kUsualDigits = 4;

// The one way our own texts write a number for the student: rounded once to
// significantDigits significant digits (1 to 17), trailing zeros dropped, in
// the user's separator, a true minus (U+2212) and the unit after a space. A
// unit that takes SI prefixes (с, А, В, Гц, Ом, Гн, Ф, alone or per
// something: "В/дел") gets the one from а (10⁻¹⁸) to Э (10¹⁸) that leaves 1
// to 999 before the separator: "1,234 мс", "−20,77 мА", "54,18 кА",
// "225,4 фА". Any other unit ("1/с", "рад/с", "× 10⁻⁸ с", none), and a
// magnitude beyond the prefixes, is written in fixed notation from 0,001 to
// below 1 000 000, otherwise as "1,235 × 10⁷". An integer part of five digits
// or more is parted into groups of three by a narrow no-break space (U+202F),
// which keeps a number on one line: "11 600 × 10⁻⁸ с".
// NaN is "не число", infinities "∞" and "−∞" with the unit; zero is "0".
std::string formatWithPrefix(double value, std::string_view unit, std::string_view decimalSeparator,
                             int significantDigits = kUsualDigits);

// The fewest significant digits, kUsualDigits at least and 17 at most, at
// which formatWithPrefix writes a and b in unit as different texts; so two
// values compared beside each other, a step and its limit, never read alike
// when they differ: 11603 and 11603,98 are both "11 600" at 4 digits, "11 603"
// and "11 604" at 5. kUsualDigits when they are equal.
int digitsToTellApart(double a, double b, std::string_view unit);

// A count exactly, its digits grouped as formatWithPrefix groups them:
// "1 000 000", "−5".
std::string formatCount(long long count);

// A unit written with "x 10^(k)" in it, as the step box's is, typeset as our
// texts write it: "x 10^(-8) с" becomes "× 10⁻⁸ с". Other text is kept.
std::string typesetUnit(std::string_view unit);

namespace detail {

// The accepted form of a box's text rewritten as "[-]0digits.digits[e[-]exponent]",
// which strtold and mpfr_strtofr both read. Throws ConversionError.
std::string normalNumberText(std::string_view text, std::string_view decimalSeparator);

} // namespace detail

} // namespace zorvek
