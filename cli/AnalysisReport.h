#pragma once

#include "model/Analysis.h"
#include "model/CircuitParams.h"

#include <optional>
#include <string>
#include <vector>

// The analysis of the circuit in the boxes, as the command line prints it.
namespace zorvek::cli {

// The exact response at one time.
struct ExactPoint {
    double time = 0; // s
    Outcome<CircuitState> state;
};

struct AnalysisReport {
    AnalysisInputs inputs;
    CircuitAnalysis analysis;
    std::vector<ExactPoint> exact; // at k T, k = 0 .. 10, T the analysis time
    // With a run only; an empty outcome when it could not be measured.
    std::optional<Outcome<EulerErrors>> eulerError;
};

// Reads the boxes and analyses their circuit; with withRun, runs the solver
// on them too and measures its error. Throws the Error a run would meet
// first: a box that is not a number, a failing sample count, or any failure
// of the run itself.
AnalysisReport makeAnalysisReport(const ParameterSource &boxes, bool withRun);

// The report as one JSON object in SI units, state variables in the order
// IL6, IL7, UC2; what could not be computed is null.
std::string analysisJson(const AnalysisReport &report);

} // namespace zorvek::cli
