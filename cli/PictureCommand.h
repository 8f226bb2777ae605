#pragma once

#include "files/FilePath.h"
#include "model/CircuitParams.h"
#include "model/Methods.h"
#include "model/Runs.h"
#include "plots/StudyPicture.h"
#include "scope/ScopeInputs.h"

#include <optional>
#include <string_view>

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

// zorvek --study-picture: one of the study window's views, painted as the
// window paints it. The view named "response", "error" or "region", or none.
std::optional<StudyView> studyViewNamed(std::string_view name);

struct StudyPictureRequest {
    FilePath path;
    StudyView view = StudyView::Response;
    Signal signal = Signal::IL6;
    bool exactSolution = false;   // over the response
    std::optional<Method> method; // the response's run, or the one method of the others; else every one
};

// What the view shows of the boxes, made first: the run by the request's
// method (explicit Euler unless given), the step study of its method or of
// every one, or the eigenvalues at the box's step with its method's region
// or every one's;
// then, as writeScopePicture does, the picture at the study window's size on
// the offscreen platform. Throws what those throw; the run's failures, the
// study's and the analysis's boxes as the run reads them; before all of
// them, Error for a path whose extension is neither .png nor .svg.
void writeStudyPicture(const ParameterSource &boxes, const StudyPictureRequest &request, char *programPath);

} // namespace zorvek::cli
