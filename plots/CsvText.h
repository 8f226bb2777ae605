#pragma once

#include <string>
#include <string_view>

// The study window's tables as CSV text, written as the samples' CSV writes
// its numbers: each the shortest text that reads back as the same double,
// in the user's decimal separator, fields parted by ';' where that separator
// is ',' and by ',' otherwise.
namespace zorvek {

char csvFieldSeparator(std::string_view decimalSeparator);

// Appends the number; a value that is not finite as "nan", "inf" or "-inf".
void appendCsvNumber(std::string &text, double value, std::string_view decimalSeparator);

} // namespace zorvek
