#pragma once

// Fixtures that the tests of several rooms share.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <string>
#include <vector>

namespace zorvek::testing {

// The file's bytes; none when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes as the whole of the file, failing the test when they cannot be
// written.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The boxes' texts when the main window opens, Edit1 to Edit10, comma
// separator. Written out here rather than taken from the program: the
// program's own defaults are checked against them.
inline constexpr std::array<const char *, 10> kDefaultTexts{"1",   "1",   "30",   "0,2", "1",
                                                            "0,5", "0,5", "0,05", "300", "10"};

// A folder where a save fails in each way a path can go wrong: it holds a
// file "file" with "kept" in it, an empty folder "folder", and nothing else.
class FailingSaveFolder {
public:
    FailingSaveFolder() : m_root(m_dir.path())
    {
        QFile file(m_root.filePath(QStringLiteral("file")));
        m_valid = m_dir.isValid() && m_root.mkdir(QStringLiteral("folder")) && file.open(QIODevice::WriteOnly) &&
                  file.write("kept") == 4;
    }

    // Whether the folder and both entries were made.
    bool isValid() const { return m_valid; }
    const QDir &root() const { return m_root; }

private:
    QTemporaryDir m_dir;
    QDir m_root;
    bool m_valid = false;
};

// The rows of a table of failed saves into a FailingSaveFolder: the path,
// relative to it, of a file with this name, and the system's reason.
inline void addFailingSaveRows(const QString &fileName)
{
    QTest::newRow("missing folder") << QStringLiteral("missing/") + fileName
                                    << QStringLiteral("No such file or directory");
    QTest::newRow("parent is a file") << QStringLiteral("file/") + fileName << QStringLiteral("Not a directory");
    QTest::newRow("path is a folder") << QStringLiteral("folder") << QStringLiteral("Is a directory");
}

// Lines of text, as Qt Test compares and prints them.
inline QStringList asList(const std::vector<std::string> &lines)
{
    QStringList list;
    for (const std::string &line : lines)
        list.append(QString::fromStdString(line));
    return list;
}

} // namespace zorvek::testing
