#pragma once

#include "model/Analysis.h"
#include "model/Boxes.h"
#include "model/ExactComparison.h"
#include "model/Outcome.h"

#include <optional>
#include <string>
#include <vector>

// Everything the analysis says of the circuit in the boxes, gathered once,
// for the analysis window's text and the command line's JSON alike.
namespace zorvek {

// The exact response at one time.
struct ExactPoint {
    double time = 0; // s
    Outcome<CircuitState> state;
};

struct AnalysisReport {
    // The first box, in a run's order, that holds no number or a value beyond
    // the 64-bit range; nothing after it is gathered.
    std::optional<BoxError> failedBox;
    AnalysisInputs inputs;
    CircuitAnalysis analysis;
    std::vector<ExactPoint> exact; // at k T, k = 0 .. 10, T the analysis time
    // Euler's largest errors in a completed run, when one was given.
    std::optional<Outcome<EulerErrors>> eulerErrors;
    // The failure of a run that was asked for and diverged, which the
    // analysis explains; the message as a run's.
    std::optional<std::string> runFailure;

    // Throws what a run of these boxes meets first of what was gathered: a
    // box read before the sample count, the sample count, then a later box.
    void throwRunFailure() const;
};

// Reads the boxes as a run does and analyses their circuit. eulerErrors, when
// given, are those of a completed run, kept in the report as they are.
AnalysisReport gatherAnalysis(const ParameterSource &boxes, const Outcome<EulerErrors> *eulerErrors = nullptr);

} // namespace zorvek
