#include "model/Analysis.h"

#include "model/Errors.h"
#include "model/NumberText.h"
#include "model/Transient.h"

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

double readBox(const ParameterSource &boxes, Box box)
{
    try {
        return readStoredValue(boxes, box);
    } catch (const Error &error) {
        throw BoxError(box, boxes.boxText(box), error);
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

// The system in other units of the state: A' = S^-1 A S and b' = S^-1 b / beta
// for S diagonal and beta, all powers of two, so that both are exact. S evens
// out the norms of A's rows and columns (Parlett and Reinsch's balancing), and
// beta brings b' within the norm of A'. A small C2 puts 1/C2 beside R/L in A,
// and b's I8/C2 beside both; the exponential's scaling and squaring would
// otherwise be driven by that spread of units instead of by the modes, and
// lose digits to it.
struct BalancedSystem {
    Matrix3 A;
    Vector3 b;
    Vector3 scale; // S's diagonal
    Real bScale = 1;
};

BalancedSystem balanced(const System &system)
{
    BalancedSystem balanced{system.A, system.b, Vector3::Ones(), 1};
    Matrix3 &a = balanced.A;
    for (bool converged = false; !converged;) {
        converged = true;
        for (int i = 0; i < 3; ++i) {
            Real column = 0, row = 0;
            for (int j = 0; j < 3; ++j) {
                if (j != i) {
                    column += std::fabs(a(j, i));
                    row += std::fabs(a(i, j));
                }
            }
            if (column == 0 || row == 0)
                continue;
            const Real before = column + row;
            Real factor = 1;
            while (column < row / 2) {
                column *= 2;
                row /= 2;
                factor *= 2;
            }
            while (column >= row * 2) {
                column /= 2;
                row *= 2;
                factor /= 2;
            }
            // Only a clear gain, so that the loop ends.
            if (column + row < 0.95L * before) {
                converged = false;
                balanced.scale(i) *= factor;
                a.row(i) /= factor;
                a.col(i) *= factor;
            }
        }
    }
    balanced.b = system.b.cwiseQuotient(balanced.scale);
    const Real normA = a.cwiseAbs().rowwise().sum().maxCoeff();
    const Real normB = balanced.b.cwiseAbs().maxCoeff();
    while (normB / balanced.bScale > normA)
        balanced.bScale *= 2;
    balanced.b /= balanced.bScale;
    return balanced;
}

// e^(A t), and the response from zero x(t) = integral over [0, t] of
// e^(A s) b ds.
struct Propagation {
    Matrix3 exponential;
    Vector3 response;
};

// From e^(M t) for M = [[A', b'], [0, 0]], the balanced system: its top left
// block is e^(A' t), its last column's top the response in the balanced
// units, even when A is singular.
Propagation propagate(const System &system, Real time)
{
    const BalancedSystem s = balanced(system);
    Matrix4 m = Matrix4::Zero();
    m.topLeftCorner<3, 3>() = s.A * time;
    m.topRightCorner<3, 1>() = s.b * time;
    const Matrix4 e = m.exp();
    Propagation propagation;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            propagation.exponential(row, column) = e(row, column) * s.scale(row) / s.scale(column);
        propagation.response(row) = e(row, 3) * s.bScale * s.scale(row);
    }
    return propagation;
}

Vector3 responseAt(const System &system, Real time) { return propagate(system, time).response; }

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
        analysis.stepLimits = Outcome<StepLimits>::failed(system.reason);
        analysis.eulerStepLimit = Outcome<double>::failed(system.reason);
        return analysis;
    }
    analysis.equation = {equationOf(*system), {}};
    analysis.steadyState = steadyStateOf(*system);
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
    const Outcome<System> system = systemOf(circuit);
    if (!system)
        return Outcome<CircuitState>::failed(system.reason);
    const Vector3 x = responseAt(*system, time);
    if (!fitsDouble(x))
        return Outcome<CircuitState>::failed("the exact response overflows");
    return {stored(x), {}};
}

Outcome<ExactStep> exactStep(const CircuitParams &circuit, double step)
{
    const Outcome<System> system = systemOf(circuit);
    if (!system)
        return Outcome<ExactStep>::failed(system.reason);
    const Propagation oneStep = propagate(*system, step);
    ExactStep exact{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            exact.D[row][column] = static_cast<double>(oneStep.exponential(row, column) - (row == column ? 1 : 0));
        exact.gamma[row] = static_cast<double>(oneStep.response(row));
    }
    return {exact, {}};
}

std::array<long double, 3> exactResponseExtended(const CircuitParams &circuit, long double time)
{
    const Vector3 x = responseAt(*systemOf(circuit), time);
    return {x(0), x(1), x(2)};
}

} // namespace zorvek
