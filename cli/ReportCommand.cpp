/*
 * Integrates the boxes before the Qt application exists, so a run that throws writes no protocol.
 */
#include "cli/ReportCommand.h"

#include "cli/Offscreen.h"
#include "protocol/Protocol.h"

namespace zorvek::cli {

void writeReport(Runs &runs, const ParameterSource &boxes, const PictureRequest &request, char *programPath)
{
    runs.integrate(boxes, request.method);
    const ScopeInputs inputs = scopeInputsOf(boxes, request.gainPosition, request.shiftPosition, request.signal);
    ensurePaintingRoom();
    // Named so that it lives until saveProtocol returns.
    const OffscreenApplication application(programPath);
    saveProtocol(request.path, protocolOf(runs, boxes, inputs, request.options));
}

} // namespace zorvek::cli
