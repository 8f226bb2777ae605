#include "files/Temporaries.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string_view>

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

namespace zorvek {
namespace {

constexpr std::string_view kPrefix = ".zorvek-";
constexpr std::size_t kHostDigits = 8;
constexpr std::size_t kLetterCount = 6;
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameAttempts = 100;

// The signals whose default action ends the process and that a handler can
// catch.
constexpr std::array kEndingSignals{SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                    SIGFPE,  SIGSEGV, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};

// The table the signal handler reads, so it holds nothing that needs
// allocating or locking: a slot is taken (free to filling), written, then
// armed; the handler claims each armed one before it reads it, so that a
// slot given up and taken again meanwhile is never read half written.
enum SlotState : int { kFree, kFilling, kArmed, kClaimed };

struct Slot {
    std::atomic<int> state{kFree};
    // A child made by fork() inherits the table, not the files; one made by
    // vfork() shares it, so it must not even claim a slot.
    std::atomic<pid_t> owner{0};
    std::array<char, PATH_MAX> path{};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free);

// As many writes at once as any front door makes, and more; a write beyond
// them is still cleaned up by the next write into its folder.
constexpr int kSlots = 32;
constinit std::array<Slot, kSlots> g_slots{};
constinit std::atomic<pid_t> g_ending{0}; // the process whose handler is ending it

int hold(const std::string &path) noexcept
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot &slot = g_slots[static_cast<std::size_t>(i)];
        int free = kFree;
        if (!slot.state.compare_exchange_strong(free, kFilling, std::memory_order_acquire))
            continue;
        std::copy_n(path.c_str(), path.size() + 1, slot.path.begin());
        slot.owner.store(getpid(), std::memory_order_relaxed);
        slot.state.store(kArmed, std::memory_order_release);
        return i;
    }
    return -1;
}

void letGo(int slot) noexcept
{
    if (slot < 0)
        return;
    // A slot the handler claimed stays claimed: the process is ending.
    int armed = kArmed;
    g_slots[static_cast<std::size_t>(slot)].state.compare_exchange_strong(armed, kFree, std::memory_order_release);
}

// Only what is safe in a signal handler: atomics and system calls.
void removeHeldAndEnd(int signal)
{
    const int savedError = errno;
    const pid_t self = getpid();
    // A second signal on another thread waits for the first to end the
    // process; a mark another process left, through vfork() or fork(), is not
    // ours.
    pid_t ending = g_ending.load();
    while (ending != self && !g_ending.compare_exchange_weak(ending, self)) {
    }
    if (ending == self) {
        for (;;)
            pause();
    }
    for (Slot &slot : g_slots) {
        int armed = kArmed;
        if (slot.owner.load(std::memory_order_relaxed) == self &&
            slot.state.compare_exchange_strong(armed, kClaimed, std::memory_order_acquire))
            unlink(slot.path.data());
    }
    // The signal again, as if it had never been caught.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    errno = savedError;
}

// The host and, where the system has them, the pid namespace, as eight hex
// digits: a process number means something only to the processes that share
// both.
const std::string &hostMark()
{
    static const std::string mark = [] {
        std::array<char, 256> host{};
        std::string identity;
        if (gethostname(host.data(), host.size() - 1) == 0)
            identity = host.data();
        std::array<char, 64> space{};
        const ssize_t size = readlink("/proc/self/ns/pid", space.data(), space.size());
        if (size > 0)
            identity.append(space.data(), static_cast<std::size_t>(size));
        std::uint32_t hash = 2166136261U; // FNV-1a
        for (const char c : identity) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619U;
        }
        std::array<char, kHostDigits + 1> digits{};
        std::snprintf(digits.data(), digits.size(), "%08x", hash);
        return std::string(digits.data());
    }();
    return mark;
}

std::string freshName()
{
    std::random_device source;
    std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
    std::string name = std::string(kPrefix) + std::to_string(getpid()) + '-' + hostMark() + '-';
    for (std::size_t i = 0; i < kLetterCount; ++i)
        name += kLetters[letter(source)];
    return name;
}

// The process that took name, when it is one of this host's names; else 0.
pid_t writerOf(std::string_view name)
{
    if (!name.starts_with(kPrefix))
        return 0;
    name.remove_prefix(kPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || name[0] == '0')
        return 0;
    pid_t writer = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, writer);
    if (error != std::errc() || end != name.data() + dash || writer <= 0)
        return 0;
    const std::string_view rest = name.substr(dash + 1);
    if (rest.size() != kHostDigits + 1 + kLetterCount || rest.substr(0, kHostDigits) != hostMark() ||
        rest[kHostDigits] != '-')
        return 0;
    const std::string_view letters = rest.substr(kHostDigits + 1);
    if (!std::ranges::all_of(letters, [](char c) { return kLetters.find(c) != std::string_view::npos; }))
        return 0;
    return writer;
}

} // namespace

void removeTemporariesOnSignals()
{
    struct sigaction ours {};
    ours.sa_handler = removeHeldAndEnd;
    sigemptyset(&ours.sa_mask);
    for (const int signal : kEndingSignals)
        sigaddset(&ours.sa_mask, signal);
    for (const int signal : kEndingSignals) {
        // A signal the process ignores, such as a hangup under nohup, or one
        // someone else handles, is left to them.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL)
            sigaction(signal, &ours, nullptr);
    }
}

void removeStaleTemporaries(const std::string &folder)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> entries(opendir(folder.c_str()), closedir);
    if (!entries)
        return;
    const pid_t self = getpid();
    while (const dirent *entry = readdir(entries.get())) {
        const pid_t writer = writerOf(entry->d_name);
        // One this process may not signal still runs.
        if (writer > 0 && writer != self && kill(writer, 0) != 0 && errno == ESRCH)
            unlink((folder + '/' + entry->d_name).c_str());
    }
}

bool TemporaryName::take(const std::string &folder, const std::function<bool(const std::string &)> &make)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = folder + '/' + freshName();
        // Held before the file is made, so that no signal finds it unlisted.
        const int slot = hold(path);
        if (make(path)) {
            m_path = std::move(path);
            m_slot = slot;
            return true;
        }
        const int error = errno;
        letGo(slot);
        errno = error;
        if (error != EEXIST)
            return false;
    }
    return false;
}

void TemporaryName::release() noexcept
{
    letGo(m_slot);
    m_slot = -1;
    m_path.clear();
}

void TemporaryName::remove() noexcept
{
    if (held())
        unlink(m_path.c_str());
    release();
}

} // namespace zorvek
