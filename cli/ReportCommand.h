#pragma once

#include "cli/PictureCommand.h"
#include "model/CircuitParams.h"
#include "model/Runs.h"

// zorvek --report: the protocol of a run of the boxes as an A4 PDF, with the
// oscilloscope's picture as --picture draws it.
namespace zorvek::cli {

// Runs the boxes into the current run of runs (Euler's run: the protocol is
// of the exercise's method), then, on Qt's offscreen platform as
// writeScopePicture does, writes the protocol to the request's path. Throws
// the run's failures, OutOfMemoryError and FileCreateError.
void writeReport(Runs &runs, const ParameterSource &boxes, const PictureRequest &request, char *programPath);

} // namespace zorvek::cli
