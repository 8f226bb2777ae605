#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Text as a spreadsheet saves it: its encoding, and CSV's records.
namespace zorvek {

// The bytes as text: UTF-8 after a byte order mark or wherever they are
// valid UTF-8, Windows-1251 otherwise, the Cyrillic code page that
// spreadsheets on Windows save in.
QString decodeSpreadsheetText(const QByteArray &bytes);

// The field separator of CSV text: ';' when its first line that is not blank
// holds one outside quotes, as spreadsheets write it where the decimal
// separator is a comma; ',' otherwise.
QChar csvSeparatorOf(const QString &text);

struct CsvRecord {
    int line = 0; // where the record starts, from 1
    QStringList fields;
};

// The records of CSV text one at a time, blank lines left out, so that a long
// text is never held twice. A field in double quotes holds the separator,
// line breaks and quotes written twice as they are.
class CsvReader {
public:
    // The text must outlive the reader.
    CsvReader(const QString &text, QChar separator) : m_text(text), m_separator(separator) {}

    // The next record into record, or false at the end. Throws CsvQuoteError
    // for a quote left open at the end.
    bool next(CsvRecord &record);

    // How much of the text is read, in its UTF-16 units.
    qsizetype position() const { return m_at; }

private:
    const QString &m_text;
    QChar m_separator;
    qsizetype m_at = 0;
    int m_line = 1;
    bool m_ended = false;
};

// A quote that CSV text leaves open, and the line where it starts.
class CsvQuoteError : public std::runtime_error {
public:
    explicit CsvQuoteError(int line) : std::runtime_error("a quote is left open"), m_line(line) {}
    int line() const { return m_line; }

private:
    int m_line;
};

} // namespace zorvek
