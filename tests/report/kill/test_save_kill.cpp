// Saves killed part-way: a child process saves a report at the store's limit and is killed with
// SIGKILL at a random moment. Whatever the moment, the file is the previous one or a complete new
// one, at most the killed save's hidden temporary file is left, and the next save of the file
// succeeds and removes it.
//
// 100 kills land in the part of the save that touches the disk (the atomic replacement of the
// file with the report's bytes); a few more land anywhere in whole saves (which serialise
// straight into the temporary file and check it before the rename; under the sanitizers one
// whole save of 65,535 records takes seconds).
#include <gtest/gtest.h>

#include "../LargeReport.h"
#include "../ScratchFiles.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Archive.h"
#include "report/AtomicFile.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "runtime/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace
{

constexpr int kKills = 100;
constexpr int kWholeSaveKills = 3;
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

// A child that runs `save` until it is killed, writing one byte to `done` (a non-blocking pipe)
// after each completed save. It exits with 1 when a save fails.
template <class Save> pid_t StartSaving(Save save, int& done)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        for (;;) {
            if (!save())
                _exit(1);
            const char byte = 's';
            if (write(fds[1], &byte, 1) != 1)
                _exit(1);
        }
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    done = fds[0];
    return pid;
}

// The index of the candidate whose bytes the file holds, or -1. The file is compared in chunks:
// reading a whole copy of it after each kill costs more than the kill itself under the
// sanitizers.
int MatchingCandidate(const std::string& path, const std::vector<const std::vector<uint8_t>*>& candidates)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    std::vector<bool> alive(candidates.size(), false);
    if (fstat(fd, &st) == 0) {
        for (size_t i = 0; i < candidates.size(); ++i)
            alive[i] = candidates[i]->size() == static_cast<size_t>(st.st_size);
    }
    std::vector<uint8_t> chunk(1 << 20);
    size_t at = 0;
    for (;;) {
        const ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            alive.assign(alive.size(), false);
            break;
        }
        if (n == 0)
            break;
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (alive[i] && (at + static_cast<size_t>(n) > candidates[i]->size() ||
                             std::memcmp(candidates[i]->data() + at, chunk.data(), static_cast<size_t>(n)) != 0))
                alive[i] = false;
        }
        at += static_cast<size_t>(n);
    }
    close(fd);
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (alive[i] && at == candidates[i]->size())
            return static_cast<int>(i);
    }
    return -1;
}

int CompletedSaves(int done)
{
    int count = 0;
    char bytes[64];
    ssize_t n = 0;
    while ((n = read(done, bytes, sizeof bytes)) > 0)
        count += static_cast<int>(n);
    return count;
}

class SaveKill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = FreshTestFolder("corvane_save_kill_");
        path = (dir / kName).string();
        previous = large_report::ReportBytes(large_report::kMostRecords);
        ASSERT_TRUE(large_report::Load(previous, large_report::kMostRecords, doc));
        ASSERT_TRUE(WriteFileAtomically(path, previous.data(), previous.size()).ok());
    }
    void TearDown() override { fs::remove_all(dir); }

    // Kills `kills` children running `save`, each at a random moment within `window`, and checks
    // the folder after each kill. `written` are the byte sequences a completed save may leave;
    // empty: any file that reads clean with all records.
    template <class Save>
    void KillRepeatedly(int kills, Save save, std::chrono::microseconds window,
                        const std::vector<std::vector<uint8_t>>& written = {})
    {
        const unsigned seed = std::random_device{}();
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        std::uniform_int_distribution<long> moment(0, window.count());
        std::vector<std::string> left;
        const std::vector<uint8_t>* old = &previous; // what the file holds before each kill
        for (int kill = 0; kill < kills && !HasFailure(); ++kill) {
            SCOPED_TRACE("kill " + std::to_string(kill));
            int done = -1;
            const pid_t child = StartSaving(save, done);
            ASSERT_GT(child, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
            ::kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            const int completed = CompletedSaves(done);
            close(done);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "a save failed";
            if (completed > 0) {
                ++savesAfterAKill;
                for (const std::string& name : left)
                    EXPECT_FALSE(fs::exists(dir / name)) << name << " was not removed";
            }
            left = Temporaries(dir);
            EXPECT_LE(left.size(), 1u);
            // The previous file or a whole one of a completed save.
            std::vector<const std::vector<uint8_t>*> candidates = {old};
            for (const auto& bytes : written)
                candidates.push_back(&bytes);
            const int match = MatchingCandidate(path, candidates);
            if (match == 0)
                continue;
            if (written.empty()) {
                previous = ReadAll(path);
                old = &previous;
                CCorvaneDoc back;
                EXPECT_TRUE(large_report::Load(previous, large_report::kMostRecords, back));
            } else {
                ASSERT_GT(match, 0) << "the file is neither the previous one nor a complete new one";
                old = candidates[static_cast<size_t>(match)];
            }
        }
        // The next save after the last kill succeeds and leaves the report alone in the folder.
        ASSERT_TRUE(save());
        EXPECT_EQ(Entries(dir), std::vector<std::string>{kName});
        previous = ReadAll(path);
    }

    fs::path dir;
    std::string path;
    CCorvaneDoc doc;
    ScriptedDialogs dialogs;
    std::vector<uint8_t> previous;
    int savesAfterAKill = 0;
};

template <class Work> std::chrono::microseconds TimeOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

TEST_F(SaveKill, KilledSavesLeaveThePreviousOrACompleteFile)
{
    // The replacement of the file with the bytes of a save; two versions, so a completed write
    // always changes the file.
    std::vector<std::vector<uint8_t>> versions;
    for (const char16_t* author : {u"first", u"second"}) {
        doc.author = author;
        Archive ar = Archive::ForStoring();
        WriteReport(ar, doc);
        versions.push_back(ar.TakeBytes());
    }
    for (const auto& bytes : versions)
        ASSERT_EQ(CCorvaneDoc::WriteCheck(bytes), 0);
    size_t next = 0;
    auto replace = [&] {
        const std::vector<uint8_t>& bytes = versions[next++ % versions.size()];
        return WriteFileAtomically(path, bytes.data(), bytes.size()).ok();
    };
    // Moments over one and a half writes: most kills land inside the first write of a child,
    // some after it completed, which shows that a save after a kill succeeds and cleans up.
    const auto write = TimeOf([&] { ASSERT_TRUE(replace()); });
    previous = ReadAll(path);
    const auto writeKills = TimeOf([&] { KillRepeatedly(kKills, replace, write * 3 / 2, versions); });

    // Whole saves, killed anywhere in them.
    auto save = [&] { return doc.SaveReport(path, dialogs) && !doc.fileCheckFailed; };
    const auto whole = TimeOf([&] { ASSERT_TRUE(save()); });
    previous = ReadAll(path);
    const auto saveKills = TimeOf([&] { KillRepeatedly(kWholeSaveKills, save, whole * 3 / 2); });
    EXPECT_GT(savesAfterAKill, 0) << "no child completed a save";
    std::cout << "one write " << write.count() / 1000 << " ms, " << kKills << " kills in writes "
              << writeKills.count() / 1000 << " ms; one save " << whole.count() / 1000 << " ms, "
              << kWholeSaveKills << " kills in saves " << saveKills.count() / 1000 << " ms; "
              << savesAfterAKill << " saves completed after a kill\n";
}

} // namespace
