#pragma once

#include "files/FilePath.h"
#include "model/AnalysisReport.h"
#include "model/Boxes.h"
#include "model/Measurements.h"
#include "plots/ErrorPlot.h"
#include "plots/StudyPicture.h"
#include "scope/ScopeInputs.h"
#include "scope/ScopePicture.h"

#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

// The protocol a student hands in: an A4 PDF in Russian with the date and
// time, the boxes as typed with their units, the schematic, the
// oscilloscope's picture as it shows, and the analysis with Euler's largest
// errors and the last run's measurements beside the exact response's, all
// drawn as vectors and text by the same painting as the windows.
namespace zorvek {

class Study;

// A part that whoever computed it draws into the protocol after the
// analysis, under its own heading: the study of the error against the step
// hands its plot and its table this way.
struct ProtocolFigure {
    QString heading;
    QSizeF size; // in points; scaled down to the page's width when wider
    // Draws in units of size from the figure's top-left corner, with the
    // protocol's text face at 10 units set.
    std::function<void(QPainter &)> paint;
    // Rows under the drawing, the first its header, each column as wide as
    // its widest text; it goes on over the pages it needs.
    std::vector<QStringList> table = {};
};

struct ProtocolInputs {
    QDateTime made;
    ScopeInputs scope;               // the boxes as typed and their separator, the sliders, the signal
    ScopeOptions options;            // the oscilloscope's legend, exact curve and cursors
    std::optional<TraceLayer> trace; // the trace the oscilloscope shows, or none
    AnalysisReport analysis;         // with the last run's errors
    // The last completed run's measurements beside the exact response's, or
    // none without one.
    std::optional<MeasurementComparison> measurements;
    std::vector<ProtocolFigure> figures;
};

// The protocol of the boxes now: the oscilloscope's picture for the inputs
// and options with the trace the current run shows there, the analysis with
// the last run's errors, as the analysis window writes it, and that run's
// measurements. The trace points into runs.
ProtocolInputs protocolOf(Runs &runs, const ParameterSource &boxes, const ScopeInputs &inputs,
                          const ScopeOptions &options);

// The study's error against the step: the plot of the chosen methods and
// signals over the whole step study, and its table, while the study is
// complete and of these boxes as they are; none otherwise, or when the
// choices show no method or signal. The study's numbers are copied.
std::optional<ProtocolFigure> studyFigure(const Study &study, const ParameterSource &boxes,
                                          const StudyChoices &choices);

// Writes the protocol to path as every file of ours is written: through a
// temporary file, an old file kept as it was when the write fails. Throws
// FileCreateError.
void saveProtocol(const FilePath &path, const ProtocolInputs &protocol);

} // namespace zorvek
