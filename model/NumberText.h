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

// The value rounded to the given number of significant digits (1 to 17), in
// the general format: "0,02077", "1,235E-5".
std::string formatRounded(double value, int digits, std::string_view decimalSeparator);

// The value in the unit (UTF-8, e.g. "с", "А", "В", "Гц") with the SI prefix
// н, мк, м, none, к or М that leaves 1 to 999 before the separator, rounded to
// 4 significant digits first: "1,234 мс", "-20,77 мА", "0 В". Magnitudes
// beyond the prefixes keep the nearest one; NaN and infinities have none.
std::string formatWithPrefix(double value, std::string_view unit, std::string_view decimalSeparator);

namespace detail {

// The accepted form of a box's text rewritten as "[-]0digits.digits[e[-]exponent]",
// which strtold and mpfr_strtofr both read. Throws ConversionError.
std::string normalNumberText(std::string_view text, std::string_view decimalSeparator);

} // namespace detail

} // namespace zorvek
