#include "model/LinearSteps.h"

#include "model/EigenExtended.h"
#include "model/Errors.h"
#include "model/Extended.h"
#include "model/ExtendedPair.h"

#include <Eigen/Dense>

#include <array>
#include <cmath>
#include <utility>

namespace zorvek::detail {
namespace {

using Real = Extended;
using Matrix3 = Eigen::Matrix<Real, 3, 3>;
using std::fabs;
using std::isfinite;

Real divide(Real dividend, double divisor)
{
    if (divisor == 0)
        throw DivisionByZeroError();
    return dividend / Real(divisor);
}

// S h A for S = I + h A / 2 (I + h A / 3 (... (I + h A / degree))), formed
// innermost first; for degree 1, S = I leaves h A as it is.
Matrix3 taylorStep(const Matrix3 &hA, int degree)
{
    if (degree == 1)
        return hA;
    const Matrix3 I = Matrix3::Identity();
    Matrix3 S = I + hA / Real(degree);
    for (int k = degree - 1; k >= 2; --k)
        S = I + hA / Real(k) * S;
    return hA * S;
}

// S h A for S = (I - h A / share)^-1, by LU decomposition with partial
// pivoting, in which a singular matrix shows as a zero pivot.
Matrix3 solveImplicit(const Matrix3 &hA, Real share)
{
    const Eigen::PartialPivLU<Matrix3> lu(Matrix3::Identity() - hA / share);
    for (int i = 0; i < 3; ++i) {
        if (lu.matrixLU()(i, i) == Real())
            throw DivisionByZeroError();
    }
    return lu.solve(hA);
}

using PairVector = std::array<ExtendedPair, 3>;
using PairMatrix = std::array<PairVector, 3>;

PairVector times(const PairMatrix &m, const PairVector &v)
{
    PairVector product;
    for (std::size_t i = 0; i < 3; ++i)
        product[i] = (m[i][0] * v[0] + m[i][1] * v[1]) + m[i][2] * v[2];
    return product;
}

// c = S h b in twice the extended precision, from h A and h b formed so too:
// the step's constant part, the first sample itself, whose smallest
// component is what is left after its terms cancel, and which extended
// precision alone leaves wrong in the last few bits of the stored value.
PairVector constantPart(const CircuitParams &p, double step, const StepForm &form)
{
    const ExtendedPair h = pairOf(step);
    const ExtendedPair hL6 = h / pairOf(p.L6), hL7 = h / pairOf(p.L7), hC2 = h / pairOf(p.C2);
    const ExtendedPair zero{};
    const PairMatrix hA{{{-(hL6 * pairOf(p.R3)), zero, hL6}, {zero, -(hL7 * pairOf(p.R6)), -hL7}, {-hC2, hC2, zero}}};
    const PairVector hb{zero, hL7 * pairOf(p.E1), -(hC2 * pairOf(p.I8))};
    if (form.kind == StepForm::Kind::Taylor) {
        // S h b = h b + h A / 2 (h b + h A / 3 (... (h b + h A / degree h b))).
        PairVector c = hb;
        for (int k = form.n; k >= 2; --k) {
            const PairVector next = times(hA, c);
            for (std::size_t i = 0; i < 3; ++i)
                c[i] = hb[i] + next[i] / ExtendedPair{Real(k)};
        }
        return c;
    }
    // (I - h A / share) c = h b by Gaussian elimination with partial pivoting.
    PairMatrix m;
    PairVector c = hb;
    const ExtendedPair share{Real(form.n)};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            m[i][j] = (i == j ? ExtendedPair{Real(1)} : zero) - hA[i][j] / share;
    for (std::size_t k = 0; k < 3; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < 3; ++i)
            if (fabs(m[i][k].hi) > fabs(m[pivot][k].hi))
                pivot = i;
        if (m[pivot][k].hi == Real())
            throw DivisionByZeroError();
        std::swap(m[k], m[pivot]);
        std::swap(c[k], c[pivot]);
        for (std::size_t i = k + 1; i < 3; ++i) {
            const ExtendedPair factor = m[i][k] / m[k][k];
            for (std::size_t j = k + 1; j < 3; ++j)
                m[i][j] = m[i][j] - factor * m[k][j];
            c[i] = c[i] - factor * c[k];
        }
    }
    for (std::size_t k = 3; k-- > 0;) {
        for (std::size_t j = k + 1; j < 3; ++j)
            c[k] = c[k] - m[k][j] * c[j];
        c[k] = c[k] / m[k][k];
    }
    return c;
}

double stored(Real value)
{
    if (!isfinite(value))
        throw OverflowError();
    const auto rounded = static_cast<double>(value);
    if (std::isinf(rounded))
        throw OverflowError();
    return rounded;
}

double stored(ExtendedPair value)
{
    stored(value.hi);
    return nearestDouble(value);
}

} // namespace

LinearStep linearStep(Method method, const CircuitParams &p, double step)
{
    // h A row by row, from L6 IL6' = UC2 - R3 IL6, L7 IL7' = E1 - UC2 - R6 IL7
    // and C2 UC2' = IL7 - IL6 - I8.
    const Real h(step);
    const Real hL6 = divide(h, p.L6), hL7 = divide(h, p.L7), hC2 = divide(h, p.C2);
    const Real zero{};
    Matrix3 hA;
    hA << -(hL6 * Real(p.R3)), zero, hL6, //
        zero, -(hL7 * Real(p.R6)), -hL7,  //
        -hC2, hC2, zero;

    const StepForm form = methodInfo(method).step;
    const Matrix3 D = form.kind == StepForm::Kind::Taylor ? taylorStep(hA, form.n) : solveImplicit(hA, Real(form.n));
    const PairVector c = constantPart(p, step, form);
    LinearStep linear{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            linear.D[row][column] = stored(D(row, column));
        linear.c[row] = stored(c[static_cast<std::size_t>(row)]);
    }
    return linear;
}

void followLinearSteps(const LinearStep &step, double (&x)[3], std::size_t count, double *il6, double *il7, double *uc2)
{
    const double(&D)[3][3] = step.D;
    const double(&c)[3] = step.c;
    const auto increment = [&](std::size_t row, Real p, Real q, Real u) {
        const double(&Drow)[3] = D[row];
        return (Real(Drow[0]) * p + Real(Drow[1]) * q) + (Real(Drow[2]) * u + Real(c[row]));
    };
    Real p(x[0]), q(x[1]), u(x[2]);
    std::size_t k = 0;
    for (; k < count; ++k) {
        // Stored straight into the arrays and read back for the next step: the
        // rounding of each sample is all that lies between steps.
        il6[k] = static_cast<double>(p + increment(0, p, q, u));
        il7[k] = static_cast<double>(q + increment(1, p, q, u));
        uc2[k] = static_cast<double>(u + increment(2, p, q, u));
        // Makes the next step read the samples from the arrays, rather than a
        // second copy rounded through the stack.
        asm("" ::: "memory");
        if (std::isinf(il6[k]) || std::isinf(il7[k]) || std::isinf(uc2[k])) [[unlikely]]
            break;
        p = Real(il6[k]);
        q = Real(il7[k]);
        u = Real(uc2[k]);
    }
    // Each a 64-bit value already: the last sample within the range.
    x[0] = static_cast<double>(p);
    x[1] = static_cast<double>(q);
    x[2] = static_cast<double>(u);
    if (k < count)
        throw OverflowError();
}

} // namespace zorvek::detail
