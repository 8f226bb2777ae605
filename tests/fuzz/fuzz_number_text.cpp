// libFuzzer target for the box-text reader and the general format.
//
// The first byte chooses the decimal separator, the rest is the box text.
// Every input is checked against a recogniser of the accepted texts written
// apart from the reader (a regular expression and the exponent rule), against
// glibc's own conversion in the "C" locale, and by formatting values and
// reading them back. Any violation prints what was expected and aborts, so
// that libFuzzer keeps the input.

#include "model/Errors.h"
#include "model/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <locale.h> // NOLINT(modernize-deprecated-headers): newlocale and locale_t are POSIX
#include <optional>
#include <regex.h>
#include <string>
#include <string_view>

using namespace zorvek;

namespace {

static_assert(std::numeric_limits<long double>::digits == 64, "the x87 80-bit format is assumed");

std::string escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string show(long double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg (%La)", value, value);
    return text;
}

[[noreturn]] void fail(const char *what, std::string_view text, std::string_view separator, const std::string &detail)
{
    std::fprintf(stderr, "\n*** number text fuzz: %s\n    text \"%s\", separator \"%s\"\n    %s\n", what,
                 escaped(text).c_str(), escaped(separator).c_str(), detail.c_str());
    std::abort();
}

bool sameValue(long double a, long double b) { return a == b && std::signbit(a) == std::signbit(b); }

locale_t classicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

std::string regexLiteral(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (std::strchr("^$\\.*+?()[]{}|", c) != nullptr)
            out += '\\';
        out += c;
    }
    return out;
}

// A POSIX extended regular expression matched against the whole of a text,
// NUL bytes included. glibc's matcher is not instrumented, which keeps the
// fuzzer fast and its coverage on the code under test.
class Pattern {
public:
    static constexpr std::size_t kGroups = 8;

    explicit Pattern(const std::string &expression)
    {
        if (regcomp(&m_regex, ("^" + expression + "$").c_str(), REG_EXTENDED) != 0)
            std::abort();
    }
    Pattern(const Pattern &) = delete;
    Pattern &operator=(const Pattern &) = delete;
    ~Pattern() { regfree(&m_regex); }

    // The text of each group; an unmatched group reads as empty.
    struct Groups {
        std::string_view text;
        std::array<regmatch_t, kGroups> match;
        bool matched(std::size_t group) const { return match[group].rm_so >= 0; }
        std::string operator[](std::size_t group) const
        {
            const regmatch_t &m = match[group];
            if (m.rm_so < 0)
                return {};
            return std::string(
                text.substr(static_cast<std::size_t>(m.rm_so), static_cast<std::size_t>(m.rm_eo - m.rm_so)));
        }
    };

    std::optional<Groups> match(std::string_view text) const
    {
        Groups groups{text, {}};
        groups.match[0].rm_so = 0;
        groups.match[0].rm_eo = static_cast<regoff_t>(text.size());
        // ASan's interceptor reads up to a NUL whatever the bounds, so give it one.
        const std::string terminated(text);
        if (regexec(&m_regex, terminated.c_str(), kGroups, groups.match.data(), REG_STARTEND) != 0)
            return std::nullopt;
        return groups;
    }

private:
    regex_t m_regex;
};

struct Separator {
    explicit Separator(std::string_view separator)
        : text(separator),
          // Groups: 1 sign, 2 integer digits, 3 the separator and 4 the
          // fraction digits, 5 the exponent, 6 its sign, 7 its digits.
          number(" *([+-]?)([0-9]*)(" + regexLiteral(separator) + "([0-9]*))?([eE]([+-]?)([0-9]*))? *"),
          // Groups: 1 sign, 2 integer part, 3 the separator and 4 the fraction.
          fixed("(-?)(0|[1-9][0-9]*)(" + regexLiteral(separator) + "([0-9]*[1-9]))?"),
          // Groups: 1 sign, 2 leading digit, 3 the separator and 4 the further
          // digits, 5 the exponent.
          scientific("(-?)([1-9])(" + regexLiteral(separator) + "([0-9]*[1-9]))?E(-?[1-9][0-9]*)")
    {}

    std::string_view text;
    Pattern number;
    Pattern fixed;
    Pattern scientific;
};

const Separator &separatorFor(std::uint8_t choice)
{
    static const Separator comma(",");
    static const Separator point(".");
    static const Separator arabic("\u066b"); // two bytes in UTF-8
    if (choice == '.')
        return point;
    if (choice == '#')
        return arabic;
    return comma;
}

// What the grammar makes of a text: nothing when it is refused, otherwise the
// correctly rounded extended value of its digits.
std::optional<long double> expectedValue(std::string_view text, const Separator &separator)
{
    const std::optional<Pattern::Groups> m = separator.number.match(text);
    if (!m)
        return std::nullopt;
    const std::string integer = (*m)[2];
    const std::string fraction = (*m)[4];
    if (integer.empty() && !m->matched(3))
        return std::nullopt;

    // Exponent digits are taken while the exponent so far is below 500, so a
    // text keeps all of them exactly when their value is at most 4999.
    const std::string exponent = (*m)[7];
    const std::size_t firstSignificant = std::min(exponent.find_first_not_of('0'), exponent.size());
    const std::string_view significant = std::string_view(exponent).substr(firstSignificant);
    if (significant.size() > 4 || (significant.size() == 4 && significant.front() >= '5'))
        return std::nullopt;

    std::string normal = (*m)[1] + "0" + integer + "." + fraction;
    if (!exponent.empty())
        normal += "e" + (*m)[6] + exponent;
    char *end = nullptr;
    const long double value = strtold_l(normal.c_str(), &end, classicLocale());
    if (end != normal.c_str() + normal.size())
        fail("the recogniser built a text strtold does not read", text, separator.text, normal);
    if (std::isinf(value))
        return std::nullopt; // beyond the extended range
    return value;
}

// Checks that a finite value formats in the general shape, and that reading
// the text back gives the value to 15 significant digits.
void checkFormatted(long double value, const Separator &separator, std::string_view input)
{
    if (!std::isfinite(value))
        return;
    const std::string text = formatGeneral(value, separator.text);
    const auto broken = [&](const char *what) {
        fail(what, input, separator.text, "value " + show(value) + " formats as \"" + escaped(text) + "\"");
    };

    if (value == 0) {
        if (text != "0")
            broken("zero does not format as 0");
        return;
    }

    bool negative = false;
    int exponent = 0;
    std::size_t digits = 0;
    if (const auto m = separator.fixed.match(text)) {
        negative = !(*m)[1].empty();
        const std::string integer = (*m)[2];
        const std::string fraction = (*m)[4];
        if (integer != "0") {
            exponent = static_cast<int>(integer.size()) - 1;
            digits = integer.size() + fraction.size();
        } else {
            const std::size_t zeros = fraction.find_first_not_of('0');
            if (zeros == std::string::npos)
                broken("a nonzero value formats as zero");
            exponent = -static_cast<int>(zeros) - 1;
            digits = fraction.size() - zeros;
        }
        if (exponent < -4 || exponent >= 15)
            broken("fixed notation outside 0.0001 up to below 1E15");
    } else if (const auto m = separator.scientific.match(text)) {
        negative = !(*m)[1].empty();
        digits = 1 + (*m)[4].size();
        const std::string exponentText = (*m)[5];
        std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
        if (exponent >= -4 && exponent < 15)
            broken("scientific notation inside 0.0001 up to below 1E15");
    } else {
        broken("text is not in the general format");
    }
    if (digits > 15)
        broken("more than 15 significant digits");
    if (negative != (value < 0))
        broken("wrong sign");

    long double back = 0;
    try {
        back = readNumber(text, separator.text);
    } catch (const ConversionError &) {
        broken("the formatted text is refused");
    }
    // Rounding to 15 digits moves a value by at most 5E-15 of itself; the
    // margin covers the rounding of the reading back.
    if (!(std::fabs(back - value) <= std::fabs(value) * 5.0001e-15L))
        fail("reading back is not within 15 digits", input, separator.text,
             "value " + show(value) + " formats as \"" + escaped(text) + "\", reads back as " + show(back));
}

// Ten bytes as an 80-bit pattern, with the explicit integer bit set as
// arithmetic sets it: the x87 takes the other encodings for invalid operands.
long double extendedFrom(const std::uint8_t *bytes)
{
    std::uint8_t pattern[sizeof(long double)] = {};
    std::memcpy(pattern, bytes, 10);
    const bool normal = ((pattern[9] & 0x7f) | pattern[8]) != 0; // exponent field not zero
    pattern[7] = static_cast<std::uint8_t>(normal ? pattern[7] | 0x80 : pattern[7] & 0x7f);
    long double value = 0;
    std::memcpy(&value, pattern, sizeof value);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const Separator &separator = separatorFor(data[0]);
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);

    const std::optional<long double> expected = expectedValue(text, separator);
    std::optional<long double> actual;
    try {
        actual = readNumber(text, separator.text);
    } catch (const ConversionError &error) {
        // what() is a C string: a NUL in the text ends the message there.
        std::string message = "'" + std::string(text) + "' is not a valid floating point value";
        message.resize(std::strlen(message.c_str()));
        if (error.what() != message)
            fail("wrong refusal message", text, separator.text, "message \"" + escaped(error.what()) + "\"");
    } catch (const std::exception &error) {
        fail("readNumber threw something other than ConversionError", text, separator.text, error.what());
    }

    if (actual && !expected)
        fail("accepted a text outside the grammar", text, separator.text, "read as " + show(*actual));
    if (!actual && expected)
        fail("refused a text of the grammar", text, separator.text, "expected " + show(*expected));
    if (actual && !sameValue(*actual, *expected))
        fail("not the correctly rounded value", text, separator.text,
             "read as " + show(*actual) + ", expected " + show(*expected));

    if (actual)
        checkFormatted(*actual, separator, text);
    // The text's bytes also as a bit pattern: an extended value when the
    // length is odd, a double when it is even. One pattern per input keeps
    // the runs short.
    if (text.size() >= 10 && text.size() % 2 == 1) {
        checkFormatted(extendedFrom(data + 1), separator, text);
    } else if (text.size() >= sizeof(double)) {
        double stored = 0;
        std::memcpy(&stored, data + 1, sizeof stored);
        checkFormatted(stored, separator, text);
    }
    return 0;
}
