#pragma once

#include "jobs/Jobs.h"
#include "model/Boxes.h"
#include "model/Measurements.h"
#include "model/Methods.h"
#include "model/StepStudy.h"
#include "study/RunEnvelope.h"

#include <QObject>
#include <QString>

#include <complex>
#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <vector>

// The study of the circuit in the boxes, without windows: the present run by
// the method chosen, the runs held beside it, the step study of every method
// and what the region view needs, made on worker threads and delivered on
// the owner's thread. The windows and the command line hold one or make one;
// nothing else keeps a study's run.
namespace zorvek {

class Study : public QObject {
    Q_OBJECT

public:
    // At most so many runs held.
    static constexpr std::size_t kMaxHeld = 8;

    // Where the step study stands.
    enum class LadderState {
        NotComputed,
        Computing, // ladderProgress() tells how far
        Done,      // ladder() holds it
        Cancelled,
        Failed, // ladderFailure() says why
        Stale,  // done, for boxes that have changed since
    };

    explicit Study(QObject *parent = nullptr);
    ~Study() override;

    // The boxes studied from now on, copied: the region is read at once; a
    // step study of other boxes is stale.
    void setBoxes(const BoxTexts &boxes);
    const BoxTexts &boxes() const { return m_boxes; }
    const std::string &decimalSeparator() const { return m_boxes.separator; }

    // The present run's method.
    void setMethod(Method method) { m_method = method; }
    Method method() const { return m_method; }

    // Makes the run of the boxes by the method on a worker thread, which
    // becomes the present run when it arrives; a run under way is dropped.
    void computeRun();
    // The present run: none before the first arrives, or when the last
    // failed (runFailure()).
    const SharedRun &presentRun() const { return m_present; }
    std::exception_ptr runFailure() const { return m_runFailure; }
    bool runComputing() const { return m_runJobs.busy(); }
    // The present run's step-response measurements beside the exact
    // response's, made on a worker once the run has arrived; none before.
    const std::optional<MeasurementComparison> &measurements() const { return m_measurements; }

    // The present run joins the held ones, up to kMaxHeld.
    bool canHold() const { return m_present && m_held.size() < kMaxHeld; }
    void hold();
    // The held runs at these positions go.
    void removeHeld(std::vector<std::size_t> positions);
    const std::vector<SharedRun> &heldRuns() const { return m_held; }

    // The steps the step study runs, as the step box writes them; none: from
    // the box's step, halved where the orders want it. A change makes the
    // study stale.
    void setLadderSteps(std::optional<StudySteps> steps);
    const std::optional<StudySteps> &ladderSteps() const { return m_ladderSteps; }

    // The step study of every method, on worker threads; a study under way
    // is cancelled and made again.
    void computeLadder();
    void cancelLadder();
    LadderState ladderState() const { return m_ladderState; }
    // The runs done and all the study's runs, once the first is done.
    std::size_t ladderRunsDone() const { return m_ladderDone; }
    std::size_t ladderRunsTotal() const { return m_ladderTotal; }
    // The last study completed; none once cancelled or failed.
    const std::optional<StepStudy> &ladder() const { return m_ladder; }
    std::exception_ptr ladderFailure() const { return m_ladderFailure; }
    // The study is done and of the boxes as they are here.
    bool ladderCurrent() const { return m_ladderState == LadderState::Done; }
    // The same, and these are the boxes it studies.
    bool ladderCurrentFor(const ParameterSource &boxes) const;

    // What the region view shows of the boxes: the eigenvalues of A, 1/s, or
    // why there are none; the step box's h, s.
    const std::vector<std::complex<double>> &eigenvalues() const { return m_eigenvalues; }
    const QString &regionFailure() const { return m_regionFailure; }
    double boxStep() const { return m_boxStep; }

    // On the caller's thread, for the command line: the present run, or the
    // step study of these methods; each throws what it meets.
    void runNow();
    void ladderNow(std::span<const Method> methods);

    // A run or the study is being made.
    bool computing() const { return m_runJobs.busy() || m_measureJobs.busy() || m_ladderJobs.busy(); }

signals:
    // The present run arrived or failed.
    void runChanged();
    void measurementsChanged();
    void heldChanged();
    // The study's state or result changed.
    void ladderChanged();
    void ladderProgressed();

private:
    void readRegion();
    void replacePresent(SharedRun made, std::exception_ptr failure);
    void measurePresent();

    BoxTexts m_boxes;
    Method m_method = Method::Euler;

    JobTracker m_runJobs;
    SharedRun m_present;
    std::exception_ptr m_runFailure;
    JobTracker m_measureJobs;
    std::optional<MeasurementComparison> m_measurements;
    std::vector<SharedRun> m_held;

    JobTracker m_ladderJobs;
    std::optional<StudySteps> m_ladderSteps;
    LadderState m_ladderState = LadderState::NotComputed;
    std::optional<StepStudy> m_ladder;
    std::exception_ptr m_ladderFailure;
    std::size_t m_ladderDone = 0;
    std::size_t m_ladderTotal = 0;

    std::vector<std::complex<double>> m_eigenvalues;
    QString m_regionFailure;
    double m_boxStep = 0;
};

// What a view says instead of a result: a box that holds no number as the
// analysis window says it, any other failure as the error box would.
QString studyFailureText(const std::exception_ptr &failure);

} // namespace zorvek
