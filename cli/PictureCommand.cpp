#include "cli/PictureCommand.h"

#include "exports/PictureFile.h"
#include "model/RunRecord.h"
#include "model/Transient.h"
#include "scope/Faces.h"
#include "scope/ScopePicture.h"

#include <QPainter>

namespace zorvek::cli {

void writeScopePicture(const ParameterSource &boxes, const PictureRequest &request)
{
    SimulationState state;
    RunRecord run;
    RunTransient(state, boxes);
    run.completed(readCircuitParams(boxes));

    ScopeInputs inputs;
    inputs.gainPosition = request.gainPosition;
    inputs.shiftPosition = request.shiftPosition;
    inputs.signal = request.signal;
    inputs.analysisTimeText = boxes.boxText(Box::AnalysisTime);
    inputs.decimalSeparator = boxes.decimalSeparator();
    for (std::size_t i = 0; i < inputs.boxTexts.size(); ++i)
        inputs.boxTexts[i] = boxes.boxText(static_cast<Box>(i + 1));
    const auto trace = traceLayer(state, run, inputs, request.options, kScopeClientSize.width());

    const auto paint = [&](QPainter &painter) {
        painter.setFont(scopeFont());
        paintScopePicture(painter, kScopeClientSize, inputs, request.options, trace);
    };
    QImage raster(kScopeClientSize, QImage::Format_RGB32);
    raster.fill(Qt::black);
    {
        QPainter painter(&raster);
        paint(painter);
    }
    savePicture(request.path, raster, kScopeClientSize, paint);
}

} // namespace zorvek::cli
