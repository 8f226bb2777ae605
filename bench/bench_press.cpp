// The run key pressed with the oscilloscope shown, from the click to the
// trace's last paint, against RunTransient of the same boxes alone; for the
// default run and for one of 10,000 samples. Usage: bench_press [rounds]
#include "bench/BenchHarness.h"
#include "mainwindow/Startup.h"
#include "mainwindow/Unit1.h"
#include "model/Runs.h"
#include "model/Transient.h"
#include "oscilloscope/Unit3.h"
#include "study/Study.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

using namespace zorvek;
using namespace zorvek::bench;

int main(int argc, char **argv)
{
    // Offscreen unless told otherwise, as under xvfb-run with QT_QPA_PLATFORM=xcb.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 2;
    }
    Runs runs;
    Study study;
    createWindows(runs, study, QStringLiteral(","));
    Form1->show();
    Form3->showOscilloscope();
    QCoreApplication::processEvents();

    for (const auto &[name, analysisTime] : {std::pair{"default run", "1"}, std::pair{"10,000 samples", "0,01"}}) {
        Form1->Edit2->setText(QString::fromLatin1(analysisTime));
        QCoreApplication::processEvents();
        BoxTexts boxes;
        boxes[Box::AnalysisTime] = analysisTime;
        SimulationState alone;
        const std::vector<Candidate> candidates{
            {"press",
             [] {
                 Form1->BitBtn3->click();
                 // The oscilloscope's repaint and whatever else the press posted.
                 QCoreApplication::processEvents();
             }},
            {"RunTransient",
             [&] {
                 RunTransient(alone, boxes);
                 doNotOptimize(alone.UC2.back());
             }},
        };
        const std::vector<Timing> timings = runInterleaved(candidates, rounds);
        std::printf("%s (%d samples):\n", name, alone.LastIndex + 1);
        printMedians(timings);
        std::printf("%s: ", name);
        printRatio(timings, "press", "RunTransient");
    }
    destroyWindows();
    runs.release();
    return 0;
}
