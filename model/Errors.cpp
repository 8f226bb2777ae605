/*
 * Prepares failure messages for display. isolated decodes UTF-8 text one character at a time and
 * wraps it only when a character could change the reading direction. failureText rethrows a stored
 * exception so that the catch clauses can choose its wording by type.
 */
#include "model/Errors.h"

#include <new>

namespace zorvek {
namespace {

// Right-to-left scripts, and the marks, embeddings, overrides and isolates
// that change the direction of what follows them.
bool turnsDirection(char32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

bool needsIsolation(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead < 0xC0 || i + length > text.size()) {
            ++i; // ASCII, or a stray byte that decodes to nothing
            continue;
        }
        // The mask keeps the lead byte's payload bits: for E2 80 8F, length 3 gives 0xE2 & 0x0F =
        // 2, and the two following bytes bring it to 0x200F.
        char32_t c = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (turnsDirection(c))
            return true;
        i += length;
    }
    return false;
}

} // namespace

std::string isolated(std::string_view text)
{
    if (!needsIsolation(text))
        return std::string(text);
    return "\u2068" + std::string(text) + "\u2069";
}

std::string failureText(const std::exception_ptr &failure)
{
    try {
        // The pointer must hold an exception. Error derives from std::exception, so its clause has
        // to come first or shownText would be bypassed.
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return OutOfMemoryError().what();
    } catch (const Error &error) {
        return error.shownText();
    } catch (const std::exception &error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace zorvek
