#pragma once

#include <limits>

// Included by the sources that compute with long double itself. The build
// defines ZORVEK_X87_EXTENDED to 1 where long double is the x87 80-bit type,
// and to 0 elsewhere, where SoftwareExtended.cpp computes the same numbers.
#ifndef ZORVEK_X87_EXTENDED
#error "ZORVEK_X87_EXTENDED is set by model/CMakeLists.txt"
#endif

#if ZORVEK_X87_EXTENDED
// Any other long double would silently give other samples.
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384 &&
                  std::numeric_limits<long double>::min_exponent == -16381,
              "Zorvek's x87 path needs long double to be the x87 80-bit type; "
              "configure a new build tree, which then picks the software path");
#endif
