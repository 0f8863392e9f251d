// Atomic replacement: a failure at any step leaves the previous file as it was and no
// temporary file behind.
#include <gtest/gtest.h>

#include "ScratchFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "report/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = FreshTestFolder("corvane_atomic_");
        target = dir / "survey.rpx";
    }
    void TearDown() override { fs::remove_all(dir); }

    AtomicWriteResult Write(const std::vector<uint8_t>& bytes,
                            AtomicWriteFault fault = AtomicWriteFault::None)
    {
        return WriteFileAtomically(target.string(), bytes.data(), bytes.size(), fault);
    }

    fs::path dir;
    fs::path target;
};

TEST_F(AtomicFileTest, CreatesAndReplaces)
{
    const std::vector<uint8_t> first = {1, 2, 3};
    const std::vector<uint8_t> second(10000, 0xAB);
    ASSERT_TRUE(Write(first).ok());
    EXPECT_EQ(ReadAll(target), first);
    ASSERT_TRUE(Write(second).ok());
    EXPECT_EQ(ReadAll(target), second);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});
}

TEST_F(AtomicFileTest, InjectedFailuresKeepPreviousFile)
{
    const std::vector<uint8_t> previous = {'o', 'l', 'd', 0, 0xFF};
    ASSERT_TRUE(Write(previous).ok());
    for (AtomicWriteFault fault :
         {AtomicWriteFault::Write, AtomicWriteFault::Flush, AtomicWriteFault::Rename}) {
        SCOPED_TRACE(static_cast<int>(fault));
        const AtomicWriteResult r = Write(std::vector<uint8_t>(5000, 7), fault);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.message.find(target.string()), std::string::npos) << r.message;
        EXPECT_EQ(ReadAll(target), previous);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});
    }
}

TEST_F(AtomicFileTest, FailureWithoutPreviousFileLeavesNothing)
{
    EXPECT_FALSE(Write({1, 2}, AtomicWriteFault::Rename).ok());
    EXPECT_TRUE(Entries(dir).empty());
}

TEST_F(AtomicFileTest, KeepsPermissionsOfReplacedFile)
{
    ASSERT_TRUE(Write({1}).ok());
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(Write({2}).ok());
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(AtomicFileTest, ReplacesThroughSymbolicLink)
{
    const fs::path real = dir / "real.rpx";
    ASSERT_TRUE(WriteFileAtomically(real.string(), nullptr, 0).ok());
    fs::create_symlink(real, target);
    ASSERT_TRUE(Write({9, 9}).ok());
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(ReadAll(real), (std::vector<uint8_t>{9, 9}));
}

TEST_F(AtomicFileTest, MissingFolderIsAClearError)
{
    const std::string path = (dir / "no" / "such.rpx").string();
    const AtomicWriteResult r = WriteFileAtomically(path, nullptr, 0);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_NE(r.message.find("No such file or directory"), std::string::npos) << r.message;
}

} // namespace

// Content written in pieces: readable back before the rename, in place only after Commit(), and
// gone without a trace when the writer is dropped uncommitted.
TEST_F(AtomicFileTest, WriterInPieces)
{
    const std::vector<uint8_t> previous = {'o', 'l', 'd'};
    ASSERT_TRUE(Write(previous).ok());
    std::vector<uint8_t> content(300000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<uint8_t>(i * 13 + i / 977);
    {
        AtomicFileWriter file(target.string());
        for (size_t at = 0; at < content.size(); at += 70000)
            ASSERT_TRUE(file.Write(content.data() + at, std::min<size_t>(70000, content.size() - at)));
        file.StartFlush();
        const AtomicFileWriter::Content written = file.Written();
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(std::vector<uint8_t>(written.data(), written.data() + written.size()), content);
        EXPECT_EQ(ReadAll(target), previous);
        EXPECT_EQ(Entries(dir).size(), 2u); // the report and the hidden temporary file
    }
    EXPECT_EQ(ReadAll(target), previous);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});

    AtomicFileWriter file(target.string());
    ASSERT_TRUE(file.Write(content.data(), content.size()));
    ASSERT_TRUE(file.Commit().ok());
    EXPECT_EQ(ReadAll(target), content);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});
}

// After a failed write nothing more is written and the failure stays.
TEST_F(AtomicFileTest, WriterStopsAtTheFirstFailure)
{
    AtomicFileWriter file(target.string(), AtomicWriteFault::Write);
    const uint8_t byte = 1;
    EXPECT_FALSE(file.Write(&byte, 1));
    EXPECT_FALSE(file.Written().ok());
    const AtomicWriteResult r = file.Commit();
    EXPECT_EQ(r.error, ENOSPC);
    EXPECT_TRUE(Entries(dir).empty());
}


// A FIFO, a device or a /proc/self/fd link given as an export's target receives the bytes
// and stays what it is; a report never replaces one.
TEST_F(AtomicFileTest, NonRegularTargetsAreWrittenIntoOrRefused)
{
    const fs::path fifo = dir / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<uint8_t> bytes(100000, 'x');
    std::vector<uint8_t> received;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        uint8_t chunk[4096];
        ssize_t n;
        while (fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0)
            received.insert(received.end(), chunk, chunk + n);
        if (fd >= 0)
            ::close(fd);
    });
    const AtomicWriteResult r = WriteFileAtomically(fifo.string(), bytes.data(), bytes.size());
    reader.join();
    EXPECT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(received, bytes);
    EXPECT_TRUE(fs::is_fifo(fifo));

    // /dev/null and a descriptor's /proc link: written into, not replaced.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string procLink = "/proc/self/fd/" + std::to_string(pipeFds[1]);
    for (const std::string& path : {std::string("/dev/null"), procLink}) {
        SCOPED_TRACE(path);
        const AtomicWriteResult w = WriteFileAtomically(path, bytes.data(), 10);
        EXPECT_TRUE(w.ok()) << w.message;
    }
    char got[16] = {};
    EXPECT_EQ(::read(pipeFds[0], got, sizeof got), 10);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A report's save refuses them all, naming the target and the reason.
    for (const std::string& path : {fifo.string(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        const AtomicWriteResult w =
            WriteFileAtomically(path, bytes.data(), 10, {}, NonRegularTarget::Refuse);
        EXPECT_FALSE(w.ok());
        EXPECT_EQ(w.message, "cannot replace " + path + ": it is not a regular file");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"pipe.txt"});
}

// A dangling link names the file to create: the link stays, the file appears where it points.
TEST_F(AtomicFileTest, DanglingLinkIsFollowedToTheFileItNames)
{
    fs::create_directories(dir / "data");
    fs::create_symlink("data/real.rpx", target); // relative, to a file not made yet
    ASSERT_TRUE(Write({4, 2}).ok());
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(ReadAll(dir / "data" / "real.rpx"), (std::vector<uint8_t>{4, 2}));
    // A chain, and a loop, which is refused.
    fs::create_symlink("survey.rpx", dir / "chain.rpx");
    ASSERT_TRUE(WriteFileAtomically((dir / "chain.rpx").string(), nullptr, 0).ok());
    EXPECT_TRUE(ReadAll(dir / "data" / "real.rpx").empty());
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    const AtomicWriteResult loop = WriteFileAtomically((dir / "loop1").string(), nullptr, 0);
    EXPECT_EQ(loop.error, ELOOP) << loop.message;
    EXPECT_TRUE(fs::is_symlink(dir / "loop1"));
}

// A file without write permission is not replaced, not even by the administrator.
TEST_F(AtomicFileTest, WriteProtectedFileIsRefused)
{
    ASSERT_TRUE(Write({1, 2, 3}).ok());
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const AtomicWriteResult r = Write({7});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.message, target.string() + " is read-only");
    EXPECT_EQ(ReadAll(target), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});
}

// The seam fails the Nth call of a step with the given error: the message names the file
// and the system's reason, and nothing in the folder changes.
TEST_F(AtomicFileTest, NthCallOfEachStepFails)
{
    const std::vector<uint8_t> previous = {'o', 'l', 'd'};
    ASSERT_TRUE(Write(previous).ok());
    const struct {
        AtomicWriteFaultPlan plan;
        std::string reason;
    } cases[] = {
        {{AtomicWriteFault::Write, 1, ENOSPC}, "cannot write " + target.string() + ": No space left on device"},
        {{AtomicWriteFault::Write, 3, EDQUOT}, "cannot write " + target.string() + ": Disk quota exceeded"},
        {{AtomicWriteFault::Write, 2, EIO}, "cannot write " + target.string() + ": Input/output error"},
        {{AtomicWriteFault::Flush, 1, EIO}, "cannot flush to disk " + target.string() + ": Input/output error"},
        {{AtomicWriteFault::Rename, 1, EXDEV}, "cannot replace " + target.string() + ": Invalid cross-device link"},
        {{AtomicWriteFault::Rename, 1, EROFS}, "cannot replace " + target.string() + ": Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        AtomicFileWriter file(target.string(), c.plan);
        for (int piece = 0; piece < 4; ++piece) {
            const std::vector<uint8_t> bytes(1000, static_cast<uint8_t>(piece));
            file.Write(bytes.data(), bytes.size());
        }
        const AtomicWriteResult r = file.Commit();
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.message, c.reason);
        EXPECT_EQ(ReadAll(target), previous);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});
    }
    // A fault planned for a later call than there are leaves the write whole.
    AtomicFileWriter file(target.string(), AtomicWriteFaultPlan(AtomicWriteFault::Write, 5));
    file.Write(previous.data(), 1);
    EXPECT_TRUE(file.Commit().ok());
    EXPECT_EQ(ReadAll(target), std::vector<uint8_t>{'o'});
}

// The sweep of what a killed save left removes only our own temporary files: a user's file
// named like one stays, and so does the live file of a save going on elsewhere.
TEST_F(AtomicFileTest, SweepRemovesOnlyOurOwnStaleTemporaries)
{
    ASSERT_TRUE(Write({1}).ok());
    // A save killed after it made its temporary file: it exits without cleaning up.
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFileWriter file(target.string());
        file.Write(reinterpret_cast<const uint8_t*>("half"), 4);
        ::_exit(file.ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(Entries(dir).size(), 2u) << "the killed save's temporary file";
    std::ofstream(dir / ".survey.rpx.notes1") << "my notes";

    ASSERT_TRUE(Write({2}).ok());
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{".survey.rpx.notes1", "survey.rpx"}));
    EXPECT_EQ(ReadAll(dir / ".survey.rpx.notes1"), (std::vector<uint8_t>{'m', 'y', ' ', 'n', 'o', 't', 'e', 's'}));
}

// New files get 0666 less the umask without the save touching the process's umask.
TEST_F(AtomicFileTest, NewFileModeFollowsTheUmaskWhichStays)
{
    const mode_t before = ::umask(027);
    ASSERT_TRUE(Write({1}).ok());
    const mode_t during = ::umask(before);
    EXPECT_EQ(during, 027);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A disk that is really full: a small tmpfs, where the administrator may mount one.
TEST_F(AtomicFileTest, AFullDiskForRealKeepsTheOldFile)
{
    // The test run is the administrator's, as scripts/test.sh sets it up (CI runs as root).
    ASSERT_EQ(::geteuid(), 0u) << "mounting a small file system needs the administrator";
    const fs::path small = dir / "small";
    fs::create_directories(small);
    ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k"), 0)
        << "no tmpfs here: " << std::strerror(errno);
    const fs::path file = small / "survey.rpx";
    const std::vector<uint8_t> old(24 * 1024, 'o');
    const AtomicWriteResult first = WriteFileAtomically(file.string(), old.data(), old.size());
    EXPECT_TRUE(first.ok()) << first.message;
    const std::vector<uint8_t> larger(56 * 1024, 'n');
    const AtomicWriteResult r = WriteFileAtomically(file.string(), larger.data(), larger.size());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, ENOSPC) << r.message;
    EXPECT_NE(r.message.find(file.string()), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("No space left on device"), std::string::npos) << r.message;
    EXPECT_EQ(ReadAll(file), old);
    EXPECT_EQ(Entries(small), std::vector<std::string>{"survey.rpx"});
    ::umount2(small.c_str(), MNT_DETACH);
}
