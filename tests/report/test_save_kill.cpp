// Saves killed part-way: a child process saves a report at the store's limit over and over and
// is killed with SIGKILL at random moments. Whatever the moment, the file is the previous one or
// the complete new one, at most the killed save's hidden temporary file is left, and the next
// save of the file succeeds and removes it.
#include <gtest/gtest.h>

#include "LargeReport.h"
#include "ScratchFiles.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "report/CorvaneDoc.h"
#include "runtime/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKills = 100;
const char kName[] = "survey.rpx";

// The hidden temporary files of saves of kName.
std::vector<std::string> Temporaries(const fs::path& dir)
{
    std::vector<std::string> found;
    for (const std::string& name : Entries(dir)) {
        if (name.rfind(std::string(".") + kName + ".", 0) == 0)
            found.push_back(name);
    }
    return found;
}

// A child that saves `doc` to `path` until it is killed, writing one byte to `done` after each
// completed save.
pid_t StartSaving(CCorvaneDoc& doc, const std::string& path, int& done)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ScriptedDialogs dialogs;
        for (;;) {
            if (!doc.SaveReport(path, dialogs) || doc.fileCheckFailed)
                _exit(1);
            const char byte = 's';
            if (write(fds[1], &byte, 1) != 1)
                _exit(1);
        }
    }
    close(fds[1]);
    done = fds[0];
    return pid;
}

TEST(SaveKill, KilledSavesLeaveThePreviousOrTheCompleteFile)
{
    const fs::path dir = FreshTestFolder("corvane_save_kill_");
    const std::string path = (dir / kName).string();
    CCorvaneDoc doc;
    ASSERT_TRUE(large_report::Load(large_report::ReportBytes(large_report::kMostRecords),
                                   large_report::kMostRecords, doc));
    ScriptedDialogs dialogs;
    ASSERT_TRUE(doc.SaveReport(path, dialogs));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(doc.SaveReport(path, dialogs));
    const auto oneSave = std::chrono::steady_clock::now() - start;
    const auto longest =
        std::chrono::duration_cast<std::chrono::microseconds>(oneSave * 6 / 5).count();

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<long> moment(0, longest);
    std::vector<std::string> left;
    int deadInTemporary = 0;
    for (int kill = 0; kill < kKills && !HasFailure(); ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int done = -1;
        const pid_t child = StartSaving(doc, path, done);
        ASSERT_GT(child, 0);
        // The first save after a kill completes and sweeps away what the kill left.
        char byte = 0;
        const bool saved = read(done, &byte, 1) == 1;
        for (const std::string& name : left)
            EXPECT_FALSE(fs::exists(dir / name)) << name << " was not removed";
        std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(done);
        ASSERT_TRUE(saved) << "the save after a kill failed";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child failed";

        left = Temporaries(dir);
        EXPECT_LE(left.size(), 1u);
        deadInTemporary += left.empty() ? 0 : 1;
        // The file is always a whole report: the one of a completed save.
        CCorvaneDoc back;
        EXPECT_TRUE(large_report::Load(ReadAll(path), large_report::kMostRecords, back));
    }
    ASSERT_TRUE(doc.SaveReport(path, dialogs));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{kName});
    // Not a condition of the test (the moments are random), but worth seeing when it is 0.
    RecordProperty("kills_inside_the_write", deadInTemporary);
    fs::remove_all(dir);
}

} // namespace
