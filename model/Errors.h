#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

// The failures a handler can meet. Each carries the exact English text that
// the error box shows; the application catches them at the handler boundary.
namespace zorvek {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // The message as it is shown to the user: quoted outside text that could
    // turn the direction of the rest (see isolated()) is isolated.
    virtual std::string shownText() const { return what(); }
};

// Outside text (UTF-8) that holds a right-to-left letter or a direction
// control, between Unicode's first-strong isolate U+2068 and pop isolate
// U+2069, so that it cannot reorder the message around it; other text as it is.
std::string isolated(std::string_view text);

// A box whose text is not a number. The text is kept as typed (UTF-8).
class ConversionError : public Error {
public:
    explicit ConversionError(std::string_view text) : Error(message(text)), m_shown(message(isolated(text))) {}

    std::string shownText() const override { return m_shown; }

private:
    // Appended piece by piece: GCC 12 misreads a literal put before a
    // temporary string as an overlapping copy, and -Werror stops the build.
    static std::string message(std::string_view text)
    {
        std::string message("'");
        message.append(text).append("' is not a valid floating point value");
        return message;
    }

    std::string m_shown;
};

class DivisionByZeroError : public Error {
public:
    DivisionByZeroError() : Error("Floating point division by zero") {}
};

class OverflowError : public Error {
public:
    OverflowError() : Error("Floating point overflow") {}
};

class InvalidOperationError : public Error {
public:
    InvalidOperationError() : Error("Invalid floating point operation") {}
};

class RangeCheckError : public Error {
public:
    RangeCheckError() : Error("Range check error") {}
};

class OutOfMemoryError : public Error {
public:
    OutOfMemoryError() : Error("Out of memory") {}
};

// A run whose analysis time rounds to no samples at all.
class NoSamplesError : public Error {
public:
    NoSamplesError() : Error("Analysis time is too short for the integration step: no samples") {}
};

// Saving the samples when there is no completed run to take them from.
class NoSamplesToSaveError : public Error {
public:
    NoSamplesToSaveError() : Error("There are no samples to save: complete a run first") {}
};

// What the user is told of a failure caught as failure, UTF-8, before the
// closing period: an Error's shown text, "Out of memory" for a failed
// allocation, any other exception's what(), or "Unknown error".
std::string failureText(const std::exception_ptr &failure);

// The message as the error box shows it, UTF-8: a period is appended when the
// last character sorts after the period (any byte of a character beyond ASCII
// does, as its last UTF-16 unit would).
inline std::string withClosingPeriod(std::string_view message)
{
    std::string shown(message);
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.')
        shown += '.';
    return shown;
}

} // namespace zorvek
