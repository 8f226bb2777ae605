// Start-up of the real program against a minimal Qt Widgets program: from
// exec to the first window exposed, on the offscreen platform, the two
// started alternately; and a minimal one with one label, which shows what
// the fonts alone cost. Usage: bench_startup [rounds]
#include "bench/BenchHarness.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace zorvek::bench;

namespace {

// Starts the program with the probe preloaded and waits for it to end.
void startAndWait(const std::string &program, const std::vector<std::string> &environment,
                  const char *argument = nullptr)
{
    std::vector<char *> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string &entry : environment)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(argument), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        std::perror(program.c_str());
        std::exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not end at its first window\n", program.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("QT_", 0) != 0 && text.rfind("LD_PRELOAD=", 0) != 0)
            environment.push_back(text);
    }
    environment.emplace_back("QT_QPA_PLATFORM=offscreen");
    // Qt warns, on each start, of a missing runtime folder.
    if (!std::getenv("XDG_RUNTIME_DIR"))
        environment.emplace_back("XDG_RUNTIME_DIR=" + std::string(ZORVEK_RUNTIME_DIR));
    environment.emplace_back("LD_PRELOAD=" ZORVEK_STARTUP_PROBE);

    const std::vector<Candidate> candidates = {
        {"start-up", [&] { startAndWait(ZORVEK_EXECUTABLE, environment); }},
        {"minimal", [&] { startAndWait(ZORVEK_MINIMAL_EXECUTABLE, environment); }},
        {"minimal with a label", [&] { startAndWait(ZORVEK_MINIMAL_EXECUTABLE, environment, "--label"); }},
    };
    const std::vector<Timing> timings = runInterleaved(candidates, rounds, 3);
    printMedians(timings);
    printRatio(timings, "start-up", "minimal");
    // What any window with text pays for its fonts, for scale.
    printRatio(timings, "minimal with a label", "minimal");
    printRatio(timings, "start-up", "minimal with a label");
    return 0;
}
