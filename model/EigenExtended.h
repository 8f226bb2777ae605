#pragma once

#include "model/Extended.h"

#include <Eigen/Core>

// Eigen's matrices of Extended, internal to model's sources: where Extended
// is Float80, what Eigen asks of a scalar type. Eigen's algorithms then take
// the same steps in the same order as for x87's long double, whose
// operations Float80 rounds alike, and give the same bits.
#if !ZORVEK_X87_EXTENDED
namespace Eigen {

template <>
struct NumTraits<zorvek::software::Float80> : GenericNumTraits<zorvek::software::Float80> {
    using Float80 = zorvek::software::Float80;
    using Real = Float80;
    using NonInteger = Float80;
    using Literal = Float80;
    using Nested = Float80;
    enum {
        IsComplex = 0,
        IsInteger = 0,
        IsSigned = 1,
        RequireInitialization = 1,
        ReadCost = 1,
        AddCost = 3,
        MulCost = 3,
    };
    static int digits10() { return 18; }
    static int digits() { return 64; }
    // x87's, as std::numeric_limits<long double> gives them there.
    static Float80 epsilon() { return Float80::fromX87(0x3fc0, std::uint64_t{1} << 63); }
    static Float80 dummy_precision() { return Float80(1e-15L); }
    static Float80 highest() { return Float80::fromX87(0x7ffe, ~std::uint64_t{0}); }
    static Float80 lowest() { return -highest(); }
    static Float80 infinity() { return Float80(HUGE_VAL); }
    static Float80 quiet_NaN() { return Float80(__builtin_nan("")); }
};

} // namespace Eigen
#endif
