#pragma once

#include <array>
#include <string_view>

// The circuit's three state variables, as the oscilloscope shows them one at
// a time and every table and report lists them.
namespace zorvek {

enum class Signal { IL6, IL7, UC2 };

struct SignalInfo {
    Signal signal;
    std::string_view name;    // "IL6"
    std::string_view unit;    // in Russian, UTF-8: "А"
    std::string_view siUnit;  // in ASCII, for files: "A"
    std::string_view shownAs; // what the legend says it is: "ток через L6"
};

// In the order IL6, IL7, UC2.
inline constexpr std::array<SignalInfo, 3> kSignals = {{
    {Signal::IL6, "IL6", "А", "A", "ток через L6"},
    {Signal::IL7, "IL7", "А", "A", "ток через L7"},
    {Signal::UC2, "UC2", "В", "V", "напряжение на C2"},
}};

constexpr const SignalInfo &signalInfo(Signal signal) { return kSignals[static_cast<std::size_t>(signal)]; }

// The signal's member of anything that holds one of each by their names
// IL6, IL7 and UC2: a run's arrays, the exact curve, the errors, a state.
template <typename Three>
constexpr auto &signalOf(Three &three, Signal signal)
{
    switch (signal) {
    case Signal::IL7:
        return three.IL7;
    case Signal::UC2:
        return three.UC2;
    case Signal::IL6:
        break;
    }
    return three.IL6;
}

} // namespace zorvek
