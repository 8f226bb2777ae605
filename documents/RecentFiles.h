#pragma once

#include <QString>
#include <QStringList>

namespace zorvek {

// The values files last opened or saved, newest first, for the program's
// life: the program keeps no settings.
class RecentFiles {
public:
    static constexpr qsizetype kLength = 5;

    // Puts the file first, once, by its absolute path; the oldest beyond
    // kLength is dropped.
    void add(const QString &path);

    const QStringList &paths() const { return m_paths; }

private:
    QStringList m_paths;
};

} // namespace zorvek
