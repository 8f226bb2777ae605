#include "model/CircuitParams.h"

#include "model/ExtendedPaths.h"
#include "model/NumberText.h"
#include "model/X87Path.h"

namespace zorvek {

CircuitParams detail::readCircuitParamsInOrder(const ParameterSource &source,
                                               double (*readStoredValue)(const ParameterSource &, Box),
                                               long double (*readNumber)(std::string_view, std::string_view))
{
    CircuitParams params;
    params.L6 = readStoredValue(source, Box::L6);
    params.R3 = readStoredValue(source, Box::R3);
    params.L7 = readStoredValue(source, Box::L7);
    params.E1 = readStoredValue(source, Box::E1);
    params.R6 = readStoredValue(source, Box::R6);
    params.C2 = readStoredValue(source, Box::C2);
    params.I8 = readStoredValue(source, Box::I8);
    readNumber(source.boxText(Box::R4), source.decimalSeparator());
    return params;
}

namespace {

struct BoxLabel {
    std::string_view name;
    std::string_view unit;
};

// In the boxes' order, Step first.
constexpr BoxLabel kBoxLabels[] = {
    {"Шаг интегрирования", "x 10^(-8) с"},
    {"Время анализа", "мс"},
    {"E1", "В"},
    {"L6", "Гн"},
    {"R3", "кОм"},
    {"C2", "мкФ"},
    {"R4", "кОм"},
    {"L7", "Гн"},
    {"R6", "Ом"},
    {"I8", "мА"},
};

const BoxLabel &labelOf(Box box) { return kBoxLabels[static_cast<std::size_t>(box) - 1]; }

} // namespace

std::string_view boxName(Box box) { return labelOf(box).name; }

std::string_view boxUnit(Box box) { return labelOf(box).unit; }

std::string boxCaption(Box box) { return std::string(boxName(box)) + ", " + std::string(boxUnit(box)); }

std::string_view defaultBoxText(Box box)
{
    switch (box) {
    case Box::Step:
    case Box::AnalysisTime:
    case Box::R3:
        return "1";
    case Box::E1:
        return "30";
    case Box::L6:
        return "0,2";
    case Box::C2:
    case Box::R4:
        return "0,5";
    case Box::L7:
        return "0,05";
    case Box::R6:
        return "300";
    case Box::I8:
        break;
    }
    return "10";
}

std::string defaultBoxText(Box box, std::string_view decimalSeparator)
{
    std::string written;
    for (const char c : defaultBoxText(box)) {
        if (c == ',')
            written += decimalSeparator;
        else
            written += c;
    }
    return written;
}

BoxTexts::BoxTexts()
{
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = defaultBoxText(static_cast<Box>(i + 1));
}

#if ZORVEK_X87_EXTENDED
long double unitFactor(Box box)
{
    switch (box) {
    case Box::Step:
        return 1e-8L;
    case Box::AnalysisTime:
    case Box::I8:
        return 0.001L;
    case Box::C2:
        return 1e-6L;
    case Box::R3:
    case Box::R4:
        return 1000.0L;
    case Box::E1:
    case Box::L6:
    case Box::L7:
    case Box::R6:
        break;
    }
    return 1.0L;
}

double readStoredValue(const ParameterSource &source, Box box)
{
    const long double number = readNumber(source.boxText(box), source.decimalSeparator());
    return storeAsDouble(number * unitFactor(box));
}

CircuitParams readCircuitParams(const ParameterSource &source)
{
    return detail::readCircuitParamsInOrder(source, readStoredValue, readNumber);
}

std::optional<std::string> stepTimeRule(std::string_view stepText, std::string_view analysisTimeText,
                                        std::string_view decimalSeparator)
{
    const long double step = readNumber(stepText, decimalSeparator);
    const long double analysisTime = readNumber(analysisTimeText, decimalSeparator);
    if (step < analysisTime)
        return std::string(analysisTimeText);
    return std::nullopt;
}
#endif

} // namespace zorvek
