#include "cli/Offscreen.h"

#include "model/Errors.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>

namespace zorvek::cli {
namespace {

// More than Qt's platform plugin, its fonts, painting and encoding any of the
// pictures take together, a few megabytes. Deep in those, a failed allocation
// ends the process rather than throwing (a null paint engine, fontconfig's
// parser, the SVG engine, a painter's destructor), so the room is made sure of
// before any of it starts.
constexpr std::size_t kPaintingRoom = std::size_t{64} << 20;

// Descriptors free below the process's limit before the platform starts.
// Measured, at most three are open at once beyond the standard three: GLib's
// wakeup, which the platform keeps, and fontconfig's configuration, two files
// deep; the picture's file comes after them. Without them Qt aborts, GLib
// traps, or fonts go missing from the picture without a word; the rest is
// room for a deeper configuration and the file.
constexpr int kPaintingDescriptors = 16;

// Throws "Too many open files", as a write that met the limit would say,
// unless kPaintingDescriptors are free.
void ensurePaintingDescriptors()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    int free = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur && free < kPaintingDescriptors; ++fd) {
        if (fcntl(static_cast<int>(fd), F_GETFD) == -1 && errno == EBADF)
            ++free;
    }
    if (free < kPaintingDescriptors)
        throw Error(qt_error_string(EMFILE).toStdString());
}

// A runtime folder of the process's own (mode 0700) while it lives, where the
// session gives none: Qt would otherwise warn on standard error and make one
// in the temporary folder that stays.
class RuntimeFolder {
public:
    RuntimeFolder()
    {
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return;
        std::string folder = QFile::encodeName(QDir::tempPath()).toStdString() + "/zorvek-runtime-XXXXXX";
        if (!mkdtemp(folder.data()))
            return;
        m_folder = QFile::decodeName(folder.c_str());
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder));
    }
    RuntimeFolder(const RuntimeFolder &) = delete;
    RuntimeFolder &operator=(const RuntimeFolder &) = delete;
    ~RuntimeFolder()
    {
        if (m_folder.isEmpty())
            return;
        qunsetenv("XDG_RUNTIME_DIR");
        QDir(m_folder).removeRecursively();
    }

private:
    QString m_folder;
};

} // namespace

void ensurePaintingRoom()
{
    void *room = mmap(nullptr, kPaintingRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        throw OutOfMemoryError();
    munmap(room, kPaintingRoom);
}

struct OffscreenApplication::Parts {
    explicit Parts(char *programPath) : argv{programPath, nullptr}
    {
        ensurePaintingDescriptors();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv.data());
    }

    RuntimeFolder runtimeFolder; // outlives the application
    int argc = 1;
    std::array<char *, 2> argv;
    std::unique_ptr<QGuiApplication> application;
};

OffscreenApplication::OffscreenApplication(char *programPath) : m_parts(std::make_unique<Parts>(programPath)) {}

OffscreenApplication::~OffscreenApplication() = default;

} // namespace zorvek::cli
