#include "cli/PictureCommand.h"

#include "cli/Offscreen.h"
#include "exports/PictureFile.h"
#include "model/Analysis.h"
#include "model/Errors.h"
#include "model/MethodRun.h"
#include "model/StepStudy.h"
#include "scope/ErrorPlot.h"
#include "scope/Faces.h"
#include "scope/ResponsePlot.h"
#include "scope/ScopePicture.h"
#include "scope/StabilityRegion.h"

#include <QPainter>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace zorvek::cli {
namespace {

// The study window's plot at its size when it opens on a large screen.
constexpr QSize kStudyPictureSize(900, 600);

// Once there is room for it, on the offscreen platform: the picture painted
// on paper of this size and colour, written as the path's extension says.
void writePicture(const FilePath &path, QSize size, QColor paper, const std::function<void(QPainter &)> &paint,
                  char *programPath)
{
    ensurePaintingRoom();
    const OffscreenApplication application(programPath);
    QImage raster(size, QImage::Format_RGB32);
    // A QImage that could not be allocated is null, and no painter paints it.
    if (raster.isNull())
        throw OutOfMemoryError();
    raster.fill(paper);
    {
        QPainter painter(&raster);
        paint(painter);
    }
    savePicture(path, raster, size, paint);
}

} // namespace

void writeScopePicture(Runs &runs, const ParameterSource &boxes, const PictureRequest &request, char *programPath)
{
    // What the run needs comes first, where a failed allocation throws.
    runs.integrate(boxes, request.method);
    const ScopeInputs inputs = scopeInputsOf(boxes, request.gainPosition, request.shiftPosition, request.signal);
    const auto trace = traceLayer(runs, inputs, request.options, kScopeClientSize.width());
    writePicture(
        request.path, kScopeClientSize, Qt::black,
        [&](QPainter &painter) {
            painter.setFont(scopeFont());
            paintScopePicture(painter, kScopeClientSize, inputs, request.options, trace);
        },
        programPath);
}

std::optional<StudyView> studyViewNamed(std::string_view name)
{
    if (name == "response")
        return StudyView::Response;
    if (name == "error")
        return StudyView::Error;
    if (name == "region")
        return StudyView::Region;
    return std::nullopt;
}

void writeStudyPicture(const ParameterSource &boxes, const StudyPictureRequest &request, char *programPath)
{
    // One method where one is asked for, else all four.
    std::vector<Method> methods;
    if (request.method)
        methods = {*request.method};
    else
        for (const MethodInfo &info : kMethods)
            methods.push_back(info.method);
    const std::string separator = boxes.decimalSeparator();
    // What the view shows comes first, where a failed allocation throws.
    std::function<void(QPainter &)> paint;
    std::optional<Run> run;
    std::optional<RunEnvelope> envelope;
    std::optional<StepStudy> study;
    switch (request.view) {
    case StudyView::Response: {
        const Method method = request.method.value_or(Method::Euler);
        run = makeRun(boxes, method);
        envelope = envelopeOf(*run);
        ResponsePicture picture;
        picture.decimalSeparator = separator;
        picture.shown = {request.signal};
        picture.curves.push_back({&*run, &*envelope, presentRunStyle(), QStringLiteral("текущий"),
                                  runLabels({&*run}, separator).front(), std::string(methodInfo(method).name)});
        if (request.exactSolution)
            picture.exact = run->circuit;
        fitResponse(picture);
        paint = [picture](QPainter &painter) { paintResponse(painter, kStudyPictureSize, picture); };
        break;
    }
    case StudyView::Error: {
        study = studySteps(boxes, methods);
        ErrorPicture picture;
        picture.decimalSeparator = separator;
        picture.study = &*study;
        picture.methods = methods;
        picture.shown = {request.signal};
        picture.boxStep = readStoredValue(boxes, Box::Step);
        fitErrors(picture);
        paint = [picture](QPainter &painter) { paintErrors(painter, kStudyPictureSize, picture); };
        break;
    }
    case StudyView::Region: {
        const AnalysisInputs inputs = readAnalysisInputs(boxes);
        const CircuitAnalysis analysis = analyseCircuit(inputs.circuit, inputs.step);
        RegionPicture picture;
        picture.decimalSeparator = separator;
        picture.methods = methods;
        picture.step = inputs.step;
        if (analysis.modes)
            for (const Mode &mode : *analysis.modes)
                picture.eigenvalues.emplace_back(mode.re, mode.im);
        else
            picture.message = QString::fromStdString(analysis.modes.reason);
        fitRegion(picture);
        paint = [picture](QPainter &painter) { paintRegion(painter, kStudyPictureSize, picture); };
        break;
    }
    }
    writePicture(request.path, kStudyPictureSize, Qt::white, paint, programPath);
}

} // namespace zorvek::cli
