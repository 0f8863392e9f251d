// Command lines that are almost right: each is refused as bad usage (exit code 2) with a line
// that names the option and the value, and nothing is written or searched.
#include <gtest/gtest.h>

#include "ProgramRun.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test its own directory with one valid report in it. The program runs as a separate
// process, so only its exit code, its two output streams and the files it leaves can be checked.
class CliUsageErrors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time out of each
        // other's directory.
        dir = fs::temp_directory_path() / ("corvane-usage-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        report = (dir / "study.rpx").string();
        // The report is real, so that a refused command line fails because of the doubtful
        // argument and not because the report is missing. If creating it fails, the assertion ends
        // SetUp and the test body is not run.
        const ProgramRun made = RunProgram(
            CorvaneCli(), {"report", "new", report, "--family", "sample", "--sensor", "2"}, dir);
        ASSERT_EQ(made.code, 0) << made.err;
    }
    void TearDown() override { fs::remove_all(dir); }

    // RunProgram removes its two capture files before it returns, so they do not show up in this
    // list.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir;
    std::string report;
};

} // namespace

TEST_F(CliUsageErrors, EachDoubtfulLineNamesItsOptionAndValue)
{
    // This path is never created, while the report serves further down as a path that exists but
    // is not a directory.
    const std::string missing = (dir / "missing").string();
    const std::string created = (dir / "new.rpx").string();
    // Each case pairs a command line with the fragments its error must contain. Where an option is
    // given twice, both values are listed, so the message has to show the conflict and not just
    // one side of it.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> named; // what the error line must contain
    } cases[] = {
        {{"report", "export", report, "-o", ""}, {"--output", "''"}},
        {{"report", "export", report, "--format", "csv", "--format", "tsv"}, {"--format", "'csv'", "'tsv'"}},
        {{"report", "convert", report, ""}, {"OUT", "''"}},
        {{"meters", "scan", "--port-dir", missing}, {"--port-dir", missing, "No such file or directory"}},
        {{"meters", "scan", "--port-dir", report}, {"--port-dir", report, "Not a directory"}},
        {{"meters", "read", "--meter", "abc", "--no-usb", "--rs232", "none"}, {"--meter", "'abc'"}},
        {{"meters", "read", "--meter", "0", "--meter", "1"}, {"--meter", "'0'", "'1'"}},
        {{"meters", "read", "--meter", "0", "--count", "x"}, {"--count", "'x'"}},
        {{"run", report, "--meter", "abc"}, {"--meter", "'abc'"}},
        {{"run", report, "--meter", "0", "--port-dir", missing}, {"--port-dir", missing}},
        {{"run", report, "--meter", "0", "-o", ""}, {"--output", "''"}},
        {{"run", report, "--meter", "0", "--cycles", "2", "--cycles", "3"}, {"--cycles", "'2'", "'3'"}},
        {{"run", report, "--meter", "0", "--rs232", "usb"}, {"--rs232", "'usb'"}},
        {{"report", "new", created, "--family", "sample", "--sensor", "2", "--protocol", "blank,sample:1.5,blank"},
         {"sample:1.5"}},
        {{"report", "new", created, "--family", "sample", "--sensor", "2", "--protocol", "blank,sample,blank,"},
         {"--protocol", "'blank,sample,blank,'"}},
        {{"report", "new", created, "--family", "sample", "--sensor", "2", "--protocol", "blank,,sample,blank"},
         {"--protocol", "'blank,,sample,blank'"}},
        // 2^31 - 1 readings a cycle fit the file's 32-bit count once, not twice.
        {{"report", "new", created, "--family", "sample", "--sensor", "2", "--drift", "off", "--protocol",
          "sample:2147483647", "--cycles", "2"},
         {"--protocol", "'sample:2147483647'", "--cycles 2"}},
        {{"report", "new", created, "--family", "sample", "--sensor", "2", "--drift", "off", "--protocol",
          "sample:1073741824,sample:1073741824"},
         {"--protocol", "2147483647"}},
        {{"report", "new", created, "--family", "sample", "--sensor", "2", "--cycles", "0x10"}, {"--cycles", "'0x10'"}},
    };
    // Taken once, before the first case: a file left behind by one command would also fail the
    // cases after it.
    const std::vector<std::string> before = Entries();
    for (const auto& c : cases) {
        std::string line;
        // The brackets make empty arguments visible in the failure trace.
        for (const std::string& a : c.args)
            line += "[" + a + "] ";
        SCOPED_TRACE(line);
        const ProgramRun r = RunProgram(CorvaneCli(), c.args, dir);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes written to standard output";
        // The fragments may stand anywhere in the error output and in any order, which leaves the
        // wording of the message free.
        for (const std::string& named : c.named)
            EXPECT_NE(r.err.find(named), std::string::npos) << "'" << named << "' not in: " << r.err;
        EXPECT_EQ(Entries(), before);
    }
}

TEST_F(CliUsageErrors, TheLargestPlannedTotalIsStillAccepted)
{
    const std::string created = (dir / "big.rpx").string();
    // 2147483646 samples and one blank make 2147483647 = 2^31 - 1, the most that a signed 32-bit
    // count can hold. The refused pair of 1073741824 each comes to 2^31, just one more.
    const ProgramRun r = RunProgram(CorvaneCli(),
                                    {"report", "new", created, "--family", "sample", "--sensor", "2", "--drift",
                                     "off", "--protocol", "sample:2147483646,blank"},
                                    dir);
    ASSERT_EQ(r.code, 0) << r.err;
    // Reading the report back shows that the total survived being written to the file, not only
    // that the command line was accepted.
    const ProgramRun show = RunProgram(CorvaneCli(), {"report", "show", created}, dir);
    EXPECT_EQ(show.code, 0) << show.err;
    EXPECT_NE(show.out.find("2147483647 readings planned"), std::string::npos) << show.out;
}
