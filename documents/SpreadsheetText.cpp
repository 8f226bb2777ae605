/*
 * Turns a spreadsheet's bytes into text, picks the separator from the first line with content, and
 * splits the text into records. CsvReader keeps its place, line number and end flag between calls
 * of next, so each call resumes where the last one stopped.
 */
#include "documents/SpreadsheetText.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace zorvek {
namespace {

// Windows-1251 from 0x80 to 0xBF; 0xC0 to 0xFF are А to я in Unicode's order.
// Qt reads this code page only through ICU, which Debian's Qt may lack.
// 0x98 is unassigned.
constexpr std::array<char16_t, 64> kWindows1251High = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021', // 0x80
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F', // 0x88
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014', // 0x90
    u'\uFFFD', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F', // 0x98
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7', // 0xA0
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407', // 0xA8
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7', // 0xB0
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457', // 0xB8
};

QString decodeWindows1251(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for ASCII.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            text += QChar(byte);
        else if (byte < 0xC0)
            text += QChar(kWindows1251High.at(byte - 0x80U));
        else
            text += QChar(static_cast<char16_t>(u'\u0410' + (byte - 0xC0U)));
    }
    return text;
}

} // namespace

QString decodeSpreadsheetText(const QByteArray &bytes)
{
    constexpr char kBom[] = "\xEF\xBB\xBF";
    // The mark settles the encoding: invalid bytes after it become U+FFFD, with no fallback to
    // Windows-1251.
    if (bytes.startsWith(kBom))
        return QString::fromUtf8(bytes.sliced(3));
    // Stateless makes a sequence cut off at the end an error at once, instead of one awaiting more
    // bytes.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? decodeWindows1251(bytes) : text;
}

QChar csvSeparatorOf(const QString &text)
{
    bool quoted = false;
    bool blank = true; // the text so far is spaces and line breaks
    for (const QChar c : text) {
        // A quote written twice flips this twice and leaves it as it was.
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && !blank && (c == u'\n' || c == u'\r'))
            break;
        else if (!quoted && c == u';')
            return u';';
        blank = blank && c.isSpace();
    }
    return u',';
}

bool CsvReader::next(CsvRecord &record)
{
    const qsizetype size = m_text.size();
    while (!m_ended) {
        record.line = m_line;
        record.fields.clear();
        QString field;
        bool quoted = false;
        int quoteLine = 0;
        bool ended = false;
        for (; m_at < size && !ended; ++m_at) {
            const QChar c = m_text[m_at];
            if (quoted) {
                // Tested before the closing quote, so that "a""b" gives a"b.
                if (c == u'"' && m_at + 1 < size && m_text[m_at + 1] == u'"') {
                    field += c;
                    ++m_at;
                } else if (c == u'"') {
                    quoted = false;
                } else {
                    // Counts only the line feed, so CRLF inside quotes is one line.
                    m_line += c == u'\n';
                    field += c;
                }
            } else if (c == u'"' && field.isEmpty()) {
                quoted = true;
                quoteLine = m_line;
            } else if (c == m_separator) {
                record.fields.append(field);
                field.clear();
            } else if (c == u'\r' || c == u'\n') {
                // Stops on the line feed of a CRLF; the loop's own step then passes it, so the
                // next record starts after the pair.
                if (c == u'\r' && m_at + 1 < size && m_text[m_at + 1] == u'\n')
                    ++m_at;
                ++m_line;
                ended = true;
            } else {
                field += c;
            }
        }
        if (quoted)
            throw CsvQuoteError(quoteLine);
        // The text's end ends its last record.
        m_ended = !ended;
        // No separator follows a record's last field. After a final line break this adds one empty
        // field, which the blank test drops.
        record.fields.append(field);
        // A line of separators alone, such as ;;, is blank too, yet m_line has counted it.
        const bool blank = std::all_of(record.fields.cbegin(), record.fields.cend(),
                                       [](const QString &f) { return f.trimmed().isEmpty(); });
        if (!blank)
            return true;
    }
    return false;
}

} // namespace zorvek
