/*
 * Answers a file dialog from folder status and file name: one of two stock icons, and the MIME
 * type's comment as the type.
 */
#include "widgets/ExtensionIcons.h"

#include <QFileInfo>

namespace zorvek {

QIcon ExtensionIcons::icon(const QFileInfo &info) const
{
    return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
}

QString ExtensionIcons::type(const QFileInfo &info) const
{
    if (info.isDir())
        return QStringLiteral("Folder");
    return m_types.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
}

} // namespace zorvek
