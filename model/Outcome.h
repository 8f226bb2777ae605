#pragma once

#include <optional>
#include <string>
#include <utility>

namespace zorvek {

// A value that may not exist or may not be computable, with the reason.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::string reason; // empty when there is a value

    static Outcome failed(std::string why) { return {std::nullopt, std::move(why)}; }
    explicit operator bool() const { return value.has_value(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
};

} // namespace zorvek
