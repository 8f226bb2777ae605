#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The ten parameter boxes of the main window and how their texts become
// values in SI units.
namespace zorvek {

// Box numbers are those of the main window's edit boxes Edit1..Edit10.
enum class Box {
    Step = 1,         // integration step h, units of 1e-8 s
    AnalysisTime = 2, // analysis time T, ms
    E1 = 3,           // source voltage, V
    L6 = 4,           // inductance, H
    R3 = 5,           // resistance, kOhm
    C2 = 6,           // capacitance, uF
    R4 = 7,           // resistance, kOhm; in series with I8, enters no equation
    L7 = 8,           // inductance, H
    R6 = 9,           // resistance, Ohm
    I8 = 10,          // source current, mA
};

// The main window's text of the box when it opens, comma separator.
std::string_view defaultBoxText(Box box);

// The same with this decimal separator in place of the comma, as the window
// writes it for the user, so that it reads back under any locale.
std::string defaultBoxText(Box box, std::string_view decimalSeparator);

// Where the texts come from: the main window, or a test's plain strings.
class ParameterSource {
public:
    virtual ~ParameterSource() = default;
    // The box's current text, UTF-8.
    virtual std::string boxText(Box box) const = 0;
    // The user's decimal separator, UTF-8.
    virtual std::string decimalSeparator() const = 0;
};

// Ten box texts held as plain strings, starting from the main window's
// default texts with a comma separator: the command line's boxes, and those
// of the tests and the benchmarks.
class BoxTexts : public ParameterSource {
public:
    BoxTexts();

    std::string &operator[](Box box) { return texts[index(box)]; }
    std::string boxText(Box box) const override { return texts[index(box)]; }
    std::string decimalSeparator() const override { return separator; }

    std::array<std::string, 10> texts;
    std::string separator = ",";

private:
    static std::size_t index(Box box) { return static_cast<std::size_t>(box) - 1; }
};

// The factor from the box's unit to SI, as its nearest extended value.
long double unitFactor(Box box);

// What the window calls the box and the unit its text is in, UTF-8, as the
// labels beside it say: "L6" in "Гн"; the step box is in "x 10^(-8) с".
std::string_view boxName(Box box);
std::string_view boxUnit(Box box);

// Name and unit together, as "L6, Гн".
std::string boxCaption(Box box);

// The box's number times its factor, in extended precision, stored as 64-bit.
// Throws ConversionError or OverflowError.
double readStoredValue(const ParameterSource &source, Box box);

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

// Reads the element boxes in the solver's order: Edit4, Edit5, Edit8, Edit3,
// Edit9, Edit6, Edit10, then Edit7, whose number must be valid but is dropped.
CircuitParams readCircuitParams(const ParameterSource &source);

// The step/time rule: when the step number is below the analysis-time number
// (compared as typed, without unit factors), the step box must take the
// analysis-time text. Returns that text, or nothing when no change is due.
// Throws ConversionError for either box, the step box first.
std::optional<std::string> stepTimeRule(std::string_view stepText, std::string_view analysisTimeText,
                                        std::string_view decimalSeparator);

} // namespace zorvek
