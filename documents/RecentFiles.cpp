/*
 * Moves a path to the front of a bounded list.
 */
#include "documents/RecentFiles.h"

#include <QFileInfo>

namespace zorvek {

void RecentFiles::add(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Without this a reopened file would be listed twice.
    m_paths.removeAll(absolute);
    m_paths.prepend(absolute);
    while (m_paths.size() > kLength)
        m_paths.removeLast();
}

} // namespace zorvek
