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
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next value in the enclosing object, ASCII or UTF-8.
    void key(std::string_view name);
    void number(double value);
    void integer(std::int64_t value);
    void boolean(bool value);
    void null();

    const std::string &text() const { return m_text; }

private:
    // A comma before every value of an object or array but its first.
    void beforeValue();

    std::string m_text;
    std::vector<bool> m_openHasValues;
    bool m_afterKey = false;
};

} // namespace zorvek::cli
