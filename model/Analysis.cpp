#include "model/Analysis.h"

#include "model/EigenExtended.h"
#include "model/Errors.h"
#include "model/Extended.h"
#include "model/ExtendedPair.h"
#include "model/NumberText.h"
#include "model/Transient.h"
#include "model/X87Control.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace zorvek {
namespace {

using Real = long double;
using Matrix3 = Eigen::Matrix<Real, 3, 3>;
using Vector3 = Eigen::Matrix<Real, 3, 1>;
using Eigenvalues = std::vector<std::complex<Real>>;

double readBox(const ParameterSource &boxes, Box box)
{
    try {
        return readStoredValue(boxes, box);
    } catch (const Error &error) {
        throw BoxError(box, boxes.boxText(box), error);
    }
}

// Finite, and still finite once stored as a 64-bit value: long double or
// Extended.
template <typename Value>
bool fitsDouble(Value value)
{
    using std::fabs;
    return fabs(value) <= Value(std::numeric_limits<double>::max());
}

// A and b in extended precision, from the stored element values, as the
// exact response computes with them.
struct Coefficients {
    std::array<std::array<Extended, 3>, 3> A;
    std::array<Extended, 3> b;
};

Outcome<Coefficients> coefficientsOf(const CircuitParams &c)
{
    if (c.L6 == 0)
        return Outcome<Coefficients>::failed("L6 is zero: the state equation is undefined");
    if (c.L7 == 0)
        return Outcome<Coefficients>::failed("L7 is zero: the state equation is undefined");
    if (c.C2 == 0)
        return Outcome<Coefficients>::failed("C2 is zero: the state equation is undefined");
    const Extended L6(c.L6), L7(c.L7), C2(c.C2), zero{}, one(1);
    Coefficients system{{{{Extended(-c.R3) / L6, zero, one / L6},
                          {zero, Extended(-c.R6) / L7, -one / L7},
                          {-one / C2, one / C2, zero}}},
                        {zero, Extended(c.E1) / L7, Extended(-c.I8) / C2}};
    // Beyond the 64-bit range the stored A would not be the one analysed.
    bool fits = fitsDouble(system.b[0]) && fitsDouble(system.b[1]) && fitsDouble(system.b[2]);
    for (const auto &row : system.A)
        for (const Extended a : row)
            fits = fits && fitsDouble(a);
    if (!fits)
        return Outcome<Coefficients>::failed("the state equation's coefficients overflow");
    return {system, {}};
}

// A and b in twice the extended precision, for A defined: the exact
// response's phase moves by the error of A times the time, which for a fast
// undamped pair is many turns.
struct PairCoefficients {
    std::array<std::array<detail::ExtendedPair, 3>, 3> A;
    std::array<detail::ExtendedPair, 3> b;
};

PairCoefficients pairCoefficientsOf(const CircuitParams &c)
{
    using detail::pairOf;
    const detail::ExtendedPair L6 = pairOf(c.L6), L7 = pairOf(c.L7), C2 = pairOf(c.C2), zero{}, one = pairOf(1);
    return {
        {{{pairOf(-c.R3) / L6, zero, one / L6}, {zero, pairOf(-c.R6) / L7, -one / L7}, {-one / C2, one / C2, zero}}},
        {zero, pairOf(c.E1) / L7, pairOf(-c.I8) / C2}};
}

// A and b as Eigen computes with them for the modes, the steady state and the
// limits.
struct System {
    Matrix3 A;
    Vector3 b;
};

Outcome<System> systemOf(const CircuitParams &c)
{
    const Outcome<Coefficients> coefficients = coefficientsOf(c);
    if (!coefficients)
        return Outcome<System>::failed(coefficients.reason);
    System system;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            system.A(row, column) = static_cast<Real>(coefficients->A[row][column]);
        system.b(row) = static_cast<Real>(coefficients->b[row]);
    }
    return {system, {}};
}

// The system in other units of the state: A' = S^-1 A S and b' = S^-1 b / beta
// for S diagonal and beta, all powers of two, so that both are exact. S evens
// out the norms of A's rows and columns (Parlett and Reinsch's balancing), and
// beta brings b' within the norm of A'. A small C2 puts 1/C2 beside R/L in A,
// and b's I8/C2 beside both; the exponential's scaling would otherwise be
// driven by that spread of units instead of by the modes.
struct BalancedSystem {
    Coefficients system;
    std::array<Extended, 3> scale{Extended(1), Extended(1), Extended(1)}; // S's diagonal
    Extended bScale{1};
};

BalancedSystem balanced(const Coefficients &system)
{
    using std::fabs;
    BalancedSystem balanced{system};
    auto &a = balanced.system.A;
    const Extended two(2), gain(0.95);
    for (bool converged = false; !converged;) {
        converged = true;
        for (int i = 0; i < 3; ++i) {
            Extended column{}, row{};
            for (int j = 0; j < 3; ++j) {
                if (j != i) {
                    column = column + fabs(a[j][i]);
                    row = row + fabs(a[i][j]);
                }
            }
            if (column == Extended() || row == Extended())
                continue;
            const Extended before = column + row;
            Extended factor(1);
            while (column < row / two) {
                column = column * two;
                row = row / two;
                factor = factor * two;
            }
            while (column >= row * two) {
                column = column / two;
                row = row * two;
                factor = factor / two;
            }
            // Only a clear gain, so that the loop ends.
            if (column + row < gain * before) {
                converged = false;
                balanced.scale[i] = balanced.scale[i] * factor;
                for (int j = 0; j < 3; ++j) {
                    a[i][j] = a[i][j] / factor;
                    a[j][i] = a[j][i] * factor;
                }
            }
        }
    }
    Extended normA{}, normB{};
    for (int i = 0; i < 3; ++i) {
        balanced.system.b[i] = system.b[i] / balanced.scale[i];
        normA = std::max(normA, (fabs(a[i][0]) + fabs(a[i][1])) + fabs(a[i][2]));
        normB = std::max(normB, fabs(balanced.system.b[i]));
    }
    while (normB / balanced.bScale > normA)
        balanced.bScale = balanced.bScale * two;
    for (Extended &entry : balanced.system.b)
        entry = entry / balanced.bScale;
    return balanced;
}

// The top three rows of a 4 by 4 matrix [[X, y], [0, 0]] in twice the
// extended precision; the bottom row is zero.
using PairBlock = std::array<std::array<detail::ExtendedPair, 4>, 3>;

// a b for two such matrices, which is one too.
PairBlock product(const PairBlock &a, const PairBlock &b)
{
    PairBlock p;
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            p[i][j] = (a[i][0] * b[0][j] + a[i][1] * b[1][j]) + a[i][2] * b[2][j];
    return p;
}

// e^(A t) - I, and the response from zero x(t) = integral over [0, t] of
// e^(A s) b ds, in twice the extended precision.
struct Propagation {
    std::array<std::array<detail::ExtendedPair, 3>, 3> step;
    std::array<detail::ExtendedPair, 3> response;
};

// The Taylor series of e^X - I to this degree for |X| <= 1/8 leaves out less
// than 2^-128 of it.
constexpr int kTaylorDegree = 20;

// From e^(M t) - I for M = [[A', b'], [0, 0]], the balanced system: its top
// left block is e^(A' t) - I, its last column's top the response in the
// balanced units, even when A is singular. Scaling and squaring, in twice the
// extended precision: each squaring of a stiff circuit's exponential loses
// about as many digits as its fastest mode outruns its slowest, which
// extended precision alone does not have to spare.
Propagation propagate(const Coefficients &system, const PairCoefficients &exact, const detail::ExtendedPair &time)
{
    using detail::ExtendedPair;
    using std::fabs;
    using std::isfinite;
    // The balancing's powers of two, found on the extended values, scale the
    // pairs exactly.
    const BalancedSystem s = balanced(system);
    const auto scaledBy = [](ExtendedPair value, Extended factor) {
        return ExtendedPair{value.hi * factor, value.lo * factor};
    };
    const ExtendedPair t = time;
    PairBlock x;
    Extended norm{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j)
            x[i][j] = scaledBy(exact.A[i][j], s.scale[j] / s.scale[i]) * t;
        x[i][3] = scaledBy(exact.b[i], Extended(1) / (s.scale[i] * s.bScale)) * t;
        norm = std::max(norm, ((fabs(x[i][0].hi) + fabs(x[i][1].hi)) + fabs(x[i][2].hi)) + fabs(x[i][3].hi));
    }
    Propagation propagation;
    if (!isfinite(norm)) {
        const ExtendedPair nan{Extended(std::numeric_limits<double>::quiet_NaN())};
        for (auto &row : propagation.step)
            row.fill(nan);
        propagation.response.fill(nan);
        return propagation;
    }
    const Extended half(0.5), eighth(0.125);
    int squarings = 0;
    for (; norm > eighth; norm = norm * half)
        ++squarings;
    for (auto &row : x)
        for (ExtendedPair &entry : row)
            for (int k = 0; k < squarings; ++k)
                entry = {entry.hi * half, entry.lo * half};

    // e^X - I = X (I + X/2 (I + X/3 (... (I + X/n)))), innermost first.
    PairBlock f;
    const ExtendedPair one{Extended(1)};
    const ExtendedPair degree = one / ExtendedPair{Extended(kTaylorDegree)};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            f[i][j] = x[i][j] * degree;
    for (int k = kTaylorDegree - 1; k >= 1; --k) {
        const PairBlock xf = product(x, f);
        const ExtendedPair reciprocal = one / ExtendedPair{Extended(k)};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                f[i][j] = k == 1 ? x[i][j] + xf[i][j] : (x[i][j] + xf[i][j]) * reciprocal;
    }
    // (I + F)^2 - I = 2 F + F F, which keeps F's digits however small it is.
    for (int k = 0; k < squarings; ++k) {
        const PairBlock ff = product(f, f);
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                f[i][j] = (f[i][j] + f[i][j]) + ff[i][j];
    }
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            const Extended unscale = s.scale[i] / s.scale[j];
            propagation.step[i][j] = {f[i][j].hi * unscale, f[i][j].lo * unscale};
        }
        const Extended unscale = s.bScale * s.scale[i];
        propagation.response[i] = {f[i][3].hi * unscale, f[i][3].lo * unscale};
    }
    return propagation;
}

Outcome<Eigenvalues> eigenvaluesOf(const System &system)
{
    const Eigen::EigenSolver<Matrix3> solver(system.A, false);
    if (solver.info() != Eigen::Success)
        return Outcome<Eigenvalues>::failed("the eigenvalues did not converge");
    const auto &values = solver.eigenvalues();
    return {Eigenvalues(values.begin(), values.end()), {}};
}

std::vector<Mode> modesOf(const Eigenvalues &eigenvalues)
{
    std::vector<Mode> modes;
    for (const std::complex<Real> &lambda : eigenvalues) {
        Mode mode;
        mode.re = static_cast<double>(lambda.real());
        mode.im = static_cast<double>(lambda.imag());
        if (lambda.real() != 0)
            mode.timeConstant = static_cast<double>(-1 / lambda.real());
        if (lambda.imag() != 0) {
            const Real omega = std::fabs(lambda.imag());
            mode.dampedFrequency = static_cast<double>(omega);
            mode.dampedFrequencyHz = static_cast<double>(omega / (2 * std::numbers::pi_v<Real>));
        }
        modes.push_back(mode);
    }
    std::sort(modes.begin(), modes.end(),
              [](const Mode &a, const Mode &b) { return a.re < b.re || (a.re == b.re && a.im < b.im); });
    return modes;
}

// -A^-1 b in Extended, which Eigen's LU decomposition gives alike on either
// path.
Outcome<CircuitState> steadyStateOf(const Coefficients &system)
{
    using ExtendedMatrix = Eigen::Matrix<Extended, 3, 3>;
    using ExtendedVector = Eigen::Matrix<Extended, 3, 1>;
    ExtendedMatrix A;
    ExtendedVector b;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            A(row, column) = system.A[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
        b(row) = system.b[static_cast<std::size_t>(row)];
    }
    const Eigen::FullPivLU<ExtendedMatrix> lu(A);
    if (!lu.isInvertible())
        return Outcome<CircuitState>::failed("A is singular: there is no steady state");
    const ExtendedVector x = -lu.solve(b);
    if (!fitsDouble(x(0)) || !fitsDouble(x(1)) || !fitsDouble(x(2)))
        return Outcome<CircuitState>::failed("the steady state is not finite");
    return {CircuitState{static_cast<double>(x(0)), static_cast<double>(x(1)), static_cast<double>(x(2))}, {}};
}

// Each method's limit over the eigenvalues, with those parts of them below
// tolerance taken as zero.
StepLimits stepLimitsOf(const Eigenvalues &eigenvalues, Real tolerance)
{
    StepLimits limits;
    for (const MethodInfo &info : kMethods) {
        Real least = std::numeric_limits<Real>::infinity();
        for (const std::complex<Real> &computed : eigenvalues) {
            const auto snapped = [tolerance](Real part) { return std::fabs(part) <= tolerance ? 0 : part; };
            const std::complex<Real> lambda(snapped(computed.real()), snapped(computed.imag()));
            // A zero eigenvalue leaves its mode where it is, for any method.
            if (lambda != Real(0))
                least = std::min(least, info.largestStableStep(lambda));
        }
        StepLimit &limit = limits[static_cast<std::size_t>(info.method)];
        // A limit beyond the 64-bit range admits every step a run can take.
        const auto stored = static_cast<double>(least);
        if (std::isinf(stored))
            limit.unbounded = true;
        else if (stored > 0)
            limit.step = stored;
    }
    return limits;
}

// Where the eigen solver's rounding leaves a part that should be zero: well
// above its backward error, a few units of A's norm, and far below any time
// constant a circuit of these elements has.
Real eigenvalueTolerance(const System &system)
{
    return 16 * std::numeric_limits<Real>::epsilon() * system.A.cwiseAbs().rowwise().sum().maxCoeff();
}

Outcome<double> eulerStepLimitOf(const StepLimit &limit)
{
    if (limit.step)
        return {*limit.step, {}};
    if (limit.unbounded)
        return Outcome<double>::failed("the step limit is not finite");
    return Outcome<double>::failed("an eigenvalue has a real part of zero or more: Euler is never stable");
}

// A and b as stored 64-bit values.
StateEquation equationOf(const System &system)
{
    StateEquation equation;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            equation.A[row][column] = static_cast<double>(system.A(row, column));
        equation.b[row] = static_cast<double>(system.b(row));
    }
    return equation;
}

} // namespace

AnalysisInputs readAnalysisInputs(const ParameterSource &boxes)
{
    AnalysisInputs inputs;
    readAnalysisInputs(boxes, inputs);
    return inputs;
}

void readAnalysisInputs(const ParameterSource &boxes, AnalysisInputs &inputs)
{
    inputs.step = readBox(boxes, Box::Step);
    inputs.analysisTime = readBox(boxes, Box::AnalysisTime);
    try {
        inputs.samples = {sampleCount(inputs.analysisTime, inputs.step), {}};
    } catch (const Error &error) {
        inputs.samples = Outcome<std::int32_t>::failed(error.what());
    }
    // As a run reads them; R4 is in no equation, so it only has to be a number.
    inputs.circuit = detail::readCircuitParamsInOrder(boxes, readBox, [](const ParameterSource &source, Box box) {
        try {
            readNumber(source.boxText(box), source.decimalSeparator());
        } catch (const Error &error) {
            throw BoxError(box, source.boxText(box), error);
        }
    });
}

Outcome<StateEquation> stateEquation(const CircuitParams &circuit)
{
    const detail::DefaultX87Control control;
    const Outcome<System> system = systemOf(circuit);
    if (!system)
        return Outcome<StateEquation>::failed(system.reason);
    return {equationOf(*system), {}};
}

CircuitAnalysis analyseCircuit(const CircuitParams &circuit, double step)
{
    const detail::DefaultX87Control control;
    CircuitAnalysis analysis;
    analysis.step = step;
    const Outcome<System> system = systemOf(circuit);
    if (!system) {
        analysis.equation = Outcome<StateEquation>::failed(system.reason);
        analysis.modes = Outcome<std::vector<Mode>>::failed(system.reason);
        analysis.steadyState = Outcome<CircuitState>::failed(system.reason);
        analysis.stepLimits = Outcome<StepLimits>::failed(system.reason);
        analysis.eulerStepLimit = Outcome<double>::failed(system.reason);
        return analysis;
    }
    analysis.equation = {equationOf(*system), {}};
    analysis.steadyState = steadyStateOf(*coefficientsOf(circuit));
    const Outcome<Eigenvalues> eigenvalues = eigenvaluesOf(*system);
    if (!eigenvalues) {
        analysis.modes = Outcome<std::vector<Mode>>::failed(eigenvalues.reason);
        analysis.stepLimits = Outcome<StepLimits>::failed(eigenvalues.reason);
        analysis.eulerStepLimit = Outcome<double>::failed(eigenvalues.reason);
        return analysis;
    }
    analysis.modes = {modesOf(*eigenvalues), {}};
    analysis.stepLimits = {stepLimitsOf(*eigenvalues, eigenvalueTolerance(*system)), {}};
    const StepLimit &euler = (*analysis.stepLimits)[static_cast<std::size_t>(Method::Euler)];
    analysis.eulerStepLimit = eulerStepLimitOf(euler);
    // A positive step is stable below the limit. A negative one where
    // |1 + h lambda|^2 < 1, as h (2 re + h |lambda|^2) < 0 with the signed h:
    // a negative step through a circuit whose modes grow decays, and is stable.
    const Real h = step;
    analysis.stable = step > 0 ? analysis.eulerStepLimit && euler.admits(step)
                               : step < 0 && std::all_of(eigenvalues->begin(), eigenvalues->end(),
                                                         [h](const std::complex<Real> &lambda) {
                                                             return h * (2 * lambda.real() + h * std::norm(lambda)) < 0;
                                                         });
    return analysis;
}

Outcome<CircuitState> exactResponse(const CircuitParams &circuit, double time)
{
    const detail::DefaultX87Control control;
    const Outcome<Coefficients> system = coefficientsOf(circuit);
    if (!system)
        return Outcome<CircuitState>::failed(system.reason);
    const Propagation x = propagate(*system, pairCoefficientsOf(circuit), detail::pairOf(time));
    if (!fitsDouble(x.response[0].hi) || !fitsDouble(x.response[1].hi) || !fitsDouble(x.response[2].hi))
        return Outcome<CircuitState>::failed("the exact response overflows");
    return {CircuitState{detail::nearestDouble(x.response[0]), detail::nearestDouble(x.response[1]),
                         detail::nearestDouble(x.response[2])},
            {}};
}

Outcome<ExactStep> exactStep(const CircuitParams &circuit, double step)
{
    const detail::DefaultX87Control control;
    const Outcome<Coefficients> system = coefficientsOf(circuit);
    if (!system)
        return Outcome<ExactStep>::failed(system.reason);
    const Propagation oneStep = propagate(*system, pairCoefficientsOf(circuit), detail::pairOf(step));
    ExactStep exact{};
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t column = 0; column < 3; ++column) {
            exact.D[row][column] = detail::nearestDouble(oneStep.step[row][column]);
            exact.extendedD[row][column] = oneStep.step[row][column].hi;
        }
        exact.gamma[row] = detail::nearestDouble(oneStep.response[row]);
        exact.extendedGamma[row] = oneStep.response[row].hi;
    }
    return {exact, {}};
}

std::array<Extended, 3> exactResponseExtended(const CircuitParams &circuit, std::size_t k, double interval)
{
    const detail::DefaultX87Control control;
    // k interval exactly: for a fast undamped pair the rounding of the time
    // alone would move the phase.
    const detail::ExtendedPair time = detail::twoProduct(Extended(static_cast<std::int64_t>(k)), Extended(interval));
    const Propagation x = propagate(*coefficientsOf(circuit), pairCoefficientsOf(circuit), time);
    return {x.response[0].hi, x.response[1].hi, x.response[2].hi};
}

} // namespace zorvek
