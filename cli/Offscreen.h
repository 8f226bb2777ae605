#pragma once

#include <memory>

// Painting without a display: Qt's offscreen platform in an application of
// the command's own, made once there is room for it.
namespace zorvek::cli {

// Throws OutOfMemoryError unless there is room to paint: more address space
// than Qt's platform plugin, its fonts, painting and encoding a picture take
// together, reserved, not used, and given back at once.
void ensurePaintingRoom();

// A QGuiApplication on the offscreen platform while it lives, programPath its
// argv[0], with a runtime folder of its own where the session gives none. No
// QCoreApplication may exist. Throws Error "Too many open files" unless enough
// descriptors are free below the process's limit for the platform, its fonts
// and the file written.
class OffscreenApplication {
public:
    explicit OffscreenApplication(char *programPath);
    ~OffscreenApplication();
    OffscreenApplication(const OffscreenApplication &) = delete;
    OffscreenApplication &operator=(const OffscreenApplication &) = delete;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace zorvek::cli
