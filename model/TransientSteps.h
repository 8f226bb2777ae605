#pragma once

#include "model/CircuitParams.h"
#include "model/Run.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What the x87 path and the software path share, so that both read, size and
// fill a run in the same order. Internal to model/.
namespace zorvek::detail {

// Sizes an array for count samples. Throws RangeCheckError or OutOfMemoryError.
void resizeSamples(std::vector<double> &samples, std::int32_t count);

// The arithmetic of one path.
struct RunSteps {
    double (*readStoredValue)(const ParameterSource &, Box);
    std::int32_t (*sampleCount)(double analysisTime, double step);
    CircuitParams (*readCircuitParams)(const ParameterSource &);
    // Samples 1 to count - 1 from sample 0, count >= 2, with step h = IntegrationStep.
    void (*integrate)(Run &run, const CircuitParams &params, std::size_t count);
};

// An explicit Euler run of the boxes into run, with the given arithmetic: a
// failure throws where it is met and leaves what was written before it.
void integrateBoxes(Run &run, const ParameterSource &boxes, const RunSteps &steps);

} // namespace zorvek::detail
