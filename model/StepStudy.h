#pragma once

#include "model/Analysis.h"
#include "model/Boxes.h"
#include "model/Errors.h"
#include "model/Methods.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How each method's error shrinks with its step, and where the method stops
// being stable: the runs of the boxes at their step doubled again and again,
// each measured against the circuit's exact response.
namespace zorvek {

// One number per state variable, where there is one.
struct SignalOrders {
    std::optional<double> IL6;
    std::optional<double> IL7;
    std::optional<double> UC2;
};

// One run of a method's ladder.
struct StudyRun {
    double step = 0;          // h_j, s: the ladder's first step times 2^j
    std::int32_t samples = 0; // N_j = round(10 T / h_j)
    bool stable = false;      // h_j is below the method's limit, or it is unbounded
    // The run stopped on an arithmetic fault: it left the 64-bit range, or
    // its step made the matrix that an implicit method inverts singular.
    bool diverged = false;
    // The largest |x_k - x(k h_j)| over k < N_j of each variable, A and V;
    // none when the run diverged or the exact response leaves the 64-bit
    // range during it.
    std::optional<CircuitState> maxError;
};

// Why a variable has no observed order.
enum class OrderGap {
    None,       // it has one
    NoResponse, // the exact response is zero throughout: nothing to err on
    Diverged,   // no run was measured: each left the 64-bit range
    NoiseFloor, // the finest runs' errors are at the rounding of the samples
    TooFewRuns, // fewer than three runs converge within the range
    Unsettled,  // the local slopes never agree
};

// "no-response", "diverged", "noise-floor", "too-few-runs", "unsettled";
// "" for None.
std::string_view orderGapName(OrderGap gap);

// How a variable's order was found: the three neighbouring runs whose two
// local slopes settled, finest first, or why there is none.
struct OrderFit {
    std::vector<std::size_t> runs; // indices into MethodStudy::runs
    OrderGap gap = OrderGap::None;
};

struct MethodStudy {
    Method method = Method::Euler;
    StepLimit limit;
    std::vector<StudyRun> runs; // by step, the finest first
    // The observed order of each variable, from the local slopes
    // log(e_{j+1} / e_j) / log(h_{j+1} / h_j) between neighbouring runs, of
    // the finest three neighbouring runs that converge: the finer slope, when
    // the two agree within 0.1 and are at least 1/2. A run converges when its
    // error is at most 1 % of the variable's scale and stands above the noise
    // floor of storing the samples (four times 2^-53 · scale · N_j). A run's
    // stability does not enter: a growing mode still converges.
    SignalOrders order;
    std::array<OrderFit, 3> fit; // by signal
};

struct StepStudy {
    std::vector<MethodStudy> methods; // in the order asked for
    // Each variable's scale, A and V: its largest exact magnitude over the
    // run at the box's step, which the orders' window is set by.
    std::optional<CircuitState> scale;
};

// The steps a study runs, each h = from · 2^j up to to, as the step box
// writes them: numbers in its unit (10^-8 s) in the boxes' separator.
struct StudySteps {
    std::string from;
    std::string to;
};

// Samples that the finer runs of a default study may add up to for one
// method, all its runs counted.
inline constexpr std::int64_t kStudySampleBudget = 50'000'000;

// Told on the caller's thread after each run of the study completes: the
// runs done, 1 to runsTotal, and runsTotal. Returns false to cancel.
using StudyProgress = std::function<bool(std::size_t runsDone, std::size_t runsTotal)>;

// For each method, the runs of the boxes with the step box's number times
// 2^j, j = 0, 1, 2, ... while the run has at least 10 samples, and then, as
// long as some variable's order is wanting for too few converged runs,
// unsettled slopes or runs that all diverged, at the box's step halved again and again while the
// method's samples stay within kStudySampleBudget; or, with steps given,
// from · 2^j up to to. Each is a run as makeRun makes it, Euler's by
// RunTransient. Their errors are measured sample by sample against the exact
// response as the runs are made, a piece at a time: no run fills arrays,
// Euler's samples being RunTransient's to the bit.
//
// The boxes are read on the caller's thread before anything starts, and
// throw as the run at the box's step would: a box, the sample count, then,
// when that run takes a step, DivisionByZeroError for a zero L6, L7 or C2
// (without a step the ladder is empty, and the limits are none); steps
// given throw StudyStepsError unless they are numbers with 0 < from <= to,
// and RangeCheckError when a run would take kMaxSamples or more. A run that
// diverges is reported as such, not thrown.
//
// The runs are shared out among worker threads; progress, when given, is
// called on the caller's thread after each. When it returns false, the runs
// under way finish, no other starts, and none is returned.
std::optional<StepStudy> studySteps(const ParameterSource &boxes, std::span<const Method> methods,
                                    const StudyProgress &progress = {},
                                    const std::optional<StudySteps> &steps = std::nullopt);

// Steps given to a study that it cannot run.
class StudyStepsError : public Error {
public:
    StudyStepsError() : Error("The study's steps must be two numbers, 0 < from <= to") {}
};

} // namespace zorvek
