#include "cli/PictureCommand.h"

#include "cli/Offscreen.h"
#include "exports/PictureFile.h"
#include "model/Analysis.h"
#include "model/Errors.h"
#include "plots/StudyPicture.h"
#include "scope/Faces.h"
#include "scope/ScopePicture.h"
#include "study/Study.h"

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
// on paper of this size and colour, written as the path's extension says
// under the title of what it shows.
void writePicture(const FilePath &path, QSize size, QColor paper, const QString &title,
                  const std::function<void(QPainter &)> &paint, char *programPath)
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
    savePicture(path, raster, size, title, paint);
}

} // namespace

void writeScopePicture(Runs &runs, const ParameterSource &boxes, const PictureRequest &request, char *programPath)
{
    // What the run needs comes first, where a failed allocation throws.
    runs.integrate(boxes, request.method);
    const ScopeInputs inputs = scopeInputsOf(boxes, request.gainPosition, request.shiftPosition, request.signal);
    const auto trace = traceLayer(runs, inputs, request.options, kScopeClientSize.width());
    writePicture(
        request.path, kScopeClientSize, Qt::black, QStringLiteral("Осциллограф"),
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
    // The study's views are PNG or SVG, as the help says; any other
    // extension is refused before the study is made.
    const std::optional<PictureFormat> format = pictureFormatOf(request.path);
    if (format != PictureFormat::Png && format != PictureFormat::Svg)
        throw Error("Cannot write the study's picture as \"" + request.path.bytes() + "\": use .png or .svg");
    // One method where one is asked for, else every one.
    StudyChoices choices;
    if (request.method)
        choices.errorMethods = choices.regionMethods = {*request.method};
    choices.responseSignals = choices.errorSignals = {request.signal};
    choices.exact = request.exactSolution;
    // What the view shows comes first, where a failed allocation throws.
    Study study;
    study.setBoxes(BoxTexts::copyOf(boxes));
    switch (request.view) {
    case StudyView::Response:
        study.setMethod(request.method.value_or(Method::Euler));
        study.runNow();
        break;
    case StudyView::Error:
        study.ladderNow(choices.errorMethods);
        break;
    case StudyView::Region:
        // A box that holds no number, or one out of range, ends the command.
        readAnalysisInputs(boxes);
        break;
    }
    const StudyPicture picture = studyPicture(study, request.view, choices);
    const auto paint = [&picture](QPainter &painter) { paintStudyPicture(painter, kStudyPictureSize, picture); };
    writePicture(request.path, kStudyPictureSize, Qt::white, studyViewName(request.view), paint, programPath);
}

} // namespace zorvek::cli
