// corvane-sim and corvane-cli as a user runs them: black box, through their processes.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The trailing slash lets each test append a bare program name, as in kBin + "corvane-cli meters
// scan".
const std::string kBin = std::string(CORVANE_BINARY_DIR) + "/src/";

// Runs a command line through the shell; answers its exit code and standard output.
int Capture(const std::string& command, std::string& out)
{
    // Cleared first, so a caller can pass the same string to several runs and still compare only
    // the latest output. Standard error is not collected; a test that wants it adds 2>&1 to its
    // command.
    out.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 512> buffer{};
    // A line longer than 511 characters arrives in several pieces, which the append joins again.
    // The loop ends when the command closes its output, and pclose then waits for its exit.
    while (fgets(buffer.data(), buffer.size(), pipe))
        out += buffer.data();
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Owns one simulator process and the read end of its standard output. If the pipe cannot be made,
// pid_ stays -1 and out_ null, so ReadLine answers an empty string and the test's check of the
// header line fails.
class SimProcess {
public:
    explicit SimProcess(const std::string& args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            // With exec the shell is replaced by the simulator, so pid_ is the simulator's own
            // process and the signal from Stop reaches it instead of a shell in between.
            const std::string command = "exec " + kBin + "corvane-sim " + args;
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit ends the child without flushing stdio buffers
            // inherited from the test process or running its exit handlers.
            _exit(127);
        }
        // The parent must give up its copy of the write end, or ReadLine would never see end of
        // file after the simulator has ended.
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
    }
    ~SimProcess()
    {
        // Covers a test that a failed ASSERT leaves before Stop. After Stop the process has been
        // reaped and its number may belong to another one, hence the check of waited_.
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_)
            fclose(out_);
    }
    // Blocks until a whole line has come, which also makes the test wait for the simulator to
    // start. End of file and a blank line both give an empty string.
    std::string ReadLine()
    {
        std::array<char, 512> buffer{};
        if (!out_ || !fgets(buffer.data(), buffer.size(), out_))
            return {};
        std::string line = buffer.data();
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }
    // Sends the signal and answers the exit code (-1 if it did not exit normally).
    int Stop(int signal)
    {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    bool waited_ = false;
};

} // namespace

TEST(CorvaneSim, ScanAndReadThroughTheCliThenStopCleanly)
{
    SimProcess sim("--ozzel 2 --measure-ms 50 --signal constant:0.00123");
    const std::string header = sim.ReadLine();
    ASSERT_EQ(header.rfind("Port directory: ", 0), 0u) << header;
    // "Port directory: " is 16 characters long, so the rest of the line is the path.
    const std::string dir = header.substr(16);
    EXPECT_EQ(sim.ReadLine().rfind("COM1\tozzel\t", 0), 0u);
    EXPECT_EQ(sim.ReadLine().rfind("COM2\tozzel\t", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir + "/COM1"));

    std::string out;
    ASSERT_EQ(Capture(kBin + "corvane-cli meters scan --no-usb --port-dir " + dir, out), 0);
    EXPECT_EQ(out, "0\tOzzel Meter Via RS232 - COM:1\tStandby\n1\tOzzel Meter Via RS232 - COM:2\tStandby\n");

    ASSERT_EQ(Capture(kBin + "corvane-cli meters read --no-usb --port-dir " + dir + " --meter 1 --count 2", out), 0);
    // The first ten characters are the count, a tab, the seven characters of 0.00123 and a tab.
    // What follows on the line is left unchecked.
    EXPECT_EQ(out.substr(0, 10), "1\t0.00123\t");
    EXPECT_NE(out.find("\n2\t0.00123\t"), std::string::npos) << out;

    // Stop returns only after the process has ended, so the directory check below cannot run ahead
    // of the cleanup.
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::exists(dir)); // everything it created is gone
}

TEST(CorvaneSim, SigintAlsoEndsCleanlyAndBadUsageExits2)
{
    SimProcess sim("--ozzel 1");
    const std::string header = sim.ReadLine();
    ASSERT_EQ(header.rfind("Port directory: ", 0), 0u);
    EXPECT_EQ(sim.Stop(SIGINT), 0);
    EXPECT_FALSE(std::filesystem::exists(header.substr(16)));

    std::string out;
    EXPECT_EQ(Capture(kBin + "corvane-sim --ozzel 99 2>/dev/null", out), 2);
    EXPECT_EQ(Capture(kBin + "corvane-sim --ozzel 1 --fault melt 2>/dev/null", out), 2);
    EXPECT_EQ(Capture(kBin + "corvane-sim --help", out), 0);
    for (const char* option : {"--ozzel", "--dir", "--signal", "--fault", "--period", "--measure-ms"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
}

TEST(CorvaneSim, CliReportsAConnectionErrorAndExitsNonZero)
{
    // The identification takes the first reading, so the letter in the second one spoils the
    // reading the command asked for.
    SimProcess sim("--ozzel 1 --measure-ms 50 --fault letter-at:2");
    const std::string header = sim.ReadLine();
    ASSERT_EQ(header.rfind("Port directory: ", 0), 0u);
    std::string out;
    const int code = Capture(kBin + "corvane-cli meters read --no-usb --port-dir " + header.substr(16) +
                                 " --meter 0 2>&1", out);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("Connection Error: Received buffer is invalid "), std::string::npos) << out;
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST(CorvaneSim, AStepFaultHitsItsOccurrenceAndTheMeterComesBack)
{
    // Each read identifies the meter first (a TMR and its reading), then reads: the third
    // reading is the second read's own, and it is lost.
    SimProcess sim("--ozzel 1 --measure-ms 50 --fault ozzel-reading:drop:3");
    const std::string header = sim.ReadLine();
    ASSERT_EQ(header.rfind("Port directory: ", 0), 0u) << header;
    const std::string dir = header.substr(16);
    std::string out;
    // The first command uses up ozzel-identify and ozzel-reading 1. The meter stays identified, so
    // the second command's two TMRs count as readings 2 and 3, and the third command gets 4 and 5.
    ASSERT_EQ(Capture(kBin + "corvane-cli meters read --no-usb --port-dir " + dir + " --meter 0", out), 0) << out;
    EXPECT_EQ(Capture(kBin + "corvane-cli meters read --no-usb --port-dir " + dir + " --meter 0 2>&1", out), 1);
    EXPECT_NE(out.find("Connection Error: Received buffer is invalid "), std::string::npos) << out;
    ASSERT_EQ(Capture(kBin + "corvane-cli meters read --no-usb --port-dir " + dir + " --meter 0", out), 0)
        << "once the fault is gone";
    EXPECT_EQ(sim.Stop(SIGTERM), 0);

    EXPECT_EQ(Capture(kBin + "corvane-sim --ozzel 1 --fault ozzel-tmr:melt 2>/dev/null", out), 2);
    EXPECT_EQ(Capture(kBin + "corvane-sim --ozzel 1 --fault pryne-info-data:late:0 2>/dev/null", out), 2);
    EXPECT_EQ(Capture(kBin + "corvane-sim --help", out), 0);
    for (const char* text : {"STEP:KIND[:N]", "ozzel-identify", "pryne-E-command", "disconnect"})
        EXPECT_NE(out.find(text), std::string::npos) << text;
}
