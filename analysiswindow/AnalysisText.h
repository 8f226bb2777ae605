#pragma once

#include "model/AnalysisReport.h"

#include <QString>

#include <string_view>

// The analysis as the analysis window writes it: Russian, in the user's
// separator. A box that holds no number is named, and whatever cannot be
// computed is said to be so.
namespace zorvek {

// The whole text: the state equations with the numbers filled in, the
// eigenvalues, time constants and damped frequency, the steady state, the
// stability limit with a verdict for the present step, the sample count,
// and, for the last completed run, Euler's largest errors.
QString analysisText(const AnalysisReport &report, std::string_view decimalSeparator);

} // namespace zorvek
