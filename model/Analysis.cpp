#include "model/Analysis.h"

#include "model/NumberText.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/MatrixFunctions>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace zorvek {
namespace {

using Real = long double;
using Matrix3 = Eigen::Matrix<Real, 3, 3>;
using Matrix4 = Eigen::Matrix<Real, 4, 4>;
using Vector3 = Eigen::Matrix<Real, 3, 1>;
using Eigenvalues = std::vector<std::complex<Real>>;

// The recurrence is put back on the directly evaluated response after this
// many samples, so that its rounding cannot pile up over a long run.
constexpr std::size_t kAnchorInterval = 1 << 14;

double readBox(const ParameterSource &boxes, Box box)
{
    try {
        return readStoredValue(boxes, box);
    } catch (const Error &error) {
        throw BoxError(box, error);
    }
}

// Finite, and still finite once stored as a 64-bit value.
bool fitsDouble(Real value) { return std::fabs(value) <= std::numeric_limits<double>::max(); }

bool fitsDouble(const Vector3 &x) { return fitsDouble(x(0)) && fitsDouble(x(1)) && fitsDouble(x(2)); }

// A and b in extended precision, from the stored element values.
struct System {
    Matrix3 A;
    Vector3 b;
};

Outcome<System> systemOf(const CircuitParams &c)
{
    if (c.L6 == 0)
        return Outcome<System>::failed("L6 is zero: the state equation is undefined");
    if (c.L7 == 0)
        return Outcome<System>::failed("L7 is zero: the state equation is undefined");
    if (c.C2 == 0)
        return Outcome<System>::failed("C2 is zero: the state equation is undefined");
    const Real L6 = c.L6, L7 = c.L7, C2 = c.C2;
    System system;
    system.A << -c.R3 / L6, 0, 1 / L6, //
        0, -c.R6 / L7, -1 / L7,        //
        -1 / C2, 1 / C2, 0;
    system.b << 0, c.E1 / L7, -c.I8 / C2;
    // Beyond the 64-bit range the stored A would not be the one analysed.
    const bool fits =
        std::all_of(system.A.data(), system.A.data() + 9, [](Real a) { return fitsDouble(a); }) && fitsDouble(system.b);
    if (!fits)
        return Outcome<System>::failed("the state equation's coefficients overflow");
    return {system, {}};
}

CircuitState stored(const Vector3 &x)
{
    return {static_cast<double>(x(0)), static_cast<double>(x(1)), static_cast<double>(x(2))};
}

// e^(M t) for M = [[A, b], [0, 0]]: its top left block is e^(A t), its last
// column's top the response from zero, even when A is singular.
Matrix4 augmentedExponential(const System &system, Real time)
{
    Matrix4 m = Matrix4::Zero();
    m.topLeftCorner<3, 3>() = system.A * time;
    m.topRightCorner<3, 1>() = system.b * time;
    return m.exp();
}

Vector3 responseAt(const System &system, Real time)
{
    return augmentedExponential(system, time).topRightCorner<3, 1>();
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

Outcome<CircuitState> steadyStateOf(const System &system)
{
    const Eigen::FullPivLU<Matrix3> lu(system.A);
    if (!lu.isInvertible())
        return Outcome<CircuitState>::failed("A is singular: there is no steady state");
    const Vector3 x = -lu.solve(system.b);
    if (!fitsDouble(x))
        return Outcome<CircuitState>::failed("the steady state is not finite");
    return {stored(x), {}};
}

// |1 + h lambda| < 1 for every eigenvalue: 0 < h < -2 re / |lambda|^2.
Outcome<double> eulerStepLimitOf(const Eigenvalues &eigenvalues)
{
    Real limit = std::numeric_limits<Real>::infinity();
    for (const std::complex<Real> &lambda : eigenvalues) {
        if (!(lambda.real() < 0))
            return Outcome<double>::failed("an eigenvalue has a real part of zero or more: Euler is never stable");
        const Real re = lambda.real(), im = lambda.imag();
        limit = std::min(limit, -2 * re / (re * re + im * im));
    }
    if (!fitsDouble(limit))
        return Outcome<double>::failed("the step limit is not finite");
    return {static_cast<double>(limit), {}};
}

// One step of the exact response from any state, x(t + h) = x(t) + D x(t) + gamma
// with D = e^(A h) - I and gamma = integral over [0, h] of e^(A s) b ds. D and
// gamma are small beside the state, so 64-bit values of them lose nothing that
// the extended sums would keep, and the products read them straight from memory.
struct ExactStep {
    double D[3][3];
    double gamma[3];
};

// Kept as a 64-bit value, which the comparisons read without an extended load
// and store.
struct Largest {
    double error = 0;
    std::size_t at = 0; // sample index
};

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
        if (error > kept.error)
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
        keep(l6, std::fabs(euler[0][k] - p), k);
        keep(l7, std::fabs(euler[1][k] - q), k);
        keep(l2, std::fabs(euler[2][k] - u), k);
        if (k == last)
            break;
        const Real nextP = p + (((step.D[0][0] * p + step.D[0][1] * q) + step.D[0][2] * u) + step.gamma[0]);
        const Real nextQ = q + (((step.D[1][0] * p + step.D[1][1] * q) + step.D[1][2] * u) + step.gamma[1]);
        const Real nextU = u + (((step.D[2][0] * p + step.D[2][1] * q) + step.D[2][2] * u) + step.gamma[2]);
        p = nextP;
        q = nextQ;
        u = nextU;
    }
    x[0] = p;
    x[1] = q;
    x[2] = u;
    largest[0] = l6;
    largest[1] = l7;
    largest[2] = l2;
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
    inputs.step = readBox(boxes, Box::Step);
    inputs.analysisTime = readBox(boxes, Box::AnalysisTime);
    try {
        inputs.samples = {sampleCount(inputs.analysisTime, inputs.step), {}};
    } catch (const Error &error) {
        inputs.samples = Outcome<std::int32_t>::failed(error.what());
    }
    inputs.circuit.L6 = readBox(boxes, Box::L6);
    inputs.circuit.R3 = readBox(boxes, Box::R3);
    inputs.circuit.L7 = readBox(boxes, Box::L7);
    inputs.circuit.E1 = readBox(boxes, Box::E1);
    inputs.circuit.R6 = readBox(boxes, Box::R6);
    inputs.circuit.C2 = readBox(boxes, Box::C2);
    inputs.circuit.I8 = readBox(boxes, Box::I8);
    // As a run reads it: R4 is in no equation, so it only has to be a number.
    try {
        readNumber(boxes.boxText(Box::R4), boxes.decimalSeparator());
    } catch (const Error &error) {
        throw BoxError(Box::R4, error);
    }
    return inputs;
}

Outcome<StateEquation> stateEquation(const CircuitParams &circuit)
{
    const Outcome<System> system = systemOf(circuit);
    if (!system)
        return Outcome<StateEquation>::failed(system.reason);
    return {equationOf(*system), {}};
}

CircuitAnalysis analyseCircuit(const CircuitParams &circuit, double step)
{
    CircuitAnalysis analysis;
    analysis.step = step;
    const Outcome<System> system = systemOf(circuit);
    if (!system) {
        analysis.equation = Outcome<StateEquation>::failed(system.reason);
        analysis.modes = Outcome<std::vector<Mode>>::failed(system.reason);
        analysis.steadyState = Outcome<CircuitState>::failed(system.reason);
        analysis.eulerStepLimit = Outcome<double>::failed(system.reason);
        return analysis;
    }
    analysis.equation = {equationOf(*system), {}};
    analysis.steadyState = steadyStateOf(*system);
    const Outcome<Eigenvalues> eigenvalues = eigenvaluesOf(*system);
    if (!eigenvalues) {
        analysis.modes = Outcome<std::vector<Mode>>::failed(eigenvalues.reason);
        analysis.eulerStepLimit = Outcome<double>::failed(eigenvalues.reason);
        return analysis;
    }
    analysis.modes = {modesOf(*eigenvalues), {}};
    analysis.eulerStepLimit = eulerStepLimitOf(*eigenvalues);
    analysis.stable = analysis.eulerStepLimit && step > 0 && step < *analysis.eulerStepLimit;
    return analysis;
}

Outcome<CircuitState> exactResponse(const CircuitParams &circuit, double time)
{
    const Outcome<System> system = systemOf(circuit);
    if (!system)
        return Outcome<CircuitState>::failed(system.reason);
    const Vector3 x = responseAt(*system, time);
    if (!fitsDouble(x))
        return Outcome<CircuitState>::failed("the exact response overflows");
    return {stored(x), {}};
}

Outcome<EulerErrors> compareWithExact(const CircuitParams &circuit, const SimulationState &run, ExactCurve *curve)
{
    if (!run.TraceReady)
        return Outcome<EulerErrors>::failed("there is no completed run");
    const auto count = static_cast<std::size_t>(run.LastIndex) + 1;
    if (run.IL6.size() < count || run.IL7.size() < count || run.UC2.size() < count)
        return Outcome<EulerErrors>::failed("the run's arrays are shorter than its samples");
    const Outcome<System> system = systemOf(circuit);
    if (!system)
        return Outcome<EulerErrors>::failed(system.reason);

    const double h = run.IntegrationStep;
    const Matrix4 oneStep = augmentedExponential(*system, h);
    ExactStep step{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            step.D[row][column] = static_cast<double>(oneStep(row, column) - (row == column ? 1 : 0));
        step.gamma[row] = static_cast<double>(oneStep(row, 3));
    }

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
        Real x[3] = {0, 0, 0};
        if (first != 0) {
            const Vector3 anchor = responseAt(*system, static_cast<Real>(first) * h);
            x[0] = anchor(0);
            x[1] = anchor(1);
            x[2] = anchor(2);
        }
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
        return LargestError{kept.error, static_cast<double>(static_cast<Real>(kept.at) * h)};
    };
    EulerErrors errors{error(largest[0]), error(largest[1]), error(largest[2])};
    return {errors, {}};
}

} // namespace zorvek
