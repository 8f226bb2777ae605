#pragma once

#include "model/Run.h"

#include <cstddef>
#include <string>
#include <string_view>

// The samples of a completed run as CSV text, UTF-8: a header row, then one
// row per sample with its time and the three state variables, each line
// ended by '\n'. Each number is the shortest text that reads back as the very
// double of the run.
namespace zorvek {

class SampleTable {
public:
    // Samples 0 .. LastIndex of a completed run, which the table reads while
    // it lives, in the user's decimal separator, UTF-8. The field separator
    // is ';' where the decimal separator is ',', and ',' otherwise, so that a
    // spreadsheet in either kind of locale opens the file as columns. Throws
    // NoSamplesToSaveError when the run has no samples, std::invalid_argument
    // when the separator is empty or is the field separator itself.
    SampleTable(const Run &run, std::string_view decimalSeparator);

    // N, one row per sample.
    std::size_t rowCount() const { return m_run.sampleCount(); }
    // The most bytes one row can take, its line end included.
    std::size_t maxRowBytes() const;

    // Appends the header row: "t (s)", "IL6 (A)", "IL7 (A)", "UC2 (V)".
    void appendHeader(std::string &text) const;
    // Appends rows first .. last - 1; last <= rowCount(). Reads the samples
    // only, so that several threads may append rows of one table at once.
    void appendRows(std::string &text, std::size_t first, std::size_t last) const;

private:
    const Run &m_run;
    std::string m_decimalSeparator;
    char m_fieldSeparator;
};

} // namespace zorvek
