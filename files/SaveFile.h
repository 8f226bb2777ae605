#pragma once

#include "model/Errors.h"

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace zorvek {

// A file that could not be written: "Cannot create file "<path>". <reason>".
class FileCreateError : public Error {
public:
    FileCreateError(const QString &path, const QString &reason);

    std::string shownText() const override { return m_shown; }

private:
    std::string m_shown;
};

// Every file we write goes through a QSaveFile for path, so that a failure
// never leaves a partial file where an old one was: opened, written and
// committed by these, each throwing FileCreateError with the system's reason.
void openForSave(QSaveFile &file, const QString &path);
// Writes size bytes; on a failure cancels the save first.
void writeAll(QSaveFile &file, const QString &path, const char *bytes, qint64 size);
void commitSave(QSaveFile &file, const QString &path);

// Writes the bytes to path in the same way.
void saveFile(const QByteArray &bytes, const QString &path);

} // namespace zorvek
