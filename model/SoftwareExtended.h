#pragma once

#include "model/CircuitParams.h"
#include "model/Transient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The model's extended-precision arithmetic done in software, with x87's
// format: a 64-bit significand, its exponent range and its denormals, every
// operation rounded to nearest-even. Where long double is not the x87 type
// these are the model's functions; on x86-64 they are built beside the x87
// ones for the tests and the bench, which hold them to the same bits.
namespace zorvek::software {

// As zorvek::readNumber. The value is returned exactly where long double
// holds every x87 value (x86-64's own type, IEEE quadruple precision).
long double readNumber(std::string_view text, std::string_view decimalSeparator);

// As zorvek::unitFactor: the factor's nearest x87 value.
long double unitFactor(Box box);

// As zorvek::readStoredValue.
double readStoredValue(const ParameterSource &source, Box box);

// As zorvek::readCircuitParams.
CircuitParams readCircuitParams(const ParameterSource &source);

// As zorvek::stepTimeRule.
std::optional<std::string> stepTimeRule(std::string_view stepText, std::string_view analysisTimeText,
                                        std::string_view decimalSeparator);

// As zorvek::sampleCount.
std::int32_t sampleCount(double analysisTime, double step);

// As zorvek::RunTransient.
void RunTransient(SimulationState &state, const ParameterSource &boxes);

} // namespace zorvek::software
