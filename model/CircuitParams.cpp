/*
 * Turns box texts into the SI element values of a run. readCircuitParams walks the boxes through
 * the header's shared loop, where storedValueOf picks the destination and readStoredValue parses,
 * scales and stores the number. The factors come from a table that is built on first use and then
 * shared by later calls. stepTimeRule stands apart and compares the two numbers without scaling
 * them.
 */
#include "model/CircuitParams.h"

#include "model/NumberText.h"
#include "model/X87Control.h"
#include "model/X87Path.h"

#include <array>

namespace zorvek {

double *storedValueOf(CircuitParams &params, Box box)
{
    switch (box) {
    case Box::E1:
        return &params.E1;
    case Box::L6:
        return &params.L6;
    case Box::R3:
        return &params.R3;
    case Box::C2:
        return &params.C2;
    case Box::L7:
        return &params.L7;
    case Box::R6:
        return &params.R6;
    case Box::I8:
        return &params.I8;
    case Box::Step:
    case Box::AnalysisTime:
    case Box::R4:
        break;
    }
    // Null sends the shared loop to its other branch, which parses the box without storing
    // anything.
    return nullptr;
}

double unitFactorAsDouble(Box box)
{
    // Every factor's nearest extended value rounds to the double nearest its
    // decimal, so that this is the literal a reader of the decimal expects.
    return static_cast<double>(unitFactor(box));
}

#if ZORVEK_X87_EXTENDED
long double unitFactor(Box box)
{
    static const std::array<long double, kBoxes.size()> factors = [] {
        std::array<long double, kBoxes.size()> read{};
        for (std::size_t i = 0; i < kBoxes.size(); ++i)
            read[i] = readNumber(kBoxes[i].factor, ".");
        return read;
    }();
    // Box values start at 1 and kBoxes must keep their order, so the box of value 1 takes
    // factors[0].
    return factors[static_cast<std::size_t>(box) - 1];
}

double readStoredValue(const ParameterSource &source, Box box)
{
    const detail::DefaultX87Control control;
    const long double number = readNumber(source.boxText(box), source.decimalSeparator());
    return storeAsDouble(number * unitFactor(box));
}

CircuitParams readCircuitParams(const ParameterSource &source)
{
    // The parsed number is dropped, but a malformed text still throws here and stops the read.
    return detail::readCircuitParamsInOrder(source, readStoredValue, [](const ParameterSource &boxes, Box box) {
        readNumber(boxes.boxText(box), boxes.decimalSeparator());
    });
}

std::optional<std::string> stepTimeRule(std::string_view stepText, std::string_view analysisTimeText,
                                        std::string_view decimalSeparator)
{
    const long double step = readNumber(stepText, decimalSeparator);
    const long double analysisTime = readNumber(analysisTimeText, decimalSeparator);
    // Strictly below: 5 against 10 returns the text of 10, while 10 against 10 changes nothing.
    if (step < analysisTime)
        return std::string(analysisTimeText);
    return std::nullopt;
}
#endif

} // namespace zorvek
