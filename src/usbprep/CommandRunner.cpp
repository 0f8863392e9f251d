/*
 * Starts a child process, polls it until it ends or the time limit passes, and reports the outcome
 * in a CommandResult. exitCode keeps its initial -1 unless the child exited by itself.
 */
#include "usbprep/CommandRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace usbprep
{

CommandResult SpawnCommandRunner::Run(const std::vector<std::string>& argv)
{
    CommandResult result;
    if (argv.empty()) {
        result.error = "no program given";
        return result;
    }
    // The pointers refer to argv's own strings, which outlive the spawn; the closing null marks
    // the end of the list.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp returns the error number itself, hence strerror(rc) and not errno.
    const int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        result.error = argv[0] + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            result.error = std::string("waitpid: ") + std::strerror(errno);
            return result;
        }
        // The child's end is tested before the deadline, so one that finishes during the last
        // pause still counts as done. After the kill, the blocking waitpid collects the child,
        // which would otherwise remain as a zombie.
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.error = argv[0] + ": did not end in time";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
        if (result.exitCode != 0)
            result.error = argv[0] + ": exit code " + std::to_string(result.exitCode);
    } else {
        result.error = argv[0] + ": ended by a signal";
    }
    return result;
}

} // namespace usbprep
