#include "files/SaveFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace zorvek {

FileCreateError::FileCreateError(const QString &path, const QString &reason)
    : Error(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason).toStdString()),
      m_shown(QStringLiteral("Cannot create file \"%1\". %2")
                  .arg(QString::fromStdString(isolated(path.toStdString())), reason)
                  .toStdString())
{}

void openForSave(QSaveFile &file, const QString &path)
{
    // Unbuffered: a failing write then shows in write() itself. A buffered
    // one can fail in the flush inside commit(), which renames regardless.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    // Qt words a directory in its own way; the system would say EISDIR.
    throw FileCreateError(path, QFileInfo(path).isDir() ? qt_error_string(EISDIR) : file.errorString());
}

void writeAll(QSaveFile &file, const QString &path, const char *bytes, qint64 size)
{
    while (size > 0) {
        const qint64 written = file.write(bytes, size);
        if (written <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throw FileCreateError(path, reason);
        }
        bytes += written;
        size -= written;
    }
}

void commitSave(QSaveFile &file, const QString &path)
{
    if (!file.commit())
        throw FileCreateError(path, file.errorString());
}

void saveFile(const QByteArray &bytes, const QString &path)
{
    QSaveFile file(path);
    openForSave(file, path);
    writeAll(file, path, bytes.constData(), bytes.size());
    commitSave(file, path);
}

} // namespace zorvek
