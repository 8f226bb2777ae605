#include "model/StepStudy.h"

#include "model/CircuitParams.h"
#include "model/Errors.h"
#include "model/ExactComparison.h"
#include "model/Extended.h"
#include "model/ExtendedLog.h"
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

using Real = Extended;
using std::fabs;
using std::isfinite;
using std::signbit;

// base 2^doublings as ldexp gives it: by powers of two that a double holds,
// each product exact wherever it lies within the range.
Real scaled(Real base, int doublings)
{
    for (; doublings > 1000; doublings -= 1000)
        base = base * Real(0x1p1000);
    for (; doublings < -1000; doublings += 1000)
        base = base * Real(0x1p-1000);
    return base * Real(std::ldexp(1.0, doublings));
}

// Samples made and measured at a time: a method's samples of one piece stay
// in the cache between the loops that make and measure them.
constexpr std::size_t kPiece = 1024;

constexpr std::int32_t kFewestSamples = 10;
// The scale is taken over at least so many samples of the exact response.
constexpr std::int32_t kScaleSamples = 1000;
// Halvings of the box's step the study looks through at most: far more than
// a run of kMaxSamples allows from any step with a sample.
constexpr int kMostHalvings = 64;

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

// The step base · 2^doublings as the step box writes it, out to its last
// digit, so that the boxes' reader takes it back exactly and a run of these
// boxes has the step h 2^doublings.
std::string stepText(Real base, int doublings, const std::string &separator)
{
    // Exact: long double holds every extended value.
    const auto number = static_cast<long double>(scaled(base, doublings));
    // Every extended value of a step that a run can take (below 2^1100 and
    // above 2^-1100) has fewer significant digits than this.
    constexpr int kDigits = 1100;
    std::array<char, kDigits + 16> digits{};
    const auto written =
        std::to_chars(digits.data(), digits.data() + digits.size(), number, std::chars_format::scientific, kDigits);
    std::string text(digits.data(), written.ptr);
    const std::size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, separator);
    return text;
}

// One run of the ladder: the boxes it reads, and what it read.
struct Rung {
    BoxTexts boxes;
    double step = 0;
    std::int32_t samples = 0;
};

// The run of the boxes at base · 2^doublings in the step box's unit, or none
// when that step lies beyond the 64-bit range.
std::optional<Rung> rungAt(const BoxTexts &boxes, const StudyInputs &inputs, Real base, int doublings)
{
    Rung rung{boxes, inputs.step, inputs.samples};
    rung.boxes[Box::Step] = stepText(base, doublings, boxes.separator);
    try {
        rung.step = readStoredValue(rung.boxes, Box::Step);
    } catch (const OverflowError &) {
        return std::nullopt;
    }
    rung.samples = sampleCount(inputs.analysisTime, rung.step);
    return rung;
}

// Where the ladder starts, in the step box's unit, and where it ends: the
// box's step and no end, or the steps given, with the box's sign.
struct LadderSpan {
    Real base{};
    std::optional<Real> top;
};

LadderSpan ladderSpan(const BoxTexts &boxes, const std::optional<StudySteps> &steps)
{
    // Exact: every number read is an extended value.
    const Real boxNumber(readNumber(boxes.boxText(Box::Step), boxes.separator));
    if (!steps)
        return {boxNumber, std::nullopt};
    Real from{}, to{};
    try {
        from = Real(readNumber(steps->from, boxes.separator));
        to = Real(readNumber(steps->to, boxes.separator));
    } catch (const Error &) {
        throw StudyStepsError();
    }
    if (!(from > Real() && from <= to && isfinite(to)))
        throw StudyStepsError();
    const Real sign(signbit(boxNumber) ? -1 : 1);
    return {sign * from, sign * to};
}

std::vector<Rung> ladderOf(const BoxTexts &boxes, const StudyInputs &inputs, const LadderSpan &span)
{
    std::vector<Rung> ladder;
    // Each step doubles, until a run has too few samples, the step passes the
    // end given or no longer fits the 64-bit range.
    for (int j = 0;; ++j) {
        if (span.top && fabs(scaled(span.base, j)) > fabs(*span.top) * (Real(1) + Real(1) / Real(1e12)))
            break;
        std::optional<Rung> rung =
            j == 0 && !span.top ? Rung{boxes, inputs.step, inputs.samples} : rungAt(boxes, inputs, span.base, j);
        if (!rung || rung->samples < kFewestSamples)
            break;
        if (rung->samples >= kMaxSamples)
            throw RangeCheckError();
        ladder.push_back(std::move(*rung));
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
          m_hC2(Extended(step) / Extended(c.C2)), m_r3(c.R3), m_r6(c.R6), m_e1(c.E1), m_i8(c.I8)
    {}

    // As detail::followLinearSteps: the count samples after x into the
    // arrays, x left at the last; OverflowError at a sample beyond the 64-bit
    // range.
    void follow(double (&x)[3], std::size_t count, double *il6, double *il7, double *uc2) const
    {
        for (std::size_t k = 0; k < count; ++k) {
            const Extended p(x[0]), q(x[1]), u(x[2]);
            il6[k] = static_cast<double>(m_hL6 * (u - p * m_r3) + p);
            il7[k] = static_cast<double>(m_hL7 * ((m_e1 - u) - q * m_r6) + q);
            uc2[k] = static_cast<double>(m_hC2 * ((q - p) - m_i8) + u);
            if (std::isinf(il6[k]) || std::isinf(il7[k]) || std::isinf(uc2[k])) [[unlikely]]
                throw OverflowError();
            x[0] = il6[k];
            x[1] = il7[k];
            x[2] = uc2[k];
        }
    }

private:
    Extended m_hL6, m_hL7, m_hC2, m_r3, m_r6, m_e1, m_i8;
};

struct Measured {
    StudyRun run;
    // The largest |x(k h)| of each variable over the run, when asked for.
    std::optional<CircuitState> magnitude;
};

// One run by the method, measured against the exact response piece by piece
// as it is made; with exactOnly, the exact response's magnitude alone.
Measured measure(Method method, const Rung &rung, const StudyInputs &inputs, const StepLimit &limit, bool wantMagnitude,
                 Scratch &scratch, bool exactOnly = false)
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
        if (!exactOnly && method == Method::Euler)
            euler.emplace(inputs.circuit, rung.step);
        else if (!exactOnly)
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
        if (run.diverged || exactOnly) {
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
    if (!run.diverged && !exactOnly)
        run.maxError = exact.largestErrors();
    return measured;
}

// A run converges for the orders when its error is at most this part of the
// variable's scale, and stands clear of the noise floor by this factor. The
// parts as quotients, each the nearest extended value on either path.
Real convergedPart() { return Real(1) / Real(100); }
constexpr double kAboveNoise = 4;
// Two local slopes have settled when they differ by no more, each at least
// the slowest.
Real settledWithin() { return Real(1) / Real(10); }
constexpr double kSlowest = 0.5;

// The rounding of N samples stored as doubles: each store rounds by 2^-53 of
// the scale at most, and near a steady state the roundings lean one way and
// add up.
Real noiseFloor(Real scale, std::int32_t samples)
{
    return Real(kAboveNoise) * (scale * Real(0x1p-53)) * Real(samples);
}

struct FoundOrder {
    std::optional<double> order;
    OrderFit fit;
};

// The order of one variable from the runs, finest first (see MethodStudy).
FoundOrder observedOrder(const std::vector<StudyRun> &runs, Real scale, Signal signal)
{
    FoundOrder found;
    if (runs.empty()) {
        found.fit.gap = OrderGap::TooFewRuns;
        return found;
    }
    if (!(scale > Real()) || !isfinite(scale)) {
        found.fit.gap = OrderGap::NoResponse;
        return found;
    }
    // Each run's error where it converges above the noise floor.
    std::vector<std::optional<Real>> usable(runs.size());
    std::optional<std::size_t> finestMeasured;
    for (std::size_t j = 0; j < runs.size(); ++j) {
        if (!runs[j].maxError)
            continue;
        finestMeasured = finestMeasured.value_or(j);
        const Real error(signalOf(*runs[j].maxError, signal));
        if (error >= noiseFloor(scale, runs[j].samples) && error <= convergedPart() * scale)
            usable[j] = error;
    }
    if (!finestMeasured) {
        found.fit.gap = OrderGap::Diverged;
        return found;
    }
    const auto slope = [&](std::size_t j) {
        return detail::naturalLog(*usable[j + 1] / *usable[j]) /
               detail::naturalLog(Real(runs[j + 1].step) / Real(runs[j].step));
    };
    // The finest three neighbouring runs that converge: coarser ones, further
    // from the asymptotic range, can agree by chance.
    std::size_t converged = 0;
    for (std::size_t j = 0; j < runs.size(); ++j) {
        converged += usable[j].has_value();
        if (j + 2 >= runs.size() || !usable[j] || !usable[j + 1] || !usable[j + 2])
            continue;
        converged = 3;
        // Where a method converges its error shrinks with the step as h^p,
        // p >= 1 for every method here; slopes near zero that agree are an
        // error that has not begun to shrink yet, over a part of the response
        // small beside its scale.
        const Real finer = slope(j), coarser = slope(j + 1);
        if (finer >= Real(kSlowest) && coarser >= Real(kSlowest) && fabs(finer - coarser) <= settledWithin()) {
            found.order = static_cast<double>(finer);
            found.fit.runs = {j, j + 1, j + 2};
            return found;
        }
        break;
    }
    const StudyRun &finest = runs[*finestMeasured];
    const bool atTheFloor = Real(signalOf(*finest.maxError, signal)) < noiseFloor(scale, finest.samples);
    found.fit.gap = converged >= 3 ? OrderGap::Unsettled : atTheFloor ? OrderGap::NoiseFloor : OrderGap::TooFewRuns;
    return found;
}

// Sets the method's orders from its runs; true when a finer run could give
// an order still wanting.
bool findOrders(MethodStudy &entry, const CircuitState &scale)
{
    bool finerWanted = false;
    for (const SignalInfo &info : kSignals) {
        FoundOrder found = observedOrder(entry.runs, Real(signalOf(scale, info.signal)), info.signal);
        signalOf(entry.order, info.signal) = found.order;
        finerWanted = finerWanted || found.fit.gap == OrderGap::TooFewRuns || found.fit.gap == OrderGap::Unsettled ||
                      found.fit.gap == OrderGap::Diverged;
        entry.fit[static_cast<std::size_t>(info.signal)] = std::move(found.fit);
    }
    return finerWanted;
}

// Calls work(job, scratch) for every job on worker threads, and progress on
// this thread after each, as done + job of total; false when progress
// cancelled. A failure of a job stops the others from starting and is thrown
// here once all have ended.
bool runJobs(std::size_t jobs, const std::function<void(std::size_t, Scratch &)> &work, const StudyProgress &progress,
             std::size_t total, std::size_t done = 0)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t finished = 0, workersEnded = 0;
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
            ++finished;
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
        changed.wait(lock, [&] { return finished > reported || workersEnded == threads; });
        if (finished == reported)
            break;
        ++reported;
        if (progress && !stop) {
            lock.unlock();
            cancelled = !progress(done + reported, total);
            lock.lock();
            stop = stop || cancelled;
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return !cancelled;
}

} // namespace

std::string_view orderGapName(OrderGap gap)
{
    switch (gap) {
    case OrderGap::None:
        break;
    case OrderGap::NoResponse:
        return "no-response";
    case OrderGap::Diverged:
        return "diverged";
    case OrderGap::NoiseFloor:
        return "noise-floor";
    case OrderGap::TooFewRuns:
        return "too-few-runs";
    case OrderGap::Unsettled:
        return "unsettled";
    }
    return "";
}

std::optional<StepStudy> studySteps(const ParameterSource &boxes, std::span<const Method> methods,
                                    const StudyProgress &progress, const std::optional<StudySteps> &steps)
{
    const detail::DefaultX87Control control;
    const BoxTexts texts = BoxTexts::copyOf(boxes);
    const StudyInputs inputs = readAsARun(texts);
    const CircuitAnalysis analysis = analyseCircuit(inputs.circuit, inputs.step);
    const LadderSpan span = ladderSpan(texts, steps);
    const std::vector<Rung> ladder = ladderOf(texts, inputs, span);

    StepStudy study;
    for (const Method method : methods) {
        MethodStudy &entry = study.methods.emplace_back();
        entry.method = method;
        if (analysis.stepLimits)
            entry.limit = (*analysis.stepLimits)[static_cast<std::size_t>(method)];
        entry.runs.resize(ladder.size());
    }
    // The scale comes with the first method's run at the box's step; or,
    // with steps given or too few samples there, from the exact response
    // alone at the box's step, halved until it has kScaleSamples.
    const Real boxNumber(readNumber(texts.boxText(Box::Step), texts.separator));
    Rung scaleRung{texts, inputs.step, inputs.samples};
    for (int j = -1; scaleRung.samples < kScaleSamples && j > -kMostHalvings; --j)
        if (std::optional<Rung> finer = rungAt(texts, inputs, boxNumber, j))
            scaleRung = std::move(*finer);
    const bool boxStepInLadder = !span.top && !ladder.empty() && scaleRung.samples == inputs.samples;
    const std::size_t ladderJobs = methods.size() * ladder.size();
    const std::size_t scaleJobs = boxStepInLadder ? 0 : 1;
    std::optional<CircuitState> scale;
    bool completed = runJobs(
        ladderJobs + scaleJobs,
        [&](std::size_t job, Scratch &scratch) {
            if (job == ladderJobs) {
                scale = measure(Method::Euler, scaleRung, inputs, {}, true, scratch, true).magnitude;
                return;
            }
            const std::size_t rung = job / methods.size(), which = job % methods.size();
            MethodStudy &entry = study.methods[which];
            const bool atTheBoxStep = boxStepInLadder && rung == 0 && which == 0;
            Measured measured = measure(entry.method, ladder[rung], inputs, entry.limit, atTheBoxStep, scratch);
            entry.runs[rung] = measured.run;
            if (atTheBoxStep)
                scale = measured.magnitude;
        },
        progress, ladderJobs + scaleJobs);
    if (!completed)
        return std::nullopt;
    study.scale = scale;
    if (!scale)
        return study;
    // Without steps given, each method's runs go on at half the finest step
    // while its orders want a finer run and its samples stay in the budget,
    // a round of such runs at a time.
    std::size_t done = ladderJobs + scaleJobs;
    std::vector<int> finer(methods.size(), -1);
    std::vector<std::int64_t> samples(methods.size(), 0);
    for (std::size_t m = 0; m < methods.size(); ++m)
        for (const StudyRun &run : study.methods[m].runs)
            samples[m] += run.samples;
    while (!span.top) {
        std::vector<std::size_t> wanting;
        std::vector<Rung> rungs;
        for (std::size_t m = 0; m < methods.size(); ++m) {
            if (!findOrders(study.methods[m], *scale))
                continue;
            // Steps whose runs have too few samples are passed over.
            std::optional<Rung> rung = rungAt(texts, inputs, span.base, finer[m]);
            while (rung && rung->samples < kFewestSamples && finer[m] > -kMostHalvings)
                rung = rungAt(texts, inputs, span.base, --finer[m]);
            if (!rung || rung->samples < kFewestSamples || rung->samples >= kMaxSamples ||
                samples[m] + rung->samples > kStudySampleBudget)
                continue;
            wanting.push_back(m);
            rungs.push_back(std::move(*rung));
        }
        if (wanting.empty())
            break;
        std::vector<StudyRun> made(wanting.size());
        const std::size_t total = done + wanting.size();
        completed = runJobs(
            wanting.size(),
            [&](std::size_t k, Scratch &scratch) {
                const MethodStudy &entry = study.methods[wanting[k]];
                made[k] = measure(entry.method, rungs[k], inputs, entry.limit, false, scratch).run;
            },
            progress, total, done);
        if (!completed)
            return std::nullopt;
        for (std::size_t k = 0; k < wanting.size(); ++k) {
            MethodStudy &entry = study.methods[wanting[k]];
            entry.runs.insert(entry.runs.begin(), made[k]);
            samples[wanting[k]] += made[k].samples;
            --finer[wanting[k]];
        }
        done = total;
    }
    for (MethodStudy &entry : study.methods)
        findOrders(entry, *scale);
    return study;
}

} // namespace zorvek
