#pragma once

#include "model/AnalysisReport.h"
#include "model/Measurements.h"
#include "model/Methods.h"
#include "model/StepStudy.h"

#include <cstdint>
#include <optional>
#include <string>

// The analysis, the step study and the measurements as the command line
// prints them.
namespace zorvek::cli {

// The report as one JSON object in SI units, state variables in the order
// IL6, IL7, UC2; what could not be computed is null. The report holds no
// failed box.
std::string analysisJson(const AnalysisReport &report);

// The study as one JSON object in SI units: its methods in their order, each
// with its name on the command line, its stability limit and its runs in the
// order of their steps; an error or an order that is none is null.
std::string studyJson(const StepStudy &study);

// What --measure measured: the run's method, step in s and samples, the
// comparison, and the failure of a run that diverged, with its period.
struct MeasuredRun {
    Method method = Method::Euler;
    double step = 0;
    std::int32_t samples = 0;
    MeasurementComparison comparison;
    std::optional<std::string> runFailure;
};

// The measurements as one JSON object in SI units (A, V, s, % of the step),
// each quantity as its value or null with why: its gap's name and reason.
std::string measurementsJson(const MeasuredRun &measured);

} // namespace zorvek::cli
