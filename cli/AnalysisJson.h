#pragma once

#include "model/AnalysisReport.h"

#include <string>

// The analysis as the command line prints it.
namespace zorvek::cli {

// The report as one JSON object in SI units, state variables in the order
// IL6, IL7, UC2; what could not be computed is null. The report holds no
// failed box.
std::string analysisJson(const AnalysisReport &report);

} // namespace zorvek::cli
