#pragma once

#include "model/AnalysisReport.h"

#include <QString>

#include <string_view>
#include <vector>

// The analysis as the analysis window writes it: Russian, every number through
// the one formatter in the user's separator. A box that holds no number is
// named, and whatever cannot be computed is said to be so.
namespace zorvek {

// How a line is shown: the stability verdict in its colour.
enum class Tone { Plain, Stable, Unstable };

struct AnalysisLine {
    QString text;
    Tone tone = Tone::Plain;
};

// The whole text, a line each: the state equations with the numbers filled
// in, the eigenvalues, time constants and damped frequency, the steady state,
// the stability limit with a verdict for the present step, the sample count,
// and, for the last completed run, Euler's largest errors.
std::vector<AnalysisLine> analysisLines(const AnalysisReport &report, std::string_view decimalSeparator);

// The same lines as one text.
QString analysisText(const AnalysisReport &report, std::string_view decimalSeparator);

} // namespace zorvek
