#pragma once

#include "model/Signals.h"
#include "scope/CursorPair.h"
#include "scope/DisplayScale.h"

#include <array>
#include <optional>
#include <string>

namespace zorvek {

// What the oscilloscope shows beyond the graticule and the trace, each
// switched on from its context menu; the default is the plain picture.
struct ScopeOptions {
    bool exactSolution = false;        // the exact response under the trace, with Euler's error
    bool legend = false;               // the boxes, the signal and the scale in a corner
    std::optional<CursorPair> cursors; // two cursors and their readout
};

// What the oscilloscope's redraws read of the main window's controls, handed
// over as one value at each redraw.
struct ScopeInputs {
    int gainPosition = kGainSlider.initial;
    int shiftPosition = kShiftSlider.initial;
    std::optional<Signal> signal = Signal::IL6; // the checked radio button's
    std::string decimalSeparator = ",";         // the user's
    std::array<std::string, 10> boxTexts;       // Edit1..Edit10 as typed: the time labels', the legend's
};

} // namespace zorvek
