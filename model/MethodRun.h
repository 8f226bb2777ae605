#pragma once

#include "model/Boxes.h"
#include "model/Methods.h"
#include "model/Run.h"

// A run of the boxes by any of the methods.
namespace zorvek {

// Reads the boxes as RunTransient does, in its order and with its messages,
// and integrates the state equations from zero by the method into run,
// reusing its arrays: explicit Euler by RunTransient itself, bit for bit; the
// others by x_{k+1} = x_k + (D x_k + c), formed once per run. Throws what
// RunTransient throws, where it would; for the other methods also
// DivisionByZeroError when I - h A (backward Euler) or I - h A / 2 (the
// trapezoid rule) is singular, and OverflowError when the run leaves the
// 64-bit range. A failure leaves the arrays as it found them then; run.method
// is set once the run completes.
void runMethod(Run &run, const ParameterSource &boxes, Method method);

// The same into a run of its own.
Run makeRun(const ParameterSource &boxes, Method method);

} // namespace zorvek
