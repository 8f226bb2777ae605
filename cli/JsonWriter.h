#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A small JSON writer: one compact line, numbers with 17 significant digits
// in JSON's own notation whatever the locale, non-finite numbers as null.
namespace zorvek::cli {

class JsonWriter {
public:
    // An object or an array whose members fill writes.
    template <typename Fill>
    void object(Fill &&fill)
    {
        open('{');
        fill();
        close('}');
    }
    template <typename Fill>
    void array(Fill &&fill)
    {
        open('[');
        fill();
        close(']');
    }
    // The key of the next value in the enclosing object, ASCII or UTF-8.
    void key(std::string_view name);
    // A string value, ASCII or UTF-8.
    void string(std::string_view text);
    void number(double value);
    void integer(std::int64_t value);
    void boolean(bool value);
    void null();

    const std::string &text() const { return m_text; }

private:
    void open(char bracket);
    void close(char bracket);
    // A comma before every value of an object or array but its first.
    void beforeValue();
    // The text in quotes, with quotes, backslashes and controls escaped.
    void appendQuoted(std::string_view text);

    std::string m_text;
    std::vector<bool> m_openHasValues;
    bool m_afterKey = false;
};

} // namespace zorvek::cli
