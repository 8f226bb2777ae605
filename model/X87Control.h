#pragma once

#include <cfenv>
#include <cstdint>

// The x87 control word a run of the x87 path computes under. Internal to
// model/. Where extended precision is the software path's, nothing is set.
namespace zorvek::detail {

// While one of these lives, the x87 unit rounds to 64-bit significands and
// to nearest, with every exception masked, as the x87 path's samples
// assume; a library that changed the control word would otherwise change
// every sample silently, or trap on a diverging run. The caller's
// floating-point environment, its control word and its flags, is put back
// as it was, so that the run leaves no trace in it either.
class DefaultX87Control {
public:
    DefaultX87Control();
    ~DefaultX87Control();
    DefaultX87Control(const DefaultX87Control &) = delete;
    DefaultX87Control &operator=(const DefaultX87Control &) = delete;

private:
    std::fenv_t m_caller{};
    std::uint16_t m_x87Flags = 0;
    unsigned m_sseCaller = 0;
    bool m_savedEnvironment = false;
};

} // namespace zorvek::detail
