// The study's owner without a window: the present run as makeRun makes it,
// only the latest one kept, the held runs, the step study's states, and no
// run's arrays freed on the owner's thread.

#include "model/Boxes.h"
#include "model/MethodRun.h"
#include "study/Study.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

using zorvek::Box;
using zorvek::BoxTexts;
using zorvek::Method;
using zorvek::Study;

namespace {

// Blocks of a megabyte or more, a run's arrays, freed on the thread that
// watches for them: counted by the operator delete of this program.
constexpr std::size_t kLarge = std::size_t{1} << 20;
std::atomic<std::thread::id> g_watched{};
std::atomic<int> g_largeFreedOnWatched{0};
std::atomic<int> g_largeFreedElsewhere{0};

} // namespace

void *operator new(std::size_t size)
{
    // A header of our own records the size, which a plain delete is not told.
    auto *block = static_cast<unsigned char *>(std::malloc(size + alignof(std::max_align_t)));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t *>(block) = size;
    return block + alignof(std::max_align_t);
}

void operator delete(void *pointer) noexcept
{
    if (!pointer)
        return;
    unsigned char *block = static_cast<unsigned char *>(pointer) - alignof(std::max_align_t);
    if (*reinterpret_cast<std::size_t *>(block) >= kLarge)
        ++(std::this_thread::get_id() == g_watched.load() ? g_largeFreedOnWatched : g_largeFreedElsewhere);
    std::free(block);
}

void operator delete(void *pointer, std::size_t) noexcept { operator delete(pointer); }

namespace {

// The default circuit over 0,05 ms: 50 000 samples, arrays under a
// megabyte; over 1 ms a million, arrays of 8 MB.
BoxTexts boxes(const char *analysisTime = "0,05")
{
    BoxTexts texts;
    texts[Box::AnalysisTime] = analysisTime;
    return texts;
}

bool settled(Study &study)
{
    return QTest::qWaitFor([&study] { return !study.computing(); }, 30000);
}

} // namespace

class TestStudyOwner : public QObject {
    Q_OBJECT

private slots:
    void presentRunIsTheLatestOneMade();
    void failuresAreKeptWithTheirText();
    void heldRunsUpToEight();
    void ladderStates();
    void runsArraysAreNeverFreedOnTheOwnersThread();
};

void TestStudyOwner::presentRunIsTheLatestOneMade()
{
    Study study;
    QSignalSpy arrived(&study, &Study::runChanged);
    study.setBoxes(boxes("0,02"));
    study.setMethod(Method::Trapezoid);
    study.computeRun();
    study.setBoxes(boxes());
    study.computeRun();
    QVERIFY(settled(study));
    QCoreApplication::processEvents();
    // The run replaced while it was made never arrives.
    QCOMPARE(arrived.count(), 1);
    QVERIFY(study.presentRun());
    QVERIFY(!study.runFailure());
    const zorvek::Run expected = zorvek::makeRun(boxes(), Method::Trapezoid);
    QCOMPARE(study.presentRun()->run.method, Method::Trapezoid);
    QCOMPARE(study.presentRun()->run.IL6, expected.IL6);
    QCOMPARE(study.presentRun()->run.UC2, expected.UC2);
    QCOMPARE(study.presentRun()->envelope.low[0].size(), expected.IL6.size() / zorvek::RunEnvelope::kBlock);
}

void TestStudyOwner::failuresAreKeptWithTheirText()
{
    Study study;
    BoxTexts broken = boxes();
    broken[Box::L6] = "abc";
    study.setBoxes(broken);
    study.computeRun();
    QVERIFY(settled(study));
    QVERIFY(!study.presentRun());
    QVERIFY(study.runFailure());
    QCOMPARE(zorvek::studyFailureText(study.runFailure()), QStringLiteral("В поле «L6, Гн» не число: «abc»."));
    QCOMPARE(study.regionFailure(), QStringLiteral("В поле «L6, Гн» не число: «abc»."));
    QVERIFY(study.eigenvalues().empty());

    // On the caller's thread the run throws what it meets.
    QVERIFY_THROWS_EXCEPTION(std::exception, study.runNow());
    QVERIFY(study.runFailure());

    // The region of a sound circuit: three eigenvalues, the box's step.
    study.setBoxes(boxes());
    QVERIFY(study.regionFailure().isEmpty());
    QCOMPARE(study.eigenvalues().size(), std::size_t{3});
    QCOMPARE(study.boxStep(), 1e-8);
}

void TestStudyOwner::heldRunsUpToEight()
{
    Study study;
    study.setBoxes(boxes());
    QVERIFY(!study.canHold());
    study.computeRun();
    QVERIFY(settled(study));
    QSignalSpy changed(&study, &Study::heldChanged);
    for (std::size_t i = 0; i < Study::kMaxHeld + 2; ++i)
        study.hold();
    QCOMPARE(study.heldRuns().size(), Study::kMaxHeld);
    QCOMPARE(changed.count(), static_cast<int>(Study::kMaxHeld));
    QVERIFY(!study.canHold());
    // Held, a run is shared, not copied.
    QCOMPARE(study.heldRuns()[0].get(), study.presentRun().get());

    study.setMethod(Method::RungeKutta4);
    study.computeRun();
    QVERIFY(settled(study));
    study.removeHeld({7, 0, 0, 42});
    QCOMPARE(study.heldRuns().size(), Study::kMaxHeld - 2);
    QVERIFY(study.canHold());
    study.hold();
    QCOMPARE(study.heldRuns().back()->run.method, Method::RungeKutta4);
    QCOMPARE(study.heldRuns().front()->run.method, Method::Euler);
}

void TestStudyOwner::ladderStates()
{
    using State = Study::LadderState;
    Study study;
    const BoxTexts shortRun = boxes("0,00002");
    study.setBoxes(shortRun);
    QCOMPARE(study.ladderState(), State::NotComputed);
    QSignalSpy progressed(&study, &Study::ladderProgressed);
    study.computeLadder();
    QCOMPARE(study.ladderState(), State::Computing);
    QVERIFY(settled(study));
    QCOMPARE(study.ladderState(), State::Done);
    QVERIFY(study.ladder());
    QCOMPARE(study.ladder()->methods.size(), zorvek::kMethods.size());
    QVERIFY(progressed.count() > 0);
    QCOMPARE(study.ladderRunsDone(), study.ladderRunsTotal());
    QVERIFY(study.ladderCurrentFor(shortRun));

    // Other boxes: the study is stale, kept until it is made again.
    BoxTexts other = shortRun;
    other[Box::E1] = "45";
    QVERIFY(!study.ladderCurrentFor(other));
    study.setBoxes(other);
    QCOMPARE(study.ladderState(), State::Stale);
    QVERIFY(study.ladder());
    QVERIFY(!study.ladderCurrentFor(other));

    // Cancelled: nothing kept, and what was under way is dropped.
    study.setBoxes(boxes("1"));
    study.computeLadder();
    study.cancelLadder();
    QCOMPARE(study.ladderState(), State::Cancelled);
    QVERIFY(!study.ladder());
    QVERIFY(settled(study));
    QCOMPARE(study.ladderState(), State::Cancelled);

    // Failed, with the study's own message.
    BoxTexts noInductance = shortRun;
    noInductance[Box::L7] = "0";
    study.setBoxes(noInductance);
    study.computeLadder();
    QVERIFY(settled(study));
    QCOMPARE(study.ladderState(), State::Failed);
    QVERIFY(study.ladderFailure());
    QVERIFY(!study.ladder());
}

void TestStudyOwner::runsArraysAreNeverFreedOnTheOwnersThread()
{
    g_watched = std::this_thread::get_id();
    g_largeFreedOnWatched = 0;
    g_largeFreedElsewhere = 0;
    {
        Study study;
        study.setBoxes(boxes("1"));
        study.computeRun();
        QVERIFY(settled(study));
        // Replaced by a run of another method, held, removed, replaced while made.
        study.hold();
        study.setMethod(Method::BackwardEuler);
        study.computeRun();
        QVERIFY(settled(study));
        study.hold();
        study.removeHeld({0});
        study.computeRun();
        study.setMethod(Method::RungeKutta4);
        study.computeRun();
        QVERIFY(settled(study));
        QVERIFY(study.presentRun());
    }
    // Every run made had three arrays of 8 MB: the first, the one held and
    // removed, the one replaced while made, and the last two at the end.
    QTRY_VERIFY(g_largeFreedElsewhere.load() >= 3 * 4);
    QCOMPARE(g_largeFreedOnWatched.load(), 0);
    g_watched = std::thread::id();
}

QTEST_GUILESS_MAIN(TestStudyOwner)
#include "tst_studyowner.moc"
