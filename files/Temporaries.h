#pragma once

#include <functional>
#include <string>

// The names new files have while they are written, which no write may leave
// behind. Each is ".zorvek-<pid>-<host>-<letters>" in the target's folder, 34
// bytes at most whatever the target is called, and is held in a table of the
// process's that the signals ending it clear first. A process ended otherwise
// leaves its name to the next write into that folder, which removes it once no
// process of that number runs on the host.
namespace zorvek {

// Makes each catchable signal that ends the process, where it still has its
// default action, first remove the files under the names held, then end the
// process as it would have. Once, at start-up, before any thread starts.
void removeTemporariesOnSignals();

// Removes from folder the files left under their names by writers of this
// host that no longer run. A folder that cannot be read is left as it is.
void removeStaleTemporaries(const std::string &folder);

// One name in a folder, held from its taking until it is given up.
class TemporaryName {
public:
    TemporaryName() = default;
    TemporaryName(const TemporaryName &) = delete;
    TemporaryName &operator=(const TemporaryName &) = delete;
    // Removes the file under a name still held.
    ~TemporaryName() { remove(); }

    // Tries new names in folder until make(path) makes a file under one and
    // returns true; false, with errno set, once make fails other than for a
    // name already taken.
    bool take(const std::string &folder, const std::function<bool(const std::string &)> &make);
    // The folder's path joined to the name; empty when none is held.
    const std::string &path() const { return m_path; }
    bool held() const { return !m_path.empty(); }
    // Gives the name up to the file, which now has another.
    void release() noexcept;
    // Removes the file under the name, then gives the name up.
    void remove() noexcept;

private:
    std::string m_path;
    int m_slot = -1; // in the table, or none when it was full
};

} // namespace zorvek
