#include "model/ExactComparison.h"

#include "model/Analysis.h"
#include "model/Extended.h"
#include "model/X87Control.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zorvek {
namespace {

using Real = Extended;
using std::fabs;

// The recurrence is put back on the directly evaluated response after this
// many samples, so that its rounding cannot pile up over a long run.
constexpr std::size_t kAnchorInterval = 1 << 14;

// Finite, and still finite once stored as a 64-bit value.
bool fitsDouble(Real value) { return fabs(value) <= Real(std::numeric_limits<double>::max()); }

// Kept as a 64-bit value, which the comparisons read without an extended load
// and store.
struct Largest {
    double error = 0;
    std::size_t at = 0; // sample index
};

// One step of the recurrence from sample k to k + 1, x + ((D x) + gamma).
inline void advance(const ExactStep &step, Real &p, Real &q, Real &u)
{
    const auto next = [&](std::size_t row) {
        const Real(&D)[3] = step.extendedD[row];
        return ((D[0] * p + D[1] * q) + D[2] * u) + step.extendedGamma[row];
    };
    const Real nextP = p + next(0);
    const Real nextQ = q + next(1);
    const Real nextU = u + next(2);
    p = nextP;
    q = nextQ;
    u = nextU;
}

// The state at sample first, which starts a stretch: zero at the run's start,
// the directly evaluated response after it.
void stretchStart(const CircuitParams &circuit, std::size_t first, double h, Real (&x)[3])
{
    x[0] = x[1] = x[2] = Real();
    if (first != 0) {
        const std::array<Real, 3> anchor = exactResponseExtended(circuit, first, h);
        x[0] = anchor[0];
        x[1] = anchor[1];
        x[2] = anchor[2];
    }
}

// count samples, the first of them x itself when it starts a stretch and the
// sample after x otherwise; x is left at the last. The largest
// |run - exact| of each variable when Measured, the largest |exact| when
// Magnitude. Kept in extended precision, the largest error rounds at the end
// to compareWithExact's.
template <bool Measured, bool Magnitude>
void followPiece(const ExactStep &step, Real (&x)[3], bool startsStretch, std::size_t count,
                 const double *const (&run)[3], Real (&largest)[3], Real (&magnitude)[3])
{
    Real p = x[0], q = x[1], u = x[2];
    Real l6 = largest[0], l7 = largest[1], l2 = largest[2];
    Real m6 = magnitude[0], m7 = magnitude[1], m2 = magnitude[2];
    if (!startsStretch)
        advance(step, p, q, u);
    for (std::size_t k = 0;;) {
        if constexpr (Measured) {
            l6 = std::max(l6, fabs(Real(run[0][k]) - p));
            l7 = std::max(l7, fabs(Real(run[1][k]) - q));
            l2 = std::max(l2, fabs(Real(run[2][k]) - u));
        }
        if constexpr (Magnitude) {
            m6 = std::max(m6, fabs(p));
            m7 = std::max(m7, fabs(q));
            m2 = std::max(m2, fabs(u));
        }
        if (++k == count)
            break;
        advance(step, p, q, u);
    }
    x[0] = p;
    x[1] = q;
    x[2] = u;
    largest[0] = l6;
    largest[1] = l7;
    largest[2] = l2;
    magnitude[0] = m6;
    magnitude[1] = m7;
    magnitude[2] = m2;
}

// count samples of the exact response as followPiece follows them, stored
// into exact.
void keepPiece(const ExactStep &step, Real (&x)[3], bool startsStretch, std::size_t count, double *const (&exact)[3])
{
    Real p = x[0], q = x[1], u = x[2];
    if (!startsStretch)
        advance(step, p, q, u);
    for (std::size_t k = 0;;) {
        exact[0][k] = static_cast<double>(p);
        exact[1][k] = static_cast<double>(q);
        exact[2][k] = static_cast<double>(u);
        if (++k == count)
            break;
        advance(step, p, q, u);
    }
    x[0] = p;
    x[1] = q;
    x[2] = u;
}

// Which samples of the exact response a comparison keeps.
enum class Keep { None, Every, Chosen };

// Where the chosen samples' values go: the next chosen sample, the end of
// the list, and how many are written.
struct ChosenSamples {
    const std::size_t *next = nullptr;
    const std::size_t *end = nullptr;
    std::size_t written = 0;
};

// Samples first .. last of the exact response from x, the state at first:
// the largest error of each variable, and the curve when it is kept. Leaves x
// at sample last.
template <Keep Kept>
void followStretch(const ExactStep &step, Real (&x)[3], std::size_t first, std::size_t last,
                   const double *const (&euler)[3], double *const (&exact)[3], Largest (&largest)[3],
                   ChosenSamples &chosen)
{
    Real p = x[0], q = x[1], u = x[2];
    // Local copies, which the curve's stores cannot alias.
    Largest l6 = largest[0], l7 = largest[1], l2 = largest[2];
    const auto keep = [](Largest &kept, Real error, std::size_t k) {
        if (error > Real(kept.error))
            kept = {static_cast<double>(error), k};
    };
    for (std::size_t k = first;; ++k) {
        if constexpr (Kept == Keep::Every) {
            exact[0][k] = static_cast<double>(p);
            exact[1][k] = static_cast<double>(q);
            exact[2][k] = static_cast<double>(u);
        } else if constexpr (Kept == Keep::Chosen) {
            for (; chosen.next != chosen.end && *chosen.next == k; ++chosen.next, ++chosen.written) {
                exact[0][chosen.written] = static_cast<double>(p);
                exact[1][chosen.written] = static_cast<double>(q);
                exact[2][chosen.written] = static_cast<double>(u);
            }
        }
        keep(l6, fabs(Real(euler[0][k]) - p), k);
        keep(l7, fabs(Real(euler[1][k]) - q), k);
        keep(l2, fabs(Real(euler[2][k]) - u), k);
        if (k == last)
            break;
        advance(step, p, q, u);
    }
    x[0] = p;
    x[1] = q;
    x[2] = u;
    largest[0] = l6;
    largest[1] = l7;
    largest[2] = l2;
}

} // namespace

Outcome<EulerErrors> compareWithExact(const CircuitParams &circuit, const Run &run, ExactCurve *curve)
{
    const detail::DefaultX87Control control;
    const std::size_t count = run.sampleCount();
    if (count == 0)
        return Outcome<EulerErrors>::failed("the run's arrays are shorter than its samples");
    const Outcome<ExactStep> oneStep = exactStep(circuit, run.IntegrationStep);
    if (!oneStep)
        return Outcome<EulerErrors>::failed(oneStep.reason);
    const ExactStep &step = *oneStep;
    const double h = run.IntegrationStep;

    const std::vector<std::size_t> *chosenOnly = curve && curve->at ? &*curve->at : nullptr;
    if (chosenOnly && (!std::is_sorted(chosenOnly->begin(), chosenOnly->end()) ||
                       (!chosenOnly->empty() && chosenOnly->back() >= count)))
        return Outcome<EulerErrors>::failed("the chosen samples are not the run's, in order");
    double *exact[3] = {nullptr, nullptr, nullptr};
    ChosenSamples chosen;
    if (curve) {
        const std::size_t held = chosenOnly ? chosenOnly->size() : count;
        curve->IL6.resize(held);
        curve->IL7.resize(held);
        curve->UC2.resize(held);
        exact[0] = curve->IL6.data();
        exact[1] = curve->IL7.data();
        exact[2] = curve->UC2.data();
        if (chosenOnly)
            chosen = {chosenOnly->data(), chosenOnly->data() + chosenOnly->size(), 0};
    }
    const double *const euler[3] = {run.IL6.data(), run.IL7.data(), run.UC2.data()};

    Largest largest[3];
    for (std::size_t first = 0; first < count; first += kAnchorInterval) {
        Real x[3];
        stretchStart(circuit, first, h, x);
        const std::size_t last = std::min(count, first + kAnchorInterval) - 1;
        if (chosenOnly)
            followStretch<Keep::Chosen>(step, x, first, last, euler, exact, largest, chosen);
        else if (curve)
            followStretch<Keep::Every>(step, x, first, last, euler, exact, largest, chosen);
        else
            followStretch<Keep::None>(step, x, first, last, euler, exact, largest, chosen);
        // A value that overflowed stays infinite or NaN to the end of its stretch.
        if (!fitsDouble(x[0]) || !fitsDouble(x[1]) || !fitsDouble(x[2]))
            return Outcome<EulerErrors>::failed("the exact response overflows during the run");
    }
    const auto error = [&](const Largest &kept) {
        return LargestError{kept.error, static_cast<double>(Real(static_cast<std::int64_t>(kept.at)) * Real(h))};
    };
    EulerErrors errors{error(largest[0]), error(largest[1]), error(largest[2])};
    return {errors, {}};
}

Outcome<StreamedComparison> StreamedComparison::of(const CircuitParams &circuit, double step, bool keepMagnitude)
{
    const Outcome<ExactStep> oneStep = exactStep(circuit, step);
    if (!oneStep)
        return Outcome<StreamedComparison>::failed(oneStep.reason);
    return {StreamedComparison(circuit, *oneStep, step, keepMagnitude), {}};
}

StreamedComparison::StreamedComparison(const CircuitParams &circuit, const ExactStep &step, double h,
                                       bool keepMagnitude)
    : m_circuit(circuit), m_step(step), m_h(h), m_keepMagnitude(keepMagnitude)
{}

template <typename Piece>
bool StreamedComparison::walk(std::size_t count, Piece piece)
{
    const detail::DefaultX87Control control;
    for (std::size_t done = 0; done < count;) {
        const bool startsStretch = m_next % kAnchorInterval == 0;
        if (startsStretch)
            stretchStart(m_circuit, m_next, m_h, m_x);
        const std::size_t length = std::min(count - done, kAnchorInterval - m_next % kAnchorInterval);
        piece(done, length, startsStretch);
        done += length;
        m_next += length;
        // A value that overflowed stays infinite or NaN to the end of its stretch.
        if (!fitsDouble(m_x[0]) || !fitsDouble(m_x[1]) || !fitsDouble(m_x[2]))
            return false;
    }
    return true;
}

bool StreamedComparison::measure(std::size_t count, const double *il6, const double *il7, const double *uc2)
{
    const bool measured = il6 != nullptr;
    return walk(count, [&](std::size_t done, std::size_t length, bool startsStretch) {
        const double *const run[3] = {measured ? il6 + done : nullptr, measured ? il7 + done : nullptr,
                                      measured ? uc2 + done : nullptr};
        if (measured && m_keepMagnitude)
            followPiece<true, true>(m_step, m_x, startsStretch, length, run, m_largest, m_magnitude);
        else if (measured)
            followPiece<true, false>(m_step, m_x, startsStretch, length, run, m_largest, m_magnitude);
        else
            followPiece<false, true>(m_step, m_x, startsStretch, length, run, m_largest, m_magnitude);
    });
}

bool StreamedComparison::follow(std::size_t count, double *il6, double *il7, double *uc2)
{
    return walk(count, [&](std::size_t done, std::size_t length, bool startsStretch) {
        double *const exact[3] = {il6 + done, il7 + done, uc2 + done};
        keepPiece(m_step, m_x, startsStretch, length, exact);
    });
}

CircuitState StreamedComparison::largestErrors() const
{
    const detail::DefaultX87Control control;
    return {static_cast<double>(m_largest[0]), static_cast<double>(m_largest[1]), static_cast<double>(m_largest[2])};
}

CircuitState StreamedComparison::largestMagnitudes() const
{
    const detail::DefaultX87Control control;
    return {static_cast<double>(m_magnitude[0]), static_cast<double>(m_magnitude[1]),
            static_cast<double>(m_magnitude[2])};
}

} // namespace zorvek
