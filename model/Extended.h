#pragma once

#include "model/Float80.h"
#include "model/X87Path.h"

// The model's extended precision as a type, for arithmetic outside the model
// that must give the model's bits on every machine: long double where it is
// x87's 80-bit type, Float80 elsewhere. Write values in as Extended(x) and
// take them out with static_cast; trunc, isnan, isfinite, signbit and fabs
// are found with `using std::trunc;` and so on for either.
namespace zorvek {

#if ZORVEK_X87_EXTENDED
using Extended = long double;
#else
using Extended = software::Float80;
#endif

} // namespace zorvek
