// The jobs helper without a window: results on the owner's thread, only the
// latest job's, nothing after a cancel, failures delivered, values freed off
// the caller's thread.

#include "jobs/Jobs.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using zorvek::JobControl;
using zorvek::JobTracker;

namespace {

// Until the job asks whether it was cancelled and is told so, or a second
// passes: a job that stays under way while the test starts another.
bool waitForCancel(const JobControl &control)
{
    // Each pass sleeps at least a millisecond, so 1000 passes bound the wait at about a second or
    // somewhat more. The return asks again, because a cancel that arrives during the last sleep
    // ends the loop by its count and would otherwise be missed.
    for (int i = 0; i < 1000 && !control.cancelled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return control.cancelled();
}

// Records the thread that destroys it.
struct Witness {
    // The test keeps a reference to the same atomic, so the record can still be read once the
    // Witness is gone. It is atomic because another thread may write it while the test polls.
    explicit Witness(std::shared_ptr<std::atomic<QThread *>> at) : destroyedOn(std::move(at)) {}
    // Moving leaves the source's pointer null, so a moved-from temporary that dies on the caller's
    // thread records nothing; the final holder alone writes its thread.
    Witness(Witness &&other) noexcept = default;
    Witness &operator=(Witness &&) = delete;
    ~Witness()
    {
        if (destroyedOn)
            *destroyedOn = QThread::currentThread();
    }
    std::shared_ptr<std::atomic<QThread *>> destroyedOn;
};

} // namespace

// Each test makes its own JobTracker, so ids begin at 1 in each, and the tracker's destructor
// leaves no job running into the next test.
class TestJobs : public QObject {
    Q_OBJECT

private slots:
    void resultArrivesOnTheOwnersThread();
    void aNewerJobDropsTheOneItReplaces();
    void cancelledJobsDeliverNothing();
    void failuresAndProgressArrive();
    void theTrackersEndWaitsAndDeliversNothing();
    void droppedValuesAreFreedOffTheCallersThread();
};

void TestJobs::resultArrivesOnTheOwnersThread()
{
    JobTracker jobs;
    std::thread::id workedOn;
    QThread *deliveredOn = nullptr;
    int result = 0;
    const int id = jobs.start<int>(
        [&workedOn](const JobControl &) {
            workedOn = std::this_thread::get_id();
            return 42;
        },
        {[&](int &&made) {
             deliveredOn = QThread::currentThread();
             result = made;
         },
         [](const std::exception_ptr &) { QFAIL("no failure expected"); }});
    QCOMPARE(id, 1);
    QCOMPARE(jobs.currentId(), 1);
    // Still busy even if the worker has already returned 42: no event loop has run since start(),
    // and the result is delivered through it.
    QVERIFY(jobs.busy());
    // The retry runs the event loop, which lets the handler be called. The plain locals are read
    // after this, once the worker is done with them.
    QTRY_VERIFY(!jobs.busy());
    QCOMPARE(result, 42);
    QCOMPARE(deliveredOn, QThread::currentThread());
    QVERIFY(workedOn != std::this_thread::get_id());
}

void TestJobs::aNewerJobDropsTheOneItReplaces()
{
    JobTracker jobs;
    std::vector<int> delivered;
    // Written on the worker's thread and read both by the second job and by the test, hence
    // atomic.
    std::atomic<bool> firstSawCancel = false;
    std::atomic<bool> secondStarted = false;
    const auto handlers = JobTracker::Handlers<int>{[&delivered](int &&made) { delivered.push_back(made); },
                                                    [](const std::exception_ptr &) { QFAIL("no failure expected"); }};
    jobs.start<int>(
        [&firstSawCancel](const JobControl &control) {
            firstSawCancel = waitForCancel(control);
            return 1;
        },
        handlers);
    // Queued behind the first, which is told it is cancelled; the second
    // starts only once the first has ended.
    jobs.start<int>(
        [&](const JobControl &) {
            secondStarted = true;
            // The sign tells the order: -2 would mean the second job ran before the first had seen
            // its cancel.
            return firstSawCancel ? 2 : -2;
        },
        handlers);
    // The id counts started jobs, so the third gets 3 although the second is dropped without
    // running.
    const int third = jobs.start<int>([](const JobControl &) { return 3; }, handlers);
    QCOMPARE(third, 3);
    QTRY_VERIFY(!jobs.busy());
    QVERIFY(firstSawCancel);
    // The second was replaced while it waited, and never ran.
    QVERIFY(!secondStarted);
    QCOMPARE(delivered, std::vector<int>{3});
}

void TestJobs::cancelledJobsDeliverNothing()
{
    JobTracker jobs;
    bool delivered = false;
    // Both handlers set the same flag, so a cancel reported as a failure is caught as well as a
    // delivered result.
    jobs.start<int>(
        [](const JobControl &control) { return waitForCancel(control) ? 1 : 0; },
        {[&delivered](int &&) { delivered = true; }, [&delivered](const std::exception_ptr &) { delivered = true; }});
    jobs.cancel();
    QTRY_VERIFY(!jobs.busy());
    // Gives a delivery that is still queued its chance to run before the flag is checked.
    QCoreApplication::processEvents();
    QVERIFY(!delivered);

    // Nor does a job whose cancel comes after it ended, before its result is delivered.
    jobs.start<int>(
        [](const JobControl &) { return 1; },
        {[&delivered](int &&) { delivered = true; }, [&delivered](const std::exception_ptr &) { delivered = true; }});
    // Sleeping without the event loop lets the job end while its result stays undelivered, so the
    // cancel falls between the two.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    jobs.cancel();
    QTRY_VERIFY(!jobs.busy());
    QVERIFY(!delivered);
}

void TestJobs::failuresAndProgressArrive()
{
    JobTracker jobs;
    QString failure;
    QThread *failedOn = nullptr;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    jobs.start<int>(
        [](const JobControl &control) -> int {
            control.progress(1, 3);
            control.progress(2, 3);
            throw std::runtime_error("the third step failed");
        },
        {[](int &&) { QFAIL("no result expected"); },
         [&](const std::exception_ptr &thrown) {
             failedOn = QThread::currentThread();
             try {
                 // Rethrowing is how the text is read back from an exception_ptr; it also shows
                 // that the type survived the change of thread.
                 std::rethrow_exception(thrown);
             } catch (const std::runtime_error &error) {
                 failure = QString::fromUtf8(error.what());
             }
         },
         [&progress](std::size_t done, std::size_t total) { progress.emplace_back(done, total); }});
    QTRY_VERIFY(!jobs.busy());
    QCoreApplication::processEvents();
    QCOMPARE(failure, QStringLiteral("the third step failed"));
    QCOMPARE(failedOn, QThread::currentThread());
    QCOMPARE(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}}));

    // wait() delivers at once, without the event loop.
    int result = 0;
    jobs.start<int>([](const JobControl &) { return 7; },
                    {[&result](int &&made) { result = made; }, [](const std::exception_ptr &) {}});
    // The same tracker takes a new job after a failure, and result is 7 as soon as wait() returns.
    jobs.wait();
    QVERIFY(!jobs.busy());
    QCOMPARE(result, 7);
}

void TestJobs::theTrackersEndWaitsAndDeliversNothing()
{
    std::atomic<bool> ended = false;
    bool delivered = false;
    {
        JobTracker jobs;
        jobs.start<int>(
            [&ended](const JobControl &control) {
                waitForCancel(control);
                ended = true;
                return 1;
            },
            {[&delivered](int &&) { delivered = true; },
             [&delivered](const std::exception_ptr &) { delivered = true; }});
    }
    // Checked once, without a retry: the tracker's destructor at the brace above must not return
    // before the job has ended.
    QVERIFY(ended);
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
}

void TestJobs::droppedValuesAreFreedOffTheCallersThread()
{
    // Given away by releaseLater.
    auto destroyedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
    zorvek::releaseLater(Witness(destroyedOn));
    QTRY_VERIFY(destroyedOn->load() != nullptr);
    QVERIFY(destroyedOn->load() != QThread::currentThread());

    // A result dropped because a newer job replaced it.
    auto droppedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
    {
        JobTracker jobs;
        const auto handlers = JobTracker::Handlers<std::shared_ptr<Witness>>{[](std::shared_ptr<Witness> &&) {},
                                                                             [](const std::exception_ptr &) {}};
        jobs.start<std::shared_ptr<Witness>>(
            [droppedOn](const JobControl &control) {
                waitForCancel(control);
                return std::make_shared<Witness>(droppedOn);
            },
            handlers);
        // Starting this job cancels the first, whose Witness is then dropped. This one returns a
        // null pointer, so no second Witness can write to droppedOn.
        jobs.start<std::shared_ptr<Witness>>([](const JobControl &) { return std::shared_ptr<Witness>(); }, handlers);
        QTRY_VERIFY(!jobs.busy());
    }
    // The release may come after the tracker is gone, hence the retry outside its scope.
    QTRY_VERIFY(droppedOn->load() != nullptr);
    QVERIFY(droppedOn->load() != QThread::currentThread());
}

QTEST_GUILESS_MAIN(TestJobs)
#include "tst_jobs.moc"
