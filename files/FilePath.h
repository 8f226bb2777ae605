#pragma once

#include <QString>

#include <string>

namespace zorvek {

// A file's name as the system takes it: bytes, which need not be text in any
// encoding. A name from the command line keeps the bytes it was given; a name
// chosen in a window is encoded as Qt encodes names for the system.
class FilePath {
public:
    // As QFile takes a name, so that a window hands its QString on as it is.
    FilePath(const QString &name);
    // The name's bytes exactly, e.g. an argument of the command line.
    static FilePath fromBytes(std::string bytes);
    // The process's standard output, which the command line calls "-".
    static FilePath standardOutput();

    // What the system is handed; messages show these bytes too.
    const std::string &bytes() const { return m_bytes; }
    bool isStandardOutput() const { return m_standardOutput; }

private:
    FilePath(std::string bytes, bool standardOutput);

    std::string m_bytes;
    bool m_standardOutput = false;
};

} // namespace zorvek
