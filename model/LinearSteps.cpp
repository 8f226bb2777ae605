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
    switch (method) {
    case Method::Euler:
        D = hA;
        c = hb;
        break;
    case Method::BackwardEuler:
        solveImplicit(hA, hb, 1, D, c);
        break;
    case Method::Trapezoid:
        solveImplicit(hA, hb, 2, D, c);
        break;
    case Method::RungeKutta4: {
        const Matrix3 I = Matrix3::Identity();
        const Matrix3 S = I + hA / 2 * (I + hA / 3 * (I + hA / 4));
        D = hA * S;
        c = S * hb;
        break;
    }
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
    double p = x[0], q = x[1], u = x[2];
    for (std::size_t k = 0; k < count; ++k) {
        const long double pk = p, qk = q, uk = u;
        const auto nextP = static_cast<double>(pk + (((D[0][0] * pk + D[0][1] * qk) + D[0][2] * uk) + c[0]));
        const auto nextQ = static_cast<double>(qk + (((D[1][0] * pk + D[1][1] * qk) + D[1][2] * uk) + c[1]));
        const auto nextU = static_cast<double>(uk + (((D[2][0] * pk + D[2][1] * qk) + D[2][2] * uk) + c[2]));
        if (std::isinf(nextP) || std::isinf(nextQ) || std::isinf(nextU)) [[unlikely]] {
            x[0] = p;
            x[1] = q;
            x[2] = u;
            throw OverflowError();
        }
        p = nextP;
        q = nextQ;
        u = nextU;
        il6[k] = p;
        il7[k] = q;
        uc2[k] = u;
    }
    x[0] = p;
    x[1] = q;
    x[2] = u;
}

} // namespace zorvek::detail
