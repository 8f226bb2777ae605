#include "documents/ValuesFile.h"

#include "files/SaveFile.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <array>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace zorvek {
namespace {

constexpr QLatin1String kVersionKey("version");
constexpr QLatin1String kBoxesKey("boxes");

QString openPattern() { return QStringLiteral("Не удалось открыть файл значений «%1»: %2"); }

QString savePattern() { return QStringLiteral("Не удалось сохранить файл значений «%1»: %2"); }

QString keyOf(Box box) { return QString::fromUtf8(boxInfo(box).option); }

std::optional<Box> boxWithKey(const QString &key)
{
    for (const BoxInfo &info : kBoxes)
        if (key == QString::fromUtf8(info.option))
            return info.box;
    return std::nullopt;
}

QString tooLong(Box box)
{
    return QStringLiteral("значение %1 длиннее %2 знаков").arg(quotedText(keyOf(box))).arg(kMaxValueTextLength);
}

// The number in upper-case hexadecimal digits, at least digits of them.
QString hexadecimal(unsigned number, int digits)
{
    return QString::number(number, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// The character whose UTF-8 starts at at, which moves past it; nothing for
// bytes that are no UTF-8: a stray or missing continuation, an overlong
// form, a surrogate or a number beyond U+10FFFF.
std::optional<char32_t> nextCharacter(std::string_view text, std::size_t &at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || at + length > text.size())
        return std::nullopt;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        code = code << 6 | (next & 0x3F);
    }
    constexpr std::array<char32_t, 5> kLeast{0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return std::nullopt;
    at += length;
    return code;
}

// A JSON string: quotes, the backslash and control characters escaped, and
// the byte order mark, which some readers drop; the rest as UTF-8.
void appendJsonString(QByteArray &out, const std::string &text)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += QByteArray::number(byte, 16).rightJustified(2, '0');
        } else if (std::string_view(text).substr(i, kByteOrderMark.size()) == kByteOrderMark) {
            out += "\\ufeff";
            i += kByteOrderMark.size() - 1;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Whether a JSON number's text is 1 exactly, however written: 1, 1.0, 10e-1.
bool isOne(std::string_view number)
{
    if (number.starts_with('-'))
        return false;
    const std::size_t exponentAt = std::min(number.find_first_of("eE"), number.size());
    const std::string_view mantissa = number.substr(0, exponentAt);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    std::string digits(mantissa.substr(0, point));
    if (point < mantissa.size())
        digits += mantissa.substr(point + 1);
    // The number is digits · 10^power; an exponent beyond the digits' count
    // leaves it far from 1 whatever the digits.
    constexpr long long kFar = std::numeric_limits<int>::max();
    long long power = -static_cast<long long>(mantissa.size() - std::min(point + 1, mantissa.size()));
    if (exponentAt < number.size()) {
        std::string_view exponent = number.substr(exponentAt + 1);
        const bool negative = exponent.starts_with('-');
        if (exponent.starts_with('-') || exponent.starts_with('+'))
            exponent.remove_prefix(1);
        long long value = 0;
        for (const char digit : exponent)
            value = std::min(value * 10 + (digit - '0'), kFar);
        power += negative ? -value : value;
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return false;
    const std::size_t last = digits.find_last_not_of('0');
    power += static_cast<long long>(digits.size() - 1 - last);
    return last == first && digits[first] == '1' && power == 0;
}

// What a value of the file is.
enum class JsonKind { Object, Array, String, Number, Literal };

// A box's value as the file gives it: a string's text no longer than a box
// takes, or only what it is.
struct FileText {
    JsonKind kind = JsonKind::Literal;
    QString text;
    bool tooLong = false;
};

// What the checks read of the file; the values of unknown fields are read
// only to know that the file is JSON.
struct ValuesDocument {
    bool object = false;                // the file is an object
    std::map<QString, JsonKind> fields; // its fields
    std::string version;                // the version as written, when it is a number
    std::map<QString, FileText> boxes;  // the fields of "boxes", when it is an object
};

// The file is no JSON from this byte on, 0 the first.
struct NotJson {
    std::size_t at = 0;
};

// Reads the file as strict JSON (RFC 8259). Qt's reader lets through, and
// changes, what a file must not hold or cannot give back: control
// characters raw in a string, a repeated field (it keeps the last), a stray
// escape or half a surrogate pair, and it drops a byte order mark in a
// string, which is kept here as the character it is. Throws NotJson, or
// once the whole file proves JSON, a refusal of the first fault.
class ValuesReader {
public:
    ValuesReader(const QByteArray &bytes, const FilePath &path)
        : m_text(bytes.constData(), static_cast<std::size_t>(bytes.size())), m_path(path)
    {}

    ValuesDocument read()
    {
        ValuesDocument document;
        // Qt's reader takes a byte order mark before the text, and so do we.
        if (m_text.starts_with("\xEF\xBB\xBF"))
            m_at = 3;
        skipSpace();
        if (peek() == '{') {
            document.object = true;
            topObject(document);
        } else if (peek() == '[') {
            value(0);
        } else {
            notJson();
        }
        skipSpace();
        if (m_at != m_text.size())
            notJson();
        if (m_fault)
            throw refused(*m_fault);
        return document;
    }

private:
    // As deep as Qt's reader goes.
    static constexpr int kDeepest = 1024;

    [[noreturn]] void notJson() const { throw NotJson{m_at}; }

    DocumentError refused(const QString &fault) const { return {openPattern(), m_path, fault}; }

    // The first fault of a file that is JSON, told once all of it is read:
    // in a file that is none, a string left open runs into the next line.
    void fault(const QString &text)
    {
        if (!m_fault)
            m_fault = text;
    }

    int peek() const { return m_at < m_text.size() ? static_cast<unsigned char>(m_text[m_at]) : -1; }

    void skipSpace()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    void expect(char c)
    {
        skipSpace();
        if (peek() != c)
            notJson();
        ++m_at;
    }

    // The name of an object's next field, and its colon; a name that the
    // object has already is refused.
    template <typename Fields>
    QString fieldName(const Fields &fields)
    {
        skipSpace();
        if (peek() != '"')
            notJson();
        QString name;
        string(&name, std::numeric_limits<qsizetype>::max());
        if (fields.contains(name))
            fault(QStringLiteral("поле %1 встречается дважды").arg(quotedText(name)));
        expect(':');
        skipSpace();
        return name;
    }

    // The fields of an object whose "{" is read, each read by member().
    template <typename Member>
    void members(const Member &member)
    {
        skipSpace();
        if (peek() == '}') {
            ++m_at;
            return;
        }
        for (;;) {
            member();
            skipSpace();
            if (peek() == '}') {
                ++m_at;
                return;
            }
            if (peek() != ',')
                notJson();
            ++m_at;
        }
    }

    void topObject(ValuesDocument &document)
    {
        ++m_at;
        members([&] {
            const QString name = fieldName(document.fields);
            JsonKind kind = JsonKind::Literal;
            if (name == kVersionKey && (peek() == '-' || (peek() >= '0' && peek() <= '9'))) {
                document.version = number();
                kind = JsonKind::Number;
            } else if (name == kBoxesKey && peek() == '{') {
                ++m_at;
                members([&] {
                    const QString key = fieldName(document.boxes);
                    FileText text;
                    if (peek() == '"') {
                        text.kind = JsonKind::String;
                        text.tooLong = !string(&text.text, kMaxValueTextLength);
                    } else {
                        text.kind = value(2);
                    }
                    document.boxes.emplace(key, std::move(text));
                });
                kind = JsonKind::Object;
            } else {
                kind = value(1);
            }
            document.fields.emplace(name, kind);
        });
    }

    // Any value, read through and left.
    JsonKind value(int depth)
    {
        skipSpace();
        const int c = peek();
        if (c == '{' || c == '[') {
            if (depth >= kDeepest)
                notJson();
            ++m_at;
            if (c == '{') {
                members([&] {
                    skipSpace();
                    if (peek() != '"')
                        notJson();
                    string(nullptr, 0);
                    expect(':');
                    value(depth + 1);
                });
                return JsonKind::Object;
            }
            skipSpace();
            if (peek() == ']') {
                ++m_at;
                return JsonKind::Array;
            }
            for (;;) {
                value(depth + 1);
                skipSpace();
                if (peek() == ']') {
                    ++m_at;
                    return JsonKind::Array;
                }
                if (peek() != ',')
                    notJson();
                ++m_at;
            }
        }
        if (c == '"') {
            string(nullptr, 0);
            return JsonKind::String;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            number();
            return JsonKind::Number;
        }
        for (const std::string_view literal : {"true", "false", "null"}) {
            if (m_text.substr(m_at, literal.size()) == literal) {
                m_at += literal.size();
                return JsonKind::Literal;
            }
        }
        notJson();
    }

    // A number's text, as JSON writes one: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    std::string number()
    {
        const std::size_t start = m_at;
        const auto digits = [this] {
            const std::size_t from = m_at;
            while (peek() >= '0' && peek() <= '9')
                ++m_at;
            if (m_at == from)
                notJson();
            return m_at - from;
        };
        if (peek() == '-')
            ++m_at;
        const bool leadingZero = peek() == '0';
        if (digits() > 1 && leadingZero)
            notJson();
        if (peek() == '.') {
            ++m_at;
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            if (peek() == '+' || peek() == '-')
                ++m_at;
            digits();
        }
        return std::string(m_text.substr(start, m_at - start));
    }

    // The four hexadecimal digits that follow the "u" of an escape.
    char32_t hexUnit()
    {
        char32_t unit = 0;
        for (int k = 0; k < 4; ++k, ++m_at) {
            const int c = peek();
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                notJson();
            unit = unit << 4 | static_cast<char32_t>(digit);
        }
        return unit;
    }

    // A string, at its opening quote, its characters into kept, when given,
    // while they take at most limit UTF-16 units. Whether it was kept whole.
    bool string(QString *kept, qsizetype limit)
    {
        ++m_at;
        bool whole = true;
        for (;;) {
            const int c = peek();
            if (c < 0)
                notJson();
            if (c == '"') {
                ++m_at;
                return whole;
            }
            char32_t code = 0;
            if (c < 0x20)
                fault(QStringLiteral("в строке у байта %1 управляющий знак U+%2 без экранирования")
                          .arg(m_at + 1)
                          .arg(hexadecimal(static_cast<unsigned>(c), 4)));
            if (c == '\\') {
                ++m_at;
                const int escaped = peek();
                ++m_at;
                switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    code = static_cast<char32_t>(escaped);
                    break;
                case 'b':
                    code = '\b';
                    break;
                case 'f':
                    code = '\f';
                    break;
                case 'n':
                    code = '\n';
                    break;
                case 'r':
                    code = '\r';
                    break;
                case 't':
                    code = '\t';
                    break;
                case 'u': {
                    const std::size_t escape = m_at - 2;
                    code = hexUnit();
                    // A character beyond the first plane is a pair of
                    // escapes; half of one is no text.
                    const bool high = code >= 0xD800 && code <= 0xDBFF;
                    if (high && m_text.substr(m_at, 2) == "\\u") {
                        m_at += 2;
                        const char32_t low = hexUnit();
                        if (low >= 0xDC00 && low <= 0xDFFF)
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    if (code >= 0xD800 && code <= 0xDFFF) {
                        m_at = escape;
                        notJson();
                    }
                    break;
                }
                default:
                    m_at -= 2;
                    notJson();
                }
            } else if (const std::optional<char32_t> character = nextCharacter(m_text, m_at)) {
                code = *character;
            } else {
                notJson();
            }
            if (!kept || !whole)
                continue;
            const bool pair = QChar::requiresSurrogates(code);
            if ((pair ? 2 : 1) > limit - kept->size()) {
                whole = false;
                continue;
            }
            // Unit by unit: Qt's decoders would take a byte order mark for one.
            if (pair) {
                kept->append(QChar(QChar::highSurrogate(code)));
                kept->append(QChar(QChar::lowSurrogate(code)));
            } else {
                kept->append(QChar(static_cast<char16_t>(code)));
            }
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    const FilePath &m_path;
    std::optional<QString> m_fault;
};

} // namespace

QByteArray valuesFileBytes(const ParameterSource &boxes, const FilePath &path)
{
    const auto refused = [&path](const QString &fault) { return DocumentError(savePattern(), path, fault); };
    const std::string separator = boxes.decimalSeparator();
    QByteArray out = "{\n    \"version\": " + QByteArray::number(kValuesFileVersion) + ",\n    \"boxes\": {\n";
    // In the order the legend lists them, as a teacher reads them.
    for (std::size_t i = 0; i < kListingOrder.size(); ++i) {
        const Box box = kListingOrder[i];
        const std::string text = boxes.boxText(box);
        for (std::size_t at = 0; at < text.size();) {
            if (!nextCharacter(text, at))
                throw refused(QStringLiteral("значение %1 не текст в UTF-8: байт 0x%2")
                                  .arg(quotedText(keyOf(box)), hexadecimal(static_cast<unsigned char>(text[at]), 2)));
        }
        if (QString::fromStdString(text).size() > kMaxValueTextLength)
            throw refused(tooLong(box));
        out += "        ";
        appendJsonString(out, std::string(boxInfo(box).option));
        out += ": ";
        appendJsonString(out, withSeparator(text, separator, "."));
        out += i + 1 < kListingOrder.size() ? ",\n" : "\n";
    }
    out += "    }\n}\n";
    return out;
}

void saveValuesFile(const FilePath &path, const ParameterSource &boxes)
{
    // The file's '.' is the separator: a point of the text's own would come
    // back as the user's separator, and a text the box refuses as one it
    // takes.
    const std::string separator = boxes.decimalSeparator();
    for (const Box box : kListingOrder) {
        const std::string text = boxes.boxText(box);
        if (separator != "." && text.find('.') != std::string::npos)
            throw DocumentError(savePattern(), path,
                                QStringLiteral("значение %1 (%2) с точкой не сохранить: десятичный разделитель здесь "
                                               "%3, а в файле значений он пишется точкой")
                                    .arg(quotedText(keyOf(box)), quotedText(QString::fromStdString(text)),
                                         quotedText(QString::fromStdString(separator))));
    }
    saveFile(valuesFileBytes(boxes, path), path);
}

BoxValues readValuesFile(const FilePath &path, std::string_view decimalSeparator, Pipes pipes)
{
    const auto refused = [&path](const QString &fault) { return DocumentError(openPattern(), path, fault); };
    const QByteArray bytes = readDocument(path, openPattern(), pipes);

    ValuesDocument document;
    try {
        document = ValuesReader(bytes, path).read();
    } catch (const NotJson &fault) {
        // Where Qt's reader stops too, the byte it names, as it always did.
        QJsonParseError parse{};
        QJsonDocument::fromJson(bytes, &parse);
        const qsizetype at =
            parse.error != QJsonParseError::NoError ? parse.offset : static_cast<qsizetype>(fault.at) + 1;
        throw refused(QStringLiteral("это не JSON (ошибка у байта %1)").arg(at));
    }
    if (!document.object)
        throw refused(QStringLiteral("это не объект JSON с полями «version» и «boxes»"));
    for (const auto &[name, kind] : document.fields)
        if (name != kVersionKey && name != kBoxesKey)
            throw refused(QStringLiteral("неизвестное поле %1").arg(quotedText(name)));
    const auto version = document.fields.find(kVersionKey);
    if (version == document.fields.end())
        throw refused(QStringLiteral("нет версии формата (поле «version»)"));
    if (version->second != JsonKind::Number)
        throw refused(QStringLiteral("версия формата не число"));
    if (!isOne(document.version))
        throw refused(QStringLiteral("неизвестная версия формата %1; программа читает версию %2")
                          .arg(excerpt(QString::fromStdString(document.version)))
                          .arg(kValuesFileVersion));
    const auto boxes = document.fields.find(kBoxesKey);
    if (boxes == document.fields.end() || boxes->second != JsonKind::Object)
        throw refused(QStringLiteral("нет значений полей (объект «boxes»)"));

    for (const auto &[key, text] : document.boxes)
        if (!boxWithKey(key))
            throw refused(QStringLiteral("неизвестное поле %1").arg(quotedText(key)));
    BoxValues values;
    for (const Box box : kListingOrder) {
        const QString key = keyOf(box);
        const auto text = document.boxes.find(key);
        if (text == document.boxes.end())
            throw refused(QStringLiteral("нет значения поля %1").arg(quotedText(key)));
        if (text->second.kind != JsonKind::String)
            throw refused(QStringLiteral("значение поля %1 не строка в кавычках").arg(quotedText(key)));
        if (text->second.tooLong)
            throw refused(tooLong(box));
        values[box] = withSeparator(text->second.text.toStdString(), ".", decimalSeparator);
    }
    return values;
}

std::function<BoxValues()> valuesReadNow(const FilePath &path, std::string_view decimalSeparator, Pipes pipes)
{
    try {
        return [values = readValuesFile(path, decimalSeparator, pipes)] { return values; };
    } catch (...) {
        return [failure = std::current_exception()]() -> BoxValues { std::rethrow_exception(failure); };
    }
}

} // namespace zorvek
