// After an update is installed and the program restarts, a later launch hands
// its arguments to the restarted (new) program.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/files.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

// Starts the old build as a child process with its output in a log, waits until the new build
// reports that it holds the instance, then launches the program again and checks that the argument
// arrives in the first process. The restart has to keep the process id, because the exit status is
// collected from the id that the spawn returned.
extern char** environ;

namespace {

namespace fs = std::filesystem;

using qb::test::slurp;

// Returns what the command prints to standard output. The exit status is dropped, and a failed
// popen looks like empty output.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    return out;
}

TEST(RestartHandOverTest, ALaterLaunchReachesTheRestartedProgram) {
    qb::test::TempDir tmp;
    const fs::path& dir = tmp.path();
    const fs::path program = dir / "quillarbent";
    const fs::path package = dir / "package";
    const fs::path runtime = dir / "run";
    const fs::path log = dir / "first.log";
    fs::copy_file(QB_HANDOVER_OLD, program);
    fs::copy_file(QB_HANDOVER_NEW, package);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output stays open across the restart, so the old and the new program write to this
    // one log in order.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string a0 = program.string(), a1 = runtime.string(), a2 = package.string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    pid_t first = 0;
    ASSERT_EQ(posix_spawn(&first, a0.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Kills and collects the child when a failed assertion leaves the test early. It holds a
    // reference, so setting first to 0 after the normal wait disarms it.
    struct Reaper {
        pid_t& pid;
        ~Reaper() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{first};

    // Wait (with a guard against hangs) until the restarted program holds the instance.
    for (int i = 0; i < 1200 && slurp(log).find("new primary") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop gives up after 1200 sleeps of 50 ms, about one minute; a timeout then fails here
    // with the log printed.
    ASSERT_NE(slurp(log).find("new primary"), std::string::npos) << slurp(log);

    std::string command = "'";
    command += program.string() + "' '" + runtime.string() + "' hello";
    EXPECT_EQ(run(command), "handed over\n");
    int status = 0;
    // Waiting for the exit before the log is read makes sure its last line has been written.
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    first = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(slurp(log), "old primary\nnew primary\nreceived hello\n");
}

}  // namespace
