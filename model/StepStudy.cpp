#include "model/StepStudy.h"

#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/ExactComparison.h"
#include "model/Extended.h"
#include "model/LinearSteps.h"
#include "model/NumberText.h"
#include "model/Run.h"
#include "model/Transient.h"
#include "model/X87Control.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace zorvek {
namespace {

using Real = long double;

// Samples made and measured at a time: a method's samples of one piece stay
// in the cache between the loops that make and measure them.
constexpr std::size_t kPiece = 1024;

constexpr std::int32_t kFewestSamples = 10;

// What the run at the box's step reads, read as it reads it.
struct StudyInputs {
    double step = 0;         // s
    double analysisTime = 0; // s
    std::int32_t samples = 0;
    CircuitParams circuit;
};

// The checks of detail::integrateBoxes and detail::resizeSamples in their
// order, without the arrays; the run divides by L6, L7 and C2 at its first
// step.
StudyInputs readAsARun(const ParameterSource &boxes)
{
    StudyInputs inputs;
    inputs.step = readStoredValue(boxes, Box::Step);
    inputs.analysisTime = readStoredValue(boxes, Box::AnalysisTime);
    inputs.samples = sampleCount(inputs.analysisTime, inputs.step);
    if (inputs.samples == 0)
        throw NoSamplesError();
    if (inputs.samples < 0 || inputs.samples >= kMaxSamples)
        throw RangeCheckError();
    inputs.circuit = readCircuitParams(boxes);
    const CircuitParams &c = inputs.circuit;
    if (inputs.samples >= 2 && (c.L6 == 0 || c.L7 == 0 || c.C2 == 0))
        throw DivisionByZeroError();
    return inputs;
}

// The step box's number times 2^doublings, written out to its last digit, so
// that the boxes' reader takes it back exactly and a run of these boxes has
// the step h 2^doublings.
std::string doubledStepText(const BoxTexts &boxes, int doublings)
{
    const Real number = std::ldexp(readNumber(boxes.boxText(Box::Step), boxes.separator), doublings);
    // Every extended value of a step that a run can take (below 2^1100 and
    // above 2^-1100) has fewer significant digits than this.
    constexpr int kDigits = 1100;
    std::array<char, kDigits + 16> digits{};
    const auto written =
        std::to_chars(digits.data(), digits.data() + digits.size(), number, std::chars_format::scientific, kDigits);
    std::string text(digits.data(), written.ptr);
    const std::size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, boxes.separator);
    return text;
}

// One run of the ladder: the boxes it reads, and what it read.
struct Rung {
    BoxTexts boxes;
    double step = 0;
    std::int32_t samples = 0;
};

std::vector<Rung> ladderOf(const BoxTexts &boxes, const StudyInputs &inputs)
{
    std::vector<Rung> ladder;
    // Each step doubles, until a run has too few samples or the step no
    // longer fits the 64-bit range.
    for (int j = 0;; ++j) {
        Rung rung{boxes, inputs.step, inputs.samples};
        if (j > 0) {
            rung.boxes[Box::Step] = doubledStepText(boxes, j);
            try {
                rung.step = readStoredValue(rung.boxes, Box::Step);
            } catch (const OverflowError &) {
                break; // a step beyond the 64-bit range
            }
            rung.samples = sampleCount(inputs.analysisTime, rung.step);
        }
        if (rung.samples < kFewestSamples)
            break;
        ladder.push_back(std::move(rung));
    }
    return ladder;
}

// What a worker keeps from run to run: one piece of a run's samples.
struct Scratch {
    std::vector<double> samples = std::vector<double>(3 * kPiece);
};

// Explicit Euler piece by piece, each step's three lines as RunTransient
// evaluates them, in the build's extended precision and from the samples as
// stored, so that the samples are its run's to the bit without its arrays.
class EulerSteps {
public:
    EulerSteps(const CircuitParams &c, double step)
        : m_hL6(Extended(step) / Extended(c.L6)), m_hL7(Extended(step) / Extended(c.L7)),
          m_hC2(Extended(step) / Extended(c.C2)), m_R3(c.R3), m_R6(c.R6), m_E1(c.E1), m_I8(c.I8)
    {}

    // As detail::followLinearSteps: the count samples after x into the
    // arrays, x left at the last; OverflowError at a sample beyond the 64-bit
    // range.
    void follow(double (&x)[3], std::size_t count, double *il6, double *il7, double *uc2) const
    {
        for (std::size_t k = 0; k < count; ++k) {
            const Extended p(x[0]), q(x[1]), u(x[2]);
            il6[k] = static_cast<double>(m_hL6 * (u - p * m_R3) + p);
            il7[k] = static_cast<double>(m_hL7 * ((m_E1 - u) - q * m_R6) + q);
            uc2[k] = static_cast<double>(m_hC2 * ((q - p) - m_I8) + u);
            if (std::isinf(il6[k]) || std::isinf(il7[k]) || std::isinf(uc2[k])) [[unlikely]]
                throw OverflowError();
            x[0] = il6[k];
            x[1] = il7[k];
            x[2] = uc2[k];
        }
    }

private:
    Extended m_hL6, m_hL7, m_hC2, m_R3, m_R6, m_E1, m_I8;
};

struct Measured {
    StudyRun run;
    // The largest |x(k h)| of each variable over the run, when asked for.
    std::optional<CircuitState> magnitude;
};

// One run by the method, measured against the exact response piece by piece
// as it is made.
Measured measure(Method method, const Rung &rung, const StudyInputs &inputs, const StepLimit &limit, bool wantMagnitude,
                 Scratch &scratch)
{
    Measured measured;
    StudyRun &run = measured.run;
    run.step = rung.step;
    run.samples = rung.samples;
    run.stable = limit.admits(rung.step);

    // Every sample under the control word that a run computes under.
    const detail::DefaultX87Control control;
    std::optional<detail::LinearStep> linear;
    std::optional<EulerSteps> euler;
    try {
        if (method == Method::Euler)
            euler.emplace(inputs.circuit, rung.step);
        else
            linear = detail::linearStep(method, inputs.circuit, rung.step);
    } catch (const OverflowError &) {
        run.diverged = true;
    } catch (const DivisionByZeroError &) {
        run.diverged = true;
    }
    if (run.diverged && !wantMagnitude)
        return measured;
    Outcome<StreamedComparison> comparison = StreamedComparison::of(inputs.circuit, rung.step, wantMagnitude);
    if (!comparison)
        return measured;
    StreamedComparison &exact = *comparison.value;

    double *const made[3] = {scratch.samples.data(), scratch.samples.data() + kPiece,
                             scratch.samples.data() + 2 * kPiece};
    double x[3] = {0, 0, 0};
    const auto count = static_cast<std::size_t>(rung.samples);
    for (std::size_t first = 0; first < count; first += kPiece) {
        const std::size_t piece = std::min(kPiece, count - first);
        const double *samples[3] = {made[0], made[1], made[2]};
        if (run.diverged) {
            samples[0] = samples[1] = samples[2] = nullptr; // the magnitude alone
        } else {
            // Sample 0 is the zero state the run starts from.
            const std::size_t from = first == 0 ? 1 : 0;
            made[0][0] = made[1][0] = made[2][0] = 0;
            try {
                if (euler)
                    euler->follow(x, piece - from, made[0] + from, made[1] + from, made[2] + from);
                else
                    detail::followLinearSteps(*linear, x, piece - from, made[0] + from, made[1] + from, made[2] + from);
            } catch (const OverflowError &) {
                run.diverged = true;
                if (!wantMagnitude)
                    return measured;
                samples[0] = samples[1] = samples[2] = nullptr;
            }
        }
        if (!exact.measure(piece, samples[0], samples[1], samples[2]))
            return measured; // nothing to measure against, nor a magnitude
    }
    if (wantMagnitude)
        measured.magnitude = exact.largestMagnitudes();
    if (!run.diverged)
        run.maxError = exact.largestErrors();
    return measured;
}

std::optional<double> observedOrder(const std::vector<StudyRun> &runs, const CircuitState &magnitude, Signal signal)
{
    std::vector<std::array<Real, 2>> points; // ln h, ln error
    for (const StudyRun &run : runs) {
        if (!run.stable || !run.maxError)
            continue;
        const Real error = signalOf(*run.maxError, signal);
        const Real largest = signalOf(magnitude, signal);
        if (error > 0 && error >= 1e-10L * largest && error <= 1e-1L * largest)
            points.push_back({std::log(static_cast<Real>(run.step)), std::log(error)});
    }
    if (points.size() < 2)
        return std::nullopt;
    Real meanX = 0, meanY = 0;
    for (const auto &[x, y] : points) {
        meanX += x;
        meanY += y;
    }
    meanX /= static_cast<Real>(points.size());
    meanY /= static_cast<Real>(points.size());
    Real covariance = 0, variance = 0;
    for (const auto &[x, y] : points) {
        covariance += (x - meanX) * (y - meanY);
        variance += (x - meanX) * (x - meanX);
    }
    return static_cast<double>(covariance / variance);
}

// Calls work(job, scratch) for every job on worker threads, and progress on
// this thread after each; false when progress cancelled. A failure of a job
// stops the others from starting and is thrown here once all have ended.
bool runJobs(std::size_t jobs, const std::function<void(std::size_t, Scratch &)> &work, const StudyProgress &progress)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t done = 0, workersEnded = 0;
    std::exception_ptr failure;
    std::atomic<std::size_t> nextJob{0};
    std::atomic<bool> stop{false};

    const std::size_t threads = std::min<std::size_t>(jobs, std::max(1U, std::thread::hardware_concurrency()));
    const auto worker = [&] {
        Scratch scratch;
        while (!stop) {
            const std::size_t job = nextJob++;
            if (job >= jobs)
                break;
            try {
                work(job, scratch);
            } catch (...) {
                const std::lock_guard lock(mutex);
                failure = failure ? failure : std::current_exception();
                stop = true;
            }
            const std::lock_guard lock(mutex);
            ++done;
            changed.notify_one();
        }
        const std::lock_guard lock(mutex);
        ++workersEnded;
        changed.notify_one();
    };
    // Declared after what the workers use, so that leaving this function in
    // any way stops them and waits for them before it goes.
    std::vector<std::future<void>> workers;
    struct StopOnLeaving {
        std::atomic<bool> &stop;
        ~StopOnLeaving() { stop = true; }
    } stopOnLeaving{stop};
    for (std::size_t i = 0; i < threads; ++i)
        workers.push_back(std::async(std::launch::async, worker));

    bool cancelled = false;
    std::unique_lock lock(mutex);
    for (std::size_t reported = 0;;) {
        changed.wait(lock, [&] { return done > reported || workersEnded == threads; });
        if (done == reported)
            break;
        ++reported;
        if (progress && !stop) {
            lock.unlock();
            cancelled = !progress(reported, jobs);
            lock.lock();
            stop = stop || cancelled;
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return !cancelled;
}

} // namespace

std::optional<StepStudy> studySteps(const ParameterSource &boxes, std::span<const Method> methods,
                                    const StudyProgress &progress)
{
    const BoxTexts texts = BoxTexts::copyOf(boxes);
    const StudyInputs inputs = readAsARun(texts);
    const CircuitAnalysis analysis = analyseCircuit(inputs.circuit, inputs.step);
    const std::vector<Rung> ladder = ladderOf(texts, inputs);

    StepStudy study;
    for (const Method method : methods) {
        MethodStudy &entry = study.methods.emplace_back();
        entry.method = method;
        if (analysis.stepLimits)
            entry.limit = (*analysis.stepLimits)[static_cast<std::size_t>(method)];
        entry.runs.resize(ladder.size());
    }
    // The longest runs first, so that no worker is left with one at the end.
    const std::size_t jobs = methods.size() * ladder.size();
    std::optional<CircuitState> magnitude;
    const bool completed = runJobs(
        jobs,
        [&](std::size_t job, Scratch &scratch) {
            const std::size_t rung = job / methods.size(), which = job % methods.size();
            MethodStudy &entry = study.methods[which];
            const bool atTheBoxStep = rung == 0 && which == 0;
            Measured measured = measure(entry.method, ladder[rung], inputs, entry.limit, atTheBoxStep, scratch);
            entry.runs[rung] = measured.run;
            if (atTheBoxStep)
                magnitude = measured.magnitude;
        },
        progress);
    if (!completed)
        return std::nullopt;

    if (magnitude) {
        for (MethodStudy &entry : study.methods) {
            for (const SignalInfo &info : kSignals)
                signalOf(entry.order, info.signal) = observedOrder(entry.runs, *magnitude, info.signal);
        }
    }
    return study;
}

} // namespace zorvek
