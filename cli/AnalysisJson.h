#pragma once

#include "model/AnalysisReport.h"
#include "model/StepStudy.h"

#include <string>

// The analysis and the step study as the command line prints them.
namespace zorvek::cli {

// The report as one JSON object in SI units, state variables in the order
// IL6, IL7, UC2; what could not be computed is null. The report holds no
// failed box.
std::string analysisJson(const AnalysisReport &report);

// The study as one JSON object in SI units: its methods in their order, each
// with its name on the command line, its stability limit and its runs in the
// order of their steps; an error or an order that is none is null.
std::string studyJson(const StepStudy &study);

} // namespace zorvek::cli
