#include "cli/PictureCommand.h"

#include "exports/PictureFile.h"
#include "scope/Faces.h"
#include "scope/ScopePicture.h"

#include <QPainter>

namespace zorvek::cli {

void writeScopePicture(Runs &runs, const ParameterSource &boxes, const PictureRequest &request)
{
    runs.integrate(boxes);
    const ScopeInputs inputs = scopeInputsOf(boxes, request.gainPosition, request.shiftPosition, request.signal);
    const auto trace = traceLayer(runs, inputs, request.options, kScopeClientSize.width());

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
