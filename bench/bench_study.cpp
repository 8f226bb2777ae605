// The study window at the end of a 20,000,000-sample run: the longest time
// its thread does not answer, from the run's start until the run is shown
// and the one it replaced is gone, against a frame of 16 ms.

#include "model/Runs.h"
#include "study/Study.h"
#include "studywindow/StudyWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace zorvek;

namespace {

// Runs the event loop until the condition holds, or for ms at most.
template <typename Condition>
void runEventsUntil(Condition condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 2;
    }
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    Study study;
    Runs runs;
    StudyWindow window(&owner, nullptr, study, runs);

    // A circuit whose modes decay backward in time, over 20 ms at 1 × 10⁻⁸ s.
    BoxTexts boxes;
    boxes[Box::Step] = "-1";
    boxes[Box::AnalysisTime] = "-20";
    for (const Box box : {Box::L6, Box::L7, Box::C2})
        boxes[box] = "-" + boxes[box];
    constexpr double kFrameMs = 16;
    double longestMs = 0;
    for (int round = 0; round < rounds + 1; ++round) {
        // Every other round a method that changes the run, so that each
        // delivery replaces a run of 20,000,000 samples.
        boxes[Box::E1] = round % 2 ? "30" : "31";
        QElapsedTimer beat;
        double longest = 0;
        QTimer ticks;
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longest = std::max(longest, static_cast<double>(beat.nsecsElapsed()) / 1e6);
            beat.restart();
        });
        window.showFor(boxes);
        beat.start();
        ticks.start();
        runEventsUntil([&study] { return !study.computing(); }, 120000);
        // The old run's release, and the repaint that follows.
        runEventsUntil([] { return false; }, 200);
        ticks.stop();
        if (!study.presentRun() || study.presentRun()->run.sampleCount() != 20000000) {
            std::fprintf(stderr, "the run did not arrive with 20,000,000 samples\n");
            return 1;
        }
        if (round > 0) // the first has no run to replace
            longestMs = std::max(longestMs, longest);
    }
    std::printf("longest stall of the window's thread over %d runs of 20,000,000 samples: %.1f ms\n", rounds,
                longestMs);
    std::printf("ratio stall/frame: %.2f\n", longestMs / kFrameMs);
    return 0;
}
