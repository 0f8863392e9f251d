#pragma once
// Runs a program with an argument vector (never through a shell) and waits for it.

#include <string>
#include <vector>

namespace usbprep
{

struct CommandResult {
    bool started = false;
    int exitCode = -1; // -1 when it did not start, was killed or timed out
    std::string error; // why it did not start or end normally
    bool ok() const { return started && exitCode == 0; }
};

class CommandRunner
{
public:
    virtual ~CommandRunner() = default;
    virtual CommandResult Run(const std::vector<std::string>& argv) = 0;
};

// The real one: posix_spawnp, waits up to timeoutMs, then kills the child and reaps it.
class SpawnCommandRunner final : public CommandRunner
{
public:
    explicit SpawnCommandRunner(int timeoutMs = 30000) : timeoutMs_(timeoutMs) {}
    CommandResult Run(const std::vector<std::string>& argv) override;

private:
    int timeoutMs_;
};

} // namespace usbprep
