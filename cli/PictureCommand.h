#pragma once

#include "files/FilePath.h"
#include "model/CircuitParams.h"
#include "model/Runs.h"
#include "scope/ScopeInputs.h"

// zorvek --picture: a run of the boxes, drawn as the oscilloscope draws it,
// written as PNG, SVG or BMP. Needs a QGuiApplication, on any platform.
namespace zorvek::cli {

struct PictureRequest {
    FilePath path;
    Signal signal = Signal::IL6;
    int gainPosition = kGainSlider.initial;   // as the gain slider
    int shiftPosition = kShiftSlider.initial; // as the shift slider
    ScopeOptions options;
};

// Runs the solver on the boxes into the current run of runs and writes its
// picture. Throws the run's failures and FileCreateError, as the windows
// would show them.
void writeScopePicture(Runs &runs, const ParameterSource &boxes, const PictureRequest &request);

} // namespace zorvek::cli
