#include "model/LinearSteps.h"

#include "model/Errors.h"
#include "model/NumberText.h"

#include <Eigen/Dense>

#include <cmath>

namespace zorvek::detail {
namespace {

using Real = long double;
using Matrix3 = Eigen::Matrix<Real, 3, 3>;
using Vector3 = Eigen::Matrix<Real, 3, 1>;

Real divide(Real dividend, double divisor)
{
    if (divisor == 0)
        throw DivisionByZeroError();
    return dividend / divisor;
}

// S h A and S h b for S = I + h A / 2 (I + h A / 3 (... (I + h A / degree))),
// formed innermost first; for degree 1, S = I leaves h A and h b as they are.
void taylorStep(const Matrix3 &hA, const Vector3 &hb, int degree, Matrix3 &D, Vector3 &c)
{
    if (degree == 1) {
        D = hA;
        c = hb;
        return;
    }
    const Matrix3 I = Matrix3::Identity();
    Matrix3 S = I + hA / degree;
    for (int k = degree - 1; k >= 2; --k)
        S = I + hA / k * S;
    D = hA * S;
    c = S * hb;
}

// S h A and S h b for S = (I - h A / share)^-1, by LU decomposition with
// partial pivoting, in which a singular matrix shows as a zero pivot.
void solveImplicit(const Matrix3 &hA, const Vector3 &hb, Real share, Matrix3 &D, Vector3 &c)
{
    const Eigen::PartialPivLU<Matrix3> lu(Matrix3::Identity() - hA / share);
    for (int i = 0; i < 3; ++i) {
        if (lu.matrixLU()(i, i) == 0)
            throw DivisionByZeroError();
    }
    D = lu.solve(hA);
    c = lu.solve(hb);
}

double stored(Real value)
{
    if (!std::isfinite(value))
        throw OverflowError();
    return storeAsDouble(value);
}

} // namespace

LinearStep linearStep(Method method, const CircuitParams &p, double step)
{
    // h A and h b row by row, from L6 IL6' = UC2 - R3 IL6,
    // L7 IL7' = E1 - UC2 - R6 IL7 and C2 UC2' = IL7 - IL6 - I8.
    const Real h = step;
    const Real hL6 = divide(h, p.L6), hL7 = divide(h, p.L7), hC2 = divide(h, p.C2);
    Matrix3 hA;
    hA << -(hL6 * p.R3), 0, hL6, //
        0, -(hL7 * p.R6), -hL7,  //
        -hC2, hC2, 0;
    const Vector3 hb(0, hL7 * p.E1, -(hC2 * p.I8));

    Matrix3 D;
    Vector3 c;
    const StepForm form = methodInfo(method).step;
    switch (form.kind) {
    case StepForm::Kind::Taylor:
        taylorStep(hA, hb, form.n, D, c);
        break;
    case StepForm::Kind::Implicit:
        solveImplicit(hA, hb, form.n, D, c);
        break;
    }
    LinearStep linear{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            linear.D[row][column] = stored(D(row, column));
        linear.c[row] = stored(c(row));
    }
    return linear;
}

void followLinearSteps(const LinearStep &step, double (&x)[3], std::size_t count, double *il6, double *il7, double *uc2)
{
    const double(&D)[3][3] = step.D;
    const double(&c)[3] = step.c;
    long double p = x[0], q = x[1], u = x[2];
    std::size_t k = 0;
    for (; k < count; ++k) {
        // Stored straight into the arrays and read back for the next step: the
        // rounding of each sample is all that lies between steps.
        il6[k] = static_cast<double>(p + ((D[0][0] * p + D[0][1] * q) + (D[0][2] * u + c[0])));
        il7[k] = static_cast<double>(q + ((D[1][0] * p + D[1][1] * q) + (D[1][2] * u + c[1])));
        uc2[k] = static_cast<double>(u + ((D[2][0] * p + D[2][1] * q) + (D[2][2] * u + c[2])));
        // Makes the next step read the samples from the arrays, rather than a
        // second copy rounded through the stack.
        asm("" ::: "memory");
        if (std::isinf(il6[k]) || std::isinf(il7[k]) || std::isinf(uc2[k])) [[unlikely]]
            break;
        p = il6[k];
        q = il7[k];
        u = uc2[k];
    }
    // Each a 64-bit value already: the last sample within the range.
    x[0] = static_cast<double>(p);
    x[1] = static_cast<double>(q);
    x[2] = static_cast<double>(u);
    if (k < count)
        throw OverflowError();
}

} // namespace zorvek::detail
