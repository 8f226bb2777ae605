#pragma once

#include "model/CircuitParams.h"
#include "model/Methods.h"

#include <cstddef>

// A method's step on the state equation x' = A x + b of the circuit, which
// for this linear system is x_{k+1} = M x_k + c with M and c fixed by the
// method, h and the circuit. Internal to model/: runs and the step study
// share it, so that both compute the same samples.
namespace zorvek::detail {

// x_{k+1} = x_k + (D x_k + c) with D = M - I. D is formed in extended
// precision, c in twice that from the element values, and both are kept as
// 64-bit values, which the loop multiplies straight from memory; c is then
// the method's own to its rounding, and the rounding of D and c changes a
// step by about |D x_k| / 2^53 and at most |c| / 2^53, the order of the
// rounding of the sample itself as it is stored.
struct LinearStep {
    double D[3][3];
    double c[3];
};

// D = S h A and c = S h b with S as the method's row forms it (StepForm):
// I for explicit Euler (whose runs are RunTransient's own loop), (I - h A)^-1
// for backward Euler, I + h A / 2 (I + h A / 3 (I + h A / 4)) for rk4. h in
// s. Throws DivisionByZeroError for a zero L6, L7 or C2, or when the matrix
// to invert is singular; OverflowError when D or c lies beyond the 64-bit
// range.
LinearStep linearStep(Method method, const CircuitParams &circuit, double step);

// The count samples after the state x, each rounded to a 64-bit value, which
// the next step starts from, and stored in il6[k], il7[k] and uc2[k]; x is
// left at the last. At the first sample with a value beyond the 64-bit range,
// stored as infinite, OverflowError is thrown, with x at the sample before.
void followLinearSteps(const LinearStep &step, double (&x)[3], std::size_t count, double *il6, double *il7,
                       double *uc2);

} // namespace zorvek::detail
