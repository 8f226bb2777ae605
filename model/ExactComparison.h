#pragma once

#include "model/CircuitParams.h"
#include "model/Outcome.h"
#include "model/Run.h"

#include <cstddef>
#include <optional>
#include <vector>

// A run measured against the circuit's exact step response, sample by
// sample, in one pass that keeps nothing of the run's size unless asked.
namespace zorvek {

// The exact response at sample times k h of a run: at every sample, or at
// the chosen ones only.
struct ExactCurve {
    std::optional<std::vector<std::size_t>> at; // the samples k, ascending, repeats allowed; none: every one
    std::vector<double> IL6;                    // A, one value per sample held
    std::vector<double> IL7;                    // A
    std::vector<double> UC2;                    // V
};

// The largest |Euler - exact| of one variable over a run's samples.
struct LargestError {
    double max = 0; // A or V
    double at = 0;  // the sample's time, s
};

struct EulerErrors {
    LargestError IL6;
    LargestError IL7;
    LargestError UC2;
};

// Measures a completed run (samples 0 .. LastIndex, step IntegrationStep)
// against the exact response of the circuit, normally the one it was run
// with. When curve is given, it receives the exact response at the samples
// its at names, or at every sample, sized to the run's, when at names none;
// otherwise nothing of the run's size is allocated. None when A is
// undefined, the exact response is not finite somewhere in the run, or at
// names a sample the run lacks.
Outcome<EulerErrors> compareWithExact(const CircuitParams &circuit, const Run &run, ExactCurve *curve = nullptr);

} // namespace zorvek
