// Atomic replacement: a failure at any step leaves the previous file as it was and no
// temporary file behind.
#include <gtest/gtest.h>

#include "ScratchFiles.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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
