// corvane-cli meters, called in-process with meters simulated inside the process.
#include "cli/Commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the meters command inside the test process against simulated meters and judges it by exit
// code and printed text. Meters() passes the arguments on and gathers the code and both streams
// into one result, and Lines() cuts the output up where a test looks at single lines. The tests go
// from listing and reading through failures, zeroing and device information to refused command
// lines. They expect 0 for success, 1 when a meter is missing or faulty, and 2 for wrong usage.
struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

CliRun Meters(std::vector<std::string> args)
{
    std::ostringstream out, err;
    CliRun run;
    run.code = RunMetersCommand(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line break and reports no extra line after a final one, so "a\nb\n" gives
    // two entries. The size checks rely on that.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(MetersCli, ScanListsIndexLabelAndStatus)
{
    const CliRun run = Meters({"scan", "--simulate", "--no-usb"});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0\tOzzel Meter Via RS232 - COM:1\tStandby");
    EXPECT_EQ(lines[1], "1\tOzzel Meter Via RS232 - COM:2\tStandby");
}

TEST(MetersCli, ReadPrintsOneLinePerReadingInSi)
{
    const CliRun tsv = Meters({"read", "--simulate", "--no-usb", "--meter", "1", "--count", "2",
                            "--signal", "list:0.00123,-0.0004"});
    ASSERT_EQ(tsv.code, 0) << tsv.err;
    const auto lines = Lines(tsv.out);
    ASSERT_EQ(lines.size(), 2u);
    // The first value of the list went to the identification.
    EXPECT_EQ(lines[0].substr(0, 9), "1\t-0.0004");
    // The list has two values and wraps round: identification took 0.00123, reading 1 took
    // -0.0004, and reading 2 gets 0.00123 again.
    EXPECT_EQ(lines[1].substr(0, 9), "2\t0.00123");
    // The time differs from run to run, so its length stands in for its text. The date in the
    // sample string is a pattern of 24 characters.
    EXPECT_EQ(lines[0].size(), std::string("1\t-0.0004\t2026-01-02T03:04:05.678Z").size());
    EXPECT_EQ(lines[0].back(), 'Z');

    const CliRun json = Meters({"read", "--simulate", "--no-usb", "--meter", "0", "--format", "json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto objects = Lines(json.out);
    ASSERT_EQ(objects.size(), 1u);
    // rfind from position 0 can match at the very start and nowhere else. The prefix ends where
    // the changing time begins.
    EXPECT_EQ(objects[0].rfind("{\"n\":1,\"value\":0.00123,\"unit\":\"SI\",\"time\":\"", 0), 0u) << objects[0];
}

TEST(MetersCli, FailuresPrintTheConnectionErrorText)
{
    const CliRun bad = Meters({"read", "--simulate", "--no-usb", "--meter", "0", "--fault", "letter-at:2"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("Connection Error: Received buffer is invalid "), std::string::npos) << bad.err;

    const CliRun missing = Meters({"read", "--simulate", "--no-usb", "--meter", "5"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("no meter with index 5"), std::string::npos) << missing.err;
}

TEST(MetersCli, ZeroAndInfo)
{
    const CliRun zero = Meters({"zero", "--simulate", "--no-usb", "--meter", "0", "--period", "100"});
    ASSERT_EQ(zero.code, 0) << zero.err;
    EXPECT_EQ(zero.out, "Meter 0 zeroed\n");
    const CliRun info = Meters({"info", "--simulate", "--no-usb", "--meter", "1"});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("model\tOld Ozzel Sensors to PC Interface\n"), std::string::npos);
    EXPECT_NE(info.out.find("port\t2\n"), std::string::npos);
}

TEST(MetersCli, InfoOfAMultiFrequencyMeterListsItsSixDeviceTexts)
{
    // With the RS232 meters left out and USB not disabled, index 0 is the multi-frequency meter,
    // which reports link 1.
    const CliRun info = Meters({"info", "--simulate", "--rs232", "none", "--meter", "0"});
    ASSERT_EQ(info.code, 0) << info.err;
    for (const char* line : {"family\t2\n", "link\t1\n", "serial\t1207\n", "hardware\t2.0\n", "software\t3.1.0\n",
                             "loader\t1.1\n", "technician\tSimulator\n", "model\tMF-2 simulated\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << " missing from:\n" << info.out;
}

TEST(MetersCli, UsageErrorsExitWith2)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"fly"},
        {"read", "--simulate"},                          // no --meter
        {"read", "--meter", "0", "--format", "xml"},
        {"read", "--meter", "0", "--count", "-1"},
        {"scan", "--rs232", "usb"},
        {"scan", "--port", "16"},
        {"scan", "--bogus"},
        {"scan", "--simulate", "--signal", "square:1"},
    };
    for (const auto& args : cases) {
        const CliRun run = Meters(args);
        // The first case has no arguments, so args[0] may be read for the message only after the
        // empty check.
        EXPECT_EQ(run.code, 2) << (args.empty() ? "" : args[0]) << " " << run.err;
        EXPECT_FALSE(run.err.empty());
    }
    const CliRun help = Meters({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--format"), std::string::npos);
}
