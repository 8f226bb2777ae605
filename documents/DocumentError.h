#pragma once

#include "model/Errors.h"

#include <QByteArray>
#include <QString>

namespace zorvek {

// A file of ours that is refused, in Russian as our own windows speak:
// pattern with %1 for the file's path and %2 for the fault, as
// "Не удалось открыть файл значений «%1»: %2".
class DocumentError : public Error {
public:
    DocumentError(const QString &pattern, const QString &path, const QString &fault);

    std::string shownText() const override { return m_shown; }

private:
    std::string m_shown;
};

// The whole file at path, or a DocumentError of pattern (the path, then the
// system's reason) when it is a folder or cannot be read.
QByteArray readDocument(const QString &path, const QString &pattern);

// Outside text in the messages' quotes, isolated so that it cannot turn the
// message around it: «text».
QString quotedText(const QString &text);

} // namespace zorvek
