#include "cli/PictureCommand.h"

#include "cli/Offscreen.h"
#include "exports/PictureFile.h"
#include "model/Errors.h"
#include "scope/Faces.h"
#include "scope/ScopePicture.h"

#include <QPainter>

namespace zorvek::cli {

void writeScopePicture(Runs &runs, const ParameterSource &boxes, const PictureRequest &request, char *programPath)
{
    // What the run needs comes first, where a failed allocation throws.
    runs.integrate(boxes, request.method);
    const ScopeInputs inputs = scopeInputsOf(boxes, request.gainPosition, request.shiftPosition, request.signal);
    const auto trace = traceLayer(runs, inputs, request.options, kScopeClientSize.width());
    ensurePaintingRoom();
    const OffscreenApplication application(programPath);

    const auto paint = [&](QPainter &painter) {
        painter.setFont(scopeFont());
        paintScopePicture(painter, kScopeClientSize, inputs, request.options, trace);
    };
    QImage raster(kScopeClientSize, QImage::Format_RGB32);
    // A QImage that could not be allocated is null, and no painter paints it.
    if (raster.isNull())
        throw OutOfMemoryError();
    raster.fill(Qt::black);
    {
        QPainter painter(&raster);
        paint(painter);
    }
    savePicture(request.path, raster, kScopeClientSize, paint);
}

} // namespace zorvek::cli
