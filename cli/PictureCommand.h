#pragma once

#include "files/FilePath.h"
#include "model/CircuitParams.h"
#include "model/Methods.h"
#include "model/Runs.h"
#include "scope/ScopeInputs.h"

// zorvek --picture: a run of the boxes, drawn as the oscilloscope draws it,
// written as PNG, SVG or BMP. Needs no display: the picture is painted on
// Qt's offscreen platform, in an application of its own.
namespace zorvek::cli {

struct PictureRequest {
    FilePath path;
    Method method = Method::Euler; // of the run drawn
    Signal signal = Signal::IL6;
    int gainPosition = kGainSlider.initial;   // as the gain slider
    int shiftPosition = kShiftSlider.initial; // as the shift slider
    ScopeOptions options;
};

// Runs the request's method on the boxes into the current run of runs, then
// makes a QGuiApplication on the offscreen platform (programPath as its
// argv[0]), with a runtime folder of its own where the session has none, and
// writes the run's picture. Throws the run's failures, OutOfMemoryError when there is no
// room to paint the picture, and FileCreateError, as the windows would show
// them. No QCoreApplication may exist.
void writeScopePicture(Runs &runs, const ParameterSource &boxes, const PictureRequest &request, char *programPath);

} // namespace zorvek::cli
