#include "cli/ReportCommand.h"

#include "cli/Offscreen.h"
#include "protocol/Protocol.h"

#include <QFile>

namespace zorvek::cli {

void writeReport(Runs &runs, const ParameterSource &boxes, const PictureRequest &request, char *programPath)
{
    runs.integrate(boxes, request.method);
    const ScopeInputs inputs = scopeInputsOf(boxes, request.gainPosition, request.shiftPosition, request.signal);
    ensurePaintingRoom();
    const OffscreenApplication application(programPath);
    saveProtocol(QFile::decodeName(QByteArray::fromStdString(request.path.bytes())),
                 protocolOf(runs, boxes, inputs, request.options));
}

} // namespace zorvek::cli
