/*
 * Makes runs, their measurements and the step study on worker threads from copies of the boxes,
 * stores what comes back and emits a signal for it. setBoxes() has to come before computeRun() or
 * computeLadder(), since both work from the stored boxes. A new run passes through
 * replacePresent(), which announces it and then starts its measurement. Runs are shared by pointer
 * and handed to releaseLater() when dropped. runNow() and ladderNow() work on the caller's thread
 * instead and rethrow what they meet.
 */
#include "study/Study.h"

#include "model/Analysis.h"
#include "model/Errors.h"
#include "model/Measurements.h"
#include "model/MethodRun.h"
#include "model/NumberText.h"

#include <algorithm>
#include <utility>

namespace zorvek {
namespace {

SharedRun shownRunOf(const BoxTexts &boxes, Method method)
{
    Run run = makeRun(boxes, method);
    // Has to come before the moves below, while run still holds its samples.
    RunEnvelope envelope = envelopeOf(run);
    return std::make_shared<const ShownRun>(ShownRun{std::move(run), std::move(envelope)});
}

} // namespace

QString studyFailureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BoxError &error) {
        // One arg() call with both texts fills the places in a single pass, so a %1 or %2 typed
        // into the box stays as typed.
        return (error.notANumber() ? QStringLiteral("В поле «%1» не число: «%2».")
                                   : QStringLiteral("В поле «%1» число вне диапазона: «%2»."))
            .arg(QString::fromStdString(typesetUnit(boxCaption(error.box()))),
                 QString::fromStdString(isolated(error.text())));
    } catch (...) {
        return QString::fromStdString(withClosingPeriod(failureText(std::current_exception())));
    }
}

Study::Study(QObject *parent) : QObject(parent) {}

Study::~Study()
{
    // The trackers cancel their jobs and wait for them as they go; what the
    // study kept is freed off this thread.
    releaseLater(std::move(m_present));
    releaseLater(std::move(m_held));
}

void Study::setBoxes(const BoxTexts &boxes)
{
    // Compared before m_boxes is overwritten. The region is read again even for equal boxes, but
    // equal boxes leave a finished step study current.
    const bool changed = boxes.texts != m_boxes.texts || boxes.separator != m_boxes.separator;
    m_boxes = boxes;
    readRegion();
    if (changed && m_ladderState != LadderState::NotComputed) {
        m_ladderJobs.cancel();
        m_ladderState = LadderState::Stale;
        emit ladderChanged();
    }
}

void Study::computeRun()
{
    m_runJobs.start<SharedRun>(
        [boxes = m_boxes, method = m_method](const JobControl &) {
            // A box that holds no number is named as the analysis names it.
            readAnalysisInputs(boxes);
            return shownRunOf(boxes, method);
        },
        {[this](SharedRun &&made) { replacePresent(std::move(made), nullptr); },
         [this](std::exception_ptr failure) { replacePresent(nullptr, std::move(failure)); }});
}

void Study::replacePresent(SharedRun made, std::exception_ptr failure)
{
    // The new run is in place before the old one is handed over; a null made, which a failure
    // brings, leaves no present run.
    releaseLater(std::exchange(m_present, std::move(made)));
    m_runFailure = std::move(failure);
    // These figures belong to the run just replaced, so they go before runChanged is heard; if
    // measuring the new run fails, there are none.
    m_measurements.reset();
    emit runChanged();
    measurePresent();
}

void Study::measurePresent()
{
    if (!m_present) {
        m_measureJobs.cancel();
        return;
    }
    // After the run rather than with it: measuring takes a few times as long
    // as the run, and the curve need not wait for the table.
    m_measureJobs.start<MeasurementComparison>(
        [run = m_present](const JobControl &) mutable {
            MeasurementComparison measured = measureRun(run->run);
            // The worker gives up its share as soon as it has measured; the lambda is mutable so
            // that the pointer can be moved out.
            releaseLater(std::move(run));
            return measured;
        },
        {[this](MeasurementComparison &&measured) {
             m_measurements = std::move(measured);
             emit measurementsChanged();
         },
         [](const std::exception_ptr &) {}});
}

void Study::runNow()
{
    // A run still under way would otherwise arrive later and replace the one made here.
    m_runJobs.cancel();
    releaseLater(std::exchange(m_present, nullptr));
    m_runFailure = nullptr;
    try {
        m_present = shownRunOf(m_boxes, m_method);
    } catch (...) {
        m_runFailure = std::current_exception();
        throw;
    }
}

void Study::hold()
{
    if (!canHold())
        return;
    m_held.push_back(m_present);
    emit heldChanged();
}

void Study::removeHeld(std::vector<std::size_t> positions)
{
    // Largest first, so that an erase does not shift a position still to come: of 1 and 3,
    // position 3 goes first and 1 still names the same run.
    std::sort(positions.rbegin(), positions.rend());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<SharedRun> removed;
    for (const std::size_t position : positions) {
        if (position < m_held.size()) {
            removed.push_back(std::move(m_held[position]));
            m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(position));
        }
    }
    releaseLater(std::move(removed));
    emit heldChanged();
}

void Study::setLadderSteps(std::optional<StudySteps> steps)
{
    const auto same = [](const std::optional<StudySteps> &a, const std::optional<StudySteps> &b) {
        return a.has_value() == b.has_value() && (!a || (a->from == b->from && a->to == b->to));
    };
    if (same(steps, m_ladderSteps))
        return;
    m_ladderSteps = std::move(steps);
    if (m_ladderState != LadderState::NotComputed) {
        m_ladderJobs.cancel();
        m_ladderState = LadderState::Stale;
        emit ladderChanged();
    }
}

void Study::computeLadder()
{
    m_ladderState = LadderState::Computing;
    // Both stay zero until the first report of progress, which tells a view that the total is not
    // known yet.
    m_ladderDone = 0;
    m_ladderTotal = 0;
    m_ladderFailure = nullptr;
    m_ladderJobs.start<std::optional<StepStudy>>(
        [boxes = m_boxes, steps = m_ladderSteps](const JobControl &control) {
            return studySteps(
                boxes, everyMethod(),
                [&control](std::size_t done, std::size_t total) {
                    control.progress(done, total);
                    // False asks the study to stop once the job is cancelled.
                    return !control.cancelled();
                },
                steps);
        },
        {[this](std::optional<StepStudy> &&made) {
             m_ladder = std::move(made);
             m_ladderState = LadderState::Done;
             emit ladderChanged();
         },
         [this](std::exception_ptr failure) {
             m_ladder.reset();
             m_ladderFailure = std::move(failure);
             m_ladderState = LadderState::Failed;
             emit ladderChanged();
         },
         [this](std::size_t done, std::size_t total) {
             m_ladderDone = done;
             m_ladderTotal = total;
             emit ladderProgressed();
         }});
    emit ladderChanged();
}

bool Study::ladderCurrentFor(const ParameterSource &boxes) const
{
    if (!ladderCurrent())
        return false;
    const BoxTexts now = BoxTexts::copyOf(boxes);
    return now.texts == m_boxes.texts && now.separator == m_boxes.separator;
}

void Study::cancelLadder()
{
    m_ladderJobs.cancel();
    // A study that is done, stale or failed keeps its state and result; one under way becomes
    // Cancelled and the earlier result goes with it.
    if (m_ladderState != LadderState::Computing)
        return;
    m_ladder.reset();
    m_ladderState = LadderState::Cancelled;
    emit ladderChanged();
}

void Study::ladderNow(std::span<const Method> methods)
{
    m_ladderJobs.cancel();
    m_ladder.reset();
    // Failed until the study is whole, so that a throw below leaves this state behind together
    // with the exception.
    m_ladderState = LadderState::Failed;
    try {
        m_ladder = studySteps(m_boxes, methods, {}, m_ladderSteps);
    } catch (...) {
        m_ladderFailure = std::current_exception();
        throw;
    }
    m_ladderState = LadderState::Done;
}

void Study::readRegion()
{
    m_eigenvalues.clear();
    m_regionFailure.clear();
    try {
        const AnalysisInputs inputs = readAnalysisInputs(m_boxes);
        // Stored before the analysis, so that the step is known even when no eigenvalues are
        // found; if the boxes cannot be read, the earlier step remains.
        m_boxStep = inputs.step;
        const CircuitAnalysis analysis = analyseCircuit(inputs.circuit, inputs.step);
        if (analysis.modes) {
            for (const Mode &mode : *analysis.modes)
                m_eigenvalues.emplace_back(mode.re, mode.im);
        } else {
            m_regionFailure =
                QStringLiteral("Собственные значения не определены: ") + QString::fromStdString(analysis.modes.reason);
        }
    } catch (...) {
        m_regionFailure = studyFailureText(std::current_exception());
    }
}

} // namespace zorvek
