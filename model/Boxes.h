#pragma once

#include "model/Errors.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The ten parameter boxes of the main window: what each holds, what every
// window, the legend, the analysis and the command line call it, and the
// order a run reads them in.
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

// Everything that is said of one box, in UTF-8.
struct BoxInfo {
    Box box;
    std::string_view name;        // "L6"; the step and time boxes by what they hold
    std::string_view symbol;      // the letter of its value in a formula: "L6", "h"
    std::string_view unit;        // the unit its text is in: "Гн", "x 10^(-8) с"
    std::string_view label;       // the unit label beside the box, as the window writes it
    std::string_view description; // what a screen reader says of the box
    std::string_view factor;      // to SI, as a decimal read with '.': "1e-8"
    std::string_view defaultText; // the box's text when the window opens, comma separator
    int readOrder;                // 1 for the box a run reads first
    std::string_view option;      // the command line's option without its dashes: "L6", "step"
    std::string_view optionUnit;  // the unit in ASCII, for the command line's help
    std::string_view optionWhat;  // what the value is, for the command line's help
};

// In box order, Edit1 first.
inline constexpr std::array<BoxInfo, 10> kBoxes = {{
    {Box::Step, "Шаг интегрирования", "h", "x 10^(-8) с", "x 10^(-8)", "Шаг интегрирования в единицах 10^(-8) секунды",
     "1e-8", "1", 1, "step", "1e-8 s", "integration step"},
    {Box::AnalysisTime, "Время анализа", "T", "мс", "мс", "Время анализа в миллисекундах", "0.001", "1", 2, "time",
     "ms", "analysis time"},
    // The schematic's label is a Latin B, as the exercise draws it.
    {Box::E1, "E1", "E1", "В", "B", "Напряжение источника E1 в вольтах", "1", "30", 6, "E1", "V", "source voltage"},
    {Box::L6, "L6", "L6", "Гн", "Гн", "Индуктивность катушки L6 в генри", "1", "0,2", 3, "L6", "H", "inductance"},
    {Box::R3, "R3", "R3", "кОм", "кОм", "Сопротивление резистора R3 в килоомах", "1000", "1", 4, "R3", "kOhm",
     "resistance"},
    {Box::C2, "C2", "C2", "мкФ", "мкФ", "Ёмкость конденсатора C2 в микрофарадах", "1e-6", "0,5", 8, "C2", "uF",
     "capacitance"},
    {Box::R4, "R4", "R4", "кОм", "кОм", "Сопротивление резистора R4 в килоомах", "1000", "0,5", 10, "R4", "kOhm",
     "resistance in series with I8, read but in no equation"},
    {Box::L7, "L7", "L7", "Гн", "Гн", "Индуктивность катушки L7 в генри", "1", "0,05", 5, "L7", "H", "inductance"},
    {Box::R6, "R6", "R6", "Ом", "Ом", "Сопротивление резистора R6 в омах", "1", "300", 7, "R6", "Ohm", "resistance"},
    {Box::I8, "I8", "I8", "мА", "мА", "Ток источника I8 в миллиамперах", "0.001", "10", 9, "I8", "mA",
     "source current"},
}};

constexpr const BoxInfo &boxInfo(Box box) { return kBoxes[static_cast<std::size_t>(box) - 1]; }

// The boxes in the order a run reads them: Edit1, Edit2, then Edit4, Edit5,
// Edit8, Edit3, Edit9, Edit6, Edit10 and last Edit7, whose number must be
// valid but is dropped.
inline constexpr std::array<Box, 10> kReadOrder = [] {
    std::array<Box, 10> boxes{};
    for (const BoxInfo &info : kBoxes)
        boxes[static_cast<std::size_t>(info.readOrder) - 1] = info.box;
    return boxes;
}();

// The element boxes E1 .. I8 in box order, then the step and the time: the
// order the legend and the command line's help list them in.
inline constexpr std::array<Box, 10> kListingOrder = {Box::E1, Box::L6, Box::R3, Box::C2,   Box::R4,
                                                      Box::L7, Box::R6, Box::I8, Box::Step, Box::AnalysisTime};

inline std::string_view boxName(Box box) { return boxInfo(box).name; }
inline std::string_view boxUnit(Box box) { return boxInfo(box).unit; }

// Name and unit together, as "L6, Гн".
std::string boxCaption(Box box);

// The main window's text of the box when it opens, comma separator.
inline std::string_view defaultBoxText(Box box) { return boxInfo(box).defaultText; }

// The same with this decimal separator in place of the comma, as the window
// writes it for the user, so that it reads back under any locale.
std::string defaultBoxText(Box box, std::string_view decimalSeparator);

// Where the texts come from: the main window, or plain strings.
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
    // The texts and the separator of source as they are now, for a worker
    // thread to read while the source changes.
    static BoxTexts copyOf(const ParameterSource &source);

    std::string &operator[](Box box) { return texts[index(box)]; }
    std::string boxText(Box box) const override { return texts[index(box)]; }
    std::string decimalSeparator() const override { return separator; }

    std::array<std::string, 10> texts;
    std::string separator = ",";

private:
    static std::size_t index(Box box) { return static_cast<std::size_t>(box) - 1; }
};

// A box whose text could not be read. what() is the run's message; box()
// says which box it came from, text() what it held.
class BoxError : public Error {
public:
    // The failure of reading the box's text, with its message as shown.
    BoxError(Box box, std::string text, const Error &cause);
    Box box() const { return m_box; }
    const std::string &text() const { return m_text; }
    // The text is no number at all, rather than one beyond the range.
    bool notANumber() const { return m_notANumber; }
    std::string shownText() const override { return m_shown; }

private:
    Box m_box;
    std::string m_text;
    bool m_notANumber;
    std::string m_shown;
};

} // namespace zorvek
