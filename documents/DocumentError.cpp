#include "documents/DocumentError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace zorvek {

DocumentError::DocumentError(const QString &pattern, const QString &path, const QString &fault)
    : Error(pattern.arg(path, fault).toStdString()),
      m_shown(pattern.arg(QString::fromStdString(isolated(path.toStdString())), fault).toStdString())
{}

QByteArray readDocument(const QString &path, const QString &pattern)
{
    QFile file(path);
    // Qt opens a folder for reading; the system would refuse it with EISDIR.
    if (QFileInfo(path).isDir())
        throw DocumentError(pattern, path, qt_error_string(EISDIR));
    if (!file.open(QIODevice::ReadOnly))
        throw DocumentError(pattern, path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DocumentError(pattern, path, file.errorString());
    return bytes;
}

QString quotedText(const QString &text)
{
    return QStringLiteral("«%1»").arg(QString::fromStdString(isolated(text.toStdString())));
}

} // namespace zorvek
