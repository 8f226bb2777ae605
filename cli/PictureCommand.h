#pragma once

#include "model/CircuitParams.h"
#include "scope/DisplayScale.h"

#include <QString>

// zorvek --picture: a run of the boxes, drawn as the oscilloscope draws it,
// written as PNG, SVG or BMP. Needs a QGuiApplication, on any platform.
namespace zorvek::cli {

struct PictureRequest {
    QString path;
    Signal signal = Signal::IL6;
    int gainPosition = 1000; // 1..2000, as the gain slider
    int shiftPosition = 50;  // 0..100, as the shift slider
    ScopeOptions options;
};

// Runs the solver on the boxes and writes the picture. Throws the run's
// failures and FileCreateError, as the windows would show them.
void writeScopePicture(const ParameterSource &boxes, const PictureRequest &request);

} // namespace zorvek::cli
