#include "cli/PictureCommand.h"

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

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/mman.h>

namespace zorvek::cli {
namespace {

// More than Qt's platform plugin, its fonts, painting and encoding any of the
// pictures take together, a few megabytes. Deep in those, a failed allocation
// ends the process rather than throwing (a null paint engine, fontconfig's
// parser, the SVG engine, a painter's destructor), so the room is made sure of
// before any of it starts.
constexpr std::size_t kPaintingRoom = std::size_t{64} << 20;

// Throws OutOfMemoryError unless kPaintingRoom of address space is free; it
// is reserved, not used, and given back at once.
void ensurePaintingRoom()
{
    void *room = mmap(nullptr, kPaintingRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        throw OutOfMemoryError();
    munmap(room, kPaintingRoom);
}

// A runtime folder of the process's own (mode 0700) while it lives, where the
// session gives none: Qt would otherwise warn on standard error and make one
// in the temporary folder that stays.
class RuntimeFolder {
public:
    RuntimeFolder()
    {
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return;
        std::string folder = QFile::encodeName(QDir::tempPath()).toStdString() + "/zorvek-runtime-XXXXXX";
        if (!mkdtemp(folder.data()))
            return;
        m_folder = QFile::decodeName(folder.c_str());
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder));
    }
    RuntimeFolder(const RuntimeFolder &) = delete;
    RuntimeFolder &operator=(const RuntimeFolder &) = delete;
    ~RuntimeFolder()
    {
        if (m_folder.isEmpty())
            return;
        qunsetenv("XDG_RUNTIME_DIR");
        QDir(m_folder).removeRecursively();
    }

private:
    QString m_folder;
};

// The study window's plot at its size when it opens on a large screen.
constexpr QSize kStudyPictureSize(900, 600);

// Qt's offscreen platform: fonts and painting without a display.
class OffscreenApplication {
public:
    explicit OffscreenApplication(char *programPath) : m_argv{programPath, nullptr}
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_application = std::make_unique<QGuiApplication>(m_argc, m_argv.data());
    }

private:
    RuntimeFolder m_runtimeFolder; // outlives the application
    int m_argc = 1;
    std::array<char *, 2> m_argv;
    std::unique_ptr<QGuiApplication> m_application;
};

} // namespace

void writeScopePicture(Runs &runs, const ParameterSource &boxes, const PictureRequest &request, char *programPath)
{
    // What the run needs comes first, where a failed allocation throws.
    runs.integrate(boxes);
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
    static constexpr std::array<Method, 4> kAllMethods = {Method::Euler, Method::BackwardEuler, Method::Trapezoid,
                                                          Method::RungeKutta4};
    const std::string separator = boxes.decimalSeparator();
    // What the view shows comes first, where a failed allocation throws.
    std::function<void(QPainter &)> paint;
    std::optional<Run> run;
    std::optional<RunEnvelope> envelope;
    std::optional<StepStudy> study;
    switch (request.view) {
    case StudyView::Response: {
        run = makeRun(boxes, Method::Euler);
        envelope = envelopeOf(*run);
        ResponsePicture picture;
        picture.decimalSeparator = separator;
        picture.shown = {request.signal};
        picture.curves.push_back({&*run, &*envelope, presentRunStyle(), QStringLiteral("текущий"),
                                  runLabels({&*run}, separator).front(), "euler"});
        if (request.exactSolution)
            picture.exact = run->circuit;
        fitResponse(picture);
        paint = [picture](QPainter &painter) { paintResponse(painter, kStudyPictureSize, picture); };
        break;
    }
    case StudyView::Error: {
        study = studySteps(boxes, kAllMethods);
        ErrorPicture picture;
        picture.decimalSeparator = separator;
        picture.study = &*study;
        picture.methods.assign(kAllMethods.begin(), kAllMethods.end());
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
        picture.methods.assign(kAllMethods.begin(), kAllMethods.end());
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
    ensurePaintingRoom();
    const OffscreenApplication application(programPath);
    QImage raster(kStudyPictureSize, QImage::Format_RGB32);
    if (raster.isNull())
        throw OutOfMemoryError();
    raster.fill(Qt::white);
    {
        QPainter painter(&raster);
        paint(painter);
    }
    savePicture(request.path, raster, kStudyPictureSize, paint);
}

} // namespace zorvek::cli
