/*
 * Writes numbers into CSV text so that decimal and field separators cannot collide.
 */
#include "plots/CsvText.h"

#include <array>
#include <charconv>

namespace zorvek {

char csvFieldSeparator(std::string_view decimalSeparator) { return decimalSeparator == "," ? ';' : ','; }

void appendCsvNumber(std::string &text, double value, std::string_view decimalSeparator)
{
    // The longest shortest form of a double, such as -2.2250738585072014e-308, takes 24
    // characters, so 32 suffice.
    std::array<char, 32> buffer{};
    const char *const end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    for (const char *c = buffer.data(); c != end; ++c) {
        if (*c == '.')
            text += decimalSeparator;
        else
            text += *c;
    }
}

} // namespace zorvek
