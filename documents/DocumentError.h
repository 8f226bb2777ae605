#pragma once

#include "files/FilePath.h"
#include "model/Errors.h"

#include <QByteArray>
#include <QString>

namespace zorvek {

// A file of ours that is refused, in Russian as our own windows speak:
// pattern with %1 for the file's name and %2 for the fault, as
// "Не удалось открыть файл значений «%1»: %2". The name is shown with the
// bytes it has, as FileCreateError shows it.
class DocumentError : public Error {
public:
    DocumentError(const QString &pattern, const FilePath &path, const QString &fault);

    std::string shownText() const override { return m_shown; }

private:
    std::string m_shown;
};

// The most a document of ours holds, far beyond any table of variants or
// values file a class makes, so that a runaway file is refused before it
// fills the memory.
inline constexpr qsizetype kMaxDocumentSize = qsizetype{16} << 20;

// What a document may be besides a regular file.
enum class Pipes {
    Refused, // a window's: a pipe would keep it waiting for the pipe's writer
    Read,    // the command line's: a pipe the user named, read as any tool reads one
};

// The bytes of the document at path when it is a regular file, or with
// Pipes::Read a pipe, of at most kMaxDocumentSize bytes. Otherwise a
// DocumentError of pattern naming path: the system's reason when it cannot be
// opened or read, a folder's included, "это не обычный файл" for a device, a
// socket or a refused pipe, which it never waits on, and "файл больше 16 МиБ"
// beyond the limit, found before the rest is read.
QByteArray readDocument(const FilePath &path, const QString &pattern, Pipes pipes = Pipes::Refused);

// The most of a file's content that a message repeats, in characters.
inline constexpr qsizetype kExcerptLength = 60;

// The text as a message repeats it: beyond kExcerptLength characters, its
// first ones and "…".
QString excerpt(const QString &text);

// Outside text in the messages' quotes, cut as excerpt cuts it and isolated
// so that it cannot turn the message around it: «text».
QString quotedText(const QString &text);

} // namespace zorvek
