#pragma once

#include "model/CircuitParams.h"
#include "model/Transient.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the x87 path and the software path share, so that both accept the same
// texts and read, size and fill in the same order. Internal to model/.
namespace zorvek::detail {

// The accepted form of a box's text rewritten as "[-]0digits.digits[e[-]exponent]",
// which strtold and mpfr_strtofr both read. Throws ConversionError.
std::string normalNumberText(std::string_view text, std::string_view decimalSeparator);

// Sizes an array for count samples. Throws RangeCheckError or OutOfMemoryError.
void resizeSamples(std::vector<double> &samples, std::int32_t count);

// Reads the element boxes in the solver's order with one path's readers.
CircuitParams readCircuitParamsInOrder(const ParameterSource &source,
                                       double (*readStoredValue)(const ParameterSource &, Box),
                                       long double (*readNumber)(std::string_view, std::string_view));

// The arithmetic of one path.
struct RunSteps {
    double (*readStoredValue)(const ParameterSource &, Box);
    std::int32_t (*sampleCount)(double analysisTime, double step);
    CircuitParams (*readCircuitParams)(const ParameterSource &);
    // Samples 1 to count - 1 from sample 0, count >= 2, with step h = IntegrationStep.
    void (*integrate)(SimulationState &state, const CircuitParams &params, std::size_t count);
};

// RunTransient with the given arithmetic.
void runTransient(SimulationState &state, const ParameterSource &boxes, const RunSteps &steps);

} // namespace zorvek::detail
