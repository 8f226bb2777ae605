#pragma once

#include "model/Boxes.h"

#include <optional>
#include <string>
#include <string_view>

// How the boxes' texts become the values of a run, in SI units.
namespace zorvek {

// The element values of one run, SI units.
struct CircuitParams {
    double L6 = 0; // H
    double R3 = 0; // Ohm
    double L7 = 0; // H
    double E1 = 0; // V
    double R6 = 0; // Ohm
    double C2 = 0; // F
    double I8 = 0; // A
};

// Where a run stores the box's value; nullptr for the step, the time and R4,
// which no element value holds.
double *storedValueOf(CircuitParams &params, Box box);

// The factor from the box's unit to SI: its decimal, read once, as the
// nearest extended value.
long double unitFactor(Box box);

// The same factor as a 64-bit value, for numbers shown in the box's unit.
double unitFactorAsDouble(Box box);

// The box's number times its factor, in extended precision, stored as 64-bit.
// Throws ConversionError or OverflowError.
double readStoredValue(const ParameterSource &source, Box box);

// Reads the element boxes in a run's order (kReadOrder after the step and the
// time); R4's number must be valid but is dropped.
CircuitParams readCircuitParams(const ParameterSource &source);

// The step/time rule: when the step number is below the analysis-time number
// (compared as typed, without unit factors), the step box must take the
// analysis-time text. Returns that text, or nothing when no change is due.
// Throws ConversionError for either box, the step box first.
std::optional<std::string> stepTimeRule(std::string_view stepText, std::string_view analysisTimeText,
                                        std::string_view decimalSeparator);

namespace detail {

// The element boxes in a run's order, with one path's readers.
template <typename ReadStoredValue, typename ReadNumber>
CircuitParams readCircuitParamsInOrder(const ParameterSource &source, ReadStoredValue readStored, ReadNumber readNumber)
{
    CircuitParams params;
    for (const Box box : kReadOrder) {
        if (box == Box::Step || box == Box::AnalysisTime)
            continue;
        if (double *value = storedValueOf(params, box))
            *value = readStored(source, box);
        else
            readNumber(source, box);
    }
    return params;
}

} // namespace detail

} // namespace zorvek
