/*
 * Builds JSON by appending straight to one string. Values and keys first pass beforeValue(), which
 * settles the comma from a stack with one flag for each open object or array. The caller supplies
 * the grammar: in an object, key() and then exactly one value.
 */
#include "cli/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zorvek::cli {

void JsonWriter::beforeValue()
{
    // A value after its key takes no comma, as key() has already placed one: 1 under "a", then 2
    // under "b", gives {"a":1,"b":2}.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_openHasValues.empty()) {
        if (m_openHasValues.back())
            m_text += ',';
        m_openHasValues.back() = true;
    }
}

void JsonWriter::open(char bracket)
{
    beforeValue();
    m_text += bracket;
    m_openHasValues.push_back(false);
}

void JsonWriter::close(char bracket)
{
    m_text += bracket;
    m_openHasValues.pop_back();
}

void JsonWriter::appendQuoted(std::string_view text)
{
    m_text += '"';
    for (const char c : text) {
        // Unsigned, since where char is signed the bytes of UTF-8 are negative and would pass for
        // controls.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            m_text += '\\';
            m_text += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            m_text += escaped;
        } else {
            m_text += c;
        }
    }
    m_text += '"';
}

void JsonWriter::key(std::string_view name)
{
    beforeValue();
    appendQuoted(name);
    m_text += ':';
    m_afterKey = true;
}

void JsonWriter::string(std::string_view text)
{
    beforeValue();
    appendQuoted(text);
}

void JsonWriter::number(double value)
{
    // Tested before beforeValue(), because null() calls it too and a second call could add a stray
    // comma.
    if (!std::isfinite(value)) {
        null();
        return;
    }
    beforeValue();
    // to_chars never reads the locale; general with 17 digits is %.17g.
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17);
    m_text.append(digits, result.ptr);
}

void JsonWriter::integer(std::int64_t value)
{
    beforeValue();
    m_text += std::to_string(value);
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    m_text += value ? "true" : "false";
}

void JsonWriter::null()
{
    beforeValue();
    m_text += "null";
}

} // namespace zorvek::cli
