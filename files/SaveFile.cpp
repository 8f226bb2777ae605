#include "files/SaveFile.h"

#include <array>
#include <cerrno>
#include <climits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvek {
namespace {

// As many links as the system itself follows before it says ELOOP.
constexpr int kMaxLinks = 40;

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

FileCreateError::FileCreateError(const FilePath &path, const QString &reason)
    : Error("Cannot create file \"" + path.bytes() + "\". " + reason.toStdString()),
      m_shown("Cannot create file \"" + isolated(path.bytes()) + "\". " + reason.toStdString())
{}

SaveFile::SaveFile(FilePath path, NewFile newFile) : m_path(std::move(path)), m_newFile(newFile)
{
    if (m_path.isStandardOutput()) {
        m_fd = STDOUT_FILENO;
        m_direct = true;
        return;
    }
    // Links in the last part of the name, followed as open() would follow
    // them, so that the file they lead to is replaced and they stay.
    m_target = m_path.bytes();
    struct stat status {};
    int found = lstat(m_target.c_str(), &status);
    for (int links = 0; found == 0 && S_ISLNK(status.st_mode); ++links) {
        if (links == kMaxLinks)
            fail(ELOOP);
        std::array<char, PATH_MAX> link{};
        const ssize_t size = readlink(m_target.c_str(), link.data(), link.size());
        if (size < 0)
            fail(errno);
        const std::string leadsTo(link.data(), static_cast<std::size_t>(size));
        m_target = leadsTo.front() == '/' ? leadsTo : folderOf(m_target) + '/' + leadsTo;
        found = lstat(m_target.c_str(), &status);
    }
    if (found != 0) {
        if (errno != ENOENT)
            fail(errno);
    } else if (S_ISDIR(status.st_mode)) {
        fail(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        // A device, a pipe or a socket keeps its place: a file renamed over
        // it would take it, and as root that could be the system's /dev/null.
        m_fd = open(m_target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            fail(errno);
        m_direct = true;
        return;
    } else {
        // A file the process may not write is not replaced behind its back.
        if (access(m_target.c_str(), W_OK) != 0)
            fail(errno);
        m_replaces = true;
        m_oldMode = status.st_mode;
        m_oldOwner = status.st_uid;
        m_oldGroup = status.st_gid;
    }
    openTemporary();
}

SaveFile::~SaveFile() { discard(); }

void SaveFile::openTemporary()
{
    const std::string folder = folderOf(m_target);
    // What writers ended outright left here is nobody's any more.
    removeStaleTemporaries(folder);
    // Nameless until commit, so that nothing is left behind whatever ends
    // the process; it gets its name through /proc.
    if (m_newFile == NewFile::NamelessWherePossible && access("/proc/self/fd", X_OK) == 0) {
        m_fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(errno);
    }
    // The folder's file system has no nameless files.
    const bool made = m_temporary.take(folder, [this](const std::string &name) {
        m_fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        return m_fd >= 0;
    });
    if (!made)
        fail(errno);
}

void SaveFile::write(const char *bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

void SaveFile::commit()
{
    if (m_direct) {
        const int fd = std::exchange(m_fd, -1);
        if (fd != STDOUT_FILENO && close(fd) != 0)
            fail(errno);
        return;
    }
    if (m_replaces) {
        // The owner first, which clears set-user-ID; that bit and its group's
        // come back only on a file of the old owner's.
        const bool sameOwner = fchown(m_fd, m_oldOwner, m_oldGroup) == 0;
        if (fchmod(m_fd, m_oldMode & (sameOwner ? 07777 : 0777)) != 0)
            fail(errno);
    }
    // A file system that cannot sync says so, and the file is still whole.
    if (fsync(m_fd) != 0 && errno != EINVAL && errno != EOPNOTSUPP)
        fail(errno);
    if (!m_temporary.held()) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        const bool linked = m_temporary.take(folderOf(m_target), [&self](const std::string &name) {
            return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        });
        if (!linked)
            fail(errno);
    }
    if (rename(m_temporary.path().c_str(), m_target.c_str()) != 0)
        fail(errno);
    m_temporary.release();
    close(std::exchange(m_fd, -1));
}

void SaveFile::cancel() { discard(); }

void SaveFile::fail(int error)
{
    discard();
    throw FileCreateError(m_path, qt_error_string(error));
}

void SaveFile::discard() noexcept
{
    if (m_fd >= 0 && m_fd != STDOUT_FILENO)
        close(m_fd);
    m_fd = -1;
    m_temporary.remove();
}

void saveFile(const QByteArray &bytes, const FilePath &path)
{
    SaveFile file(path);
    file.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    file.commit();
}

} // namespace zorvek
