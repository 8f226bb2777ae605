// The redraw of one slider move (graticule, then trace) after a default run
// of 1,000,000 samples and after one of 5,000,000: the trace looks up one
// sample per column, so both should take the same time. The same with the
// exact solution, the legend and the cursors on: the owner keeps the exact
// curve for the run and the width, so a redraw only reads it.
// Usage: bench_redraw [rounds]
#include "bench/BenchHarness.h"
#include "model/CircuitParams.h"
#include "model/Runs.h"
#include "model/Transient.h"
#include "scope/DisplayScale.h"
#include "scope/Faces.h"
#include "scope/Renderers.h"
#include "scope/ScopePicture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

using namespace zorvek;
using namespace zorvek::bench;

namespace {

// The main window's default texts with the analysis time given.
BoxTexts boxesWithAnalysisTime(const std::string &analysisTime)
{
    BoxTexts boxes;
    boxes[Box::AnalysisTime] = analysisTime;
    return boxes;
}

void redraw(QImage &image, const SimulationState &run, const DisplayScale &scale)
{
    QPainter painter(&image);
    painter.setFont(scopeFont());
    paintGraticule(painter, kScopeClientSize, scale, 1.0L, ",");
    paintTrace(painter, kScopeClientSize, scale, run.IL6, run.LastIndex);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 500;

    SimulationState oneMillion;
    RunTransient(oneMillion, boxesWithAnalysisTime("1"));
    SimulationState fiveMillion;
    RunTransient(fiveMillion, boxesWithAnalysisTime("5"));
    std::printf("runs: lastIndex %d and %d\n", oneMillion.LastIndex, fiveMillion.LastIndex);

    // Each redraw moves the gain slider one step, as a drag would.
    QImage image(kScopeClientSize, QImage::Format_RGB32);
    int gainPosition = 1000;
    const auto slide = [&](const SimulationState &run) {
        gainPosition = gainPosition >= 1100 ? 900 : gainPosition + 1;
        redraw(image, run, makeDisplayScale(gainPosition, 50, Signal::IL6));
        doNotOptimize(image.constBits());
    };
    const std::vector<Timing> timings = runInterleaved(
        {{"redraw_1M", [&] { slide(oneMillion); }}, {"redraw_5M", [&] { slide(fiveMillion); }}}, rounds, 20);
    printMedians(timings);
    printRatio(timings, "redraw_5M", "redraw_1M");

    Runs oneMillionRuns;
    oneMillionRuns.integrate(boxesWithAnalysisTime("1"));
    Runs fiveMillionRuns;
    fiveMillionRuns.integrate(boxesWithAnalysisTime("5"));
    ScopeOptions options;
    options.exactSolution = true;
    options.legend = true;
    options.cursors = startingCursors(kScopeClientSize.width());
    const auto slideOverlaid = [&](Runs &runs) {
        gainPosition = gainPosition >= 1100 ? 900 : gainPosition + 1;
        const ScopeInputs inputs = scopeInputsOf(BoxTexts(), gainPosition, 50, Signal::IL6);
        QPainter painter(&image);
        painter.setFont(scopeFont());
        paintGraticuleLayer(painter, kScopeClientSize, inputs, options);
        if (const auto trace = traceLayer(runs, inputs, options, kScopeClientSize.width()))
            paintTraceLayer(painter, kScopeClientSize, inputs, options, *trace);
        doNotOptimize(image.constBits());
    };
    const std::vector<Timing> overlaid = runInterleaved({{"overlaid_1M", [&] { slideOverlaid(oneMillionRuns); }},
                                                         {"overlaid_5M", [&] { slideOverlaid(fiveMillionRuns); }}},
                                                        rounds, 20);
    printMedians(overlaid);
    printRatio(overlaid, "overlaid_5M", "overlaid_1M");
    return 0;
}
