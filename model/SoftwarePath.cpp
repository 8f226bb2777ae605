// Where long double is not the x87 type, the model's functions are those of
// the software path, which computes what the x87 path computes on x86-64.
#include "model/CircuitParams.h"
#include "model/NumberText.h"
#include "model/SoftwareExtended.h"
#include "model/Transient.h"

namespace zorvek {

long double readNumber(std::string_view text, std::string_view decimalSeparator)
{
    return software::readNumber(text, decimalSeparator);
}

long double unitFactor(Box box) { return software::unitFactor(box); }

double readStoredValue(const ParameterSource &source, Box box) { return software::readStoredValue(source, box); }

CircuitParams readCircuitParams(const ParameterSource &source) { return software::readCircuitParams(source); }

std::optional<std::string> stepTimeRule(std::string_view stepText, std::string_view analysisTimeText,
                                        std::string_view decimalSeparator)
{
    return software::stepTimeRule(stepText, analysisTimeText, decimalSeparator);
}

std::int32_t sampleCount(double analysisTime, double step) { return software::sampleCount(analysisTime, step); }

void RunTransient(SimulationState &state, const ParameterSource &boxes) { software::RunTransient(state, boxes); }

} // namespace zorvek
