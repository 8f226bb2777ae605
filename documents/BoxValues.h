#pragma once

#include "model/Boxes.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek {

// Texts for some of the ten boxes, in the user's separator: what a values
// file or a variant puts in them. A box without a text is left as it is.
struct BoxValues {
    std::array<std::optional<std::string>, 10> texts; // UTF-8, Edit1 first

    std::optional<std::string> &operator[](Box box) { return texts[static_cast<std::size_t>(box) - 1]; }
    const std::optional<std::string> &operator[](Box box) const { return texts[static_cast<std::size_t>(box) - 1]; }

    // Puts the texts into the boxes that have one, leaving the others.
    void applyTo(BoxTexts &boxes) const;
};

// The text with every occurrence of the separator from replaced by to.
std::string withSeparator(std::string_view text, std::string_view from, std::string_view to);

} // namespace zorvek
