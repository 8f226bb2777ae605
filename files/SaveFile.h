#pragma once

#include "files/FilePath.h"
#include "files/Temporaries.h"
#include "model/Errors.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace zorvek {

// A file that could not be written: "Cannot create file "<path>". <reason>".
class FileCreateError : public Error {
public:
    FileCreateError(const FilePath &path, const QString &reason);

    std::string shownText() const override { return m_shown; }

private:
    std::string m_shown;
};

// Every file we write, written so that a failure never leaves a partial file
// where an old one was: the bytes go to a new file in the target's folder,
// which takes the target's place only at commit(), with the old file's mode
// (and owner, where the process may set it). A link is followed and the file
// it leads to replaced, the link kept. A target that exists and is not a
// regular file, such as a device or a pipe, is written directly and never
// replaced; so is standard output. Every failure throws FileCreateError with
// the system's reason, a directory's and a loop of links' included. The new
// file is nameless until commit where the folder's file system allows, and
// elsewhere has a name of its own that nothing leaves behind (Temporaries).
class SaveFile {
public:
    // How the new file is made: as the folder's file system allows, or under
    // its name from the start, as where there are no nameless files.
    enum class NewFile { NamelessWherePossible, Named };

    explicit SaveFile(FilePath path, NewFile newFile = NewFile::NamelessWherePossible);
    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;
    // Discards what was written unless it was committed.
    ~SaveFile();

    // Writes all the bytes; on a failure discards the file first.
    void write(const char *bytes, std::size_t size);
    // Puts the file in the target's place, or finishes a direct write.
    void commit();
    // Leaves no new file, and an old one as it was.
    void cancel();

private:
    [[noreturn]] void fail(int error);
    void openTemporary();
    void discard() noexcept;

    FilePath m_path;
    NewFile m_newFile;
    std::string m_target; // the file the path leads to, links followed
    int m_fd = -1;
    bool m_direct = false;   // written in place: a device, a pipe or standard output
    bool m_replaces = false; // an old regular file is at the target, of this mode and owner
    mode_t m_oldMode = 0;
    uid_t m_oldOwner = 0;
    gid_t m_oldGroup = 0;
    TemporaryName m_temporary; // the new file's own name once it has one
};

// Writes the bytes to path through a SaveFile.
void saveFile(const QByteArray &bytes, const FilePath &path);

} // namespace zorvek
