// Black-box tests of 'corvane-cli report new': the wizard's defaults and checks, read back
// from the report file the program wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"

namespace fs = std::filesystem;

namespace {

using NewRun = ProgramRun;


// Gives each test an empty directory of its own and two ways to start the program: Run for tests
// that look at the exit code and output, Create for tests that look at the saved report.
class ReportNew : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name together keep tests apart when several run at once. A
        // directory left behind under the same name is cleared before use.
        dir = fs::temp_directory_path() /
              ("corvane-report-new-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    NewRun Run(std::vector<std::string> args)
    {
        // The subcommand goes in front, so callers pass only the report path and the options.
        args.insert(args.begin(), {"report", "new"});
        return RunProgram(CorvaneCli(), std::move(args), dir);
    }

    // Creates OUT.rpx from `args` and reads it back.
    bool Create(const std::vector<std::string>& args, CCorvaneDoc& doc)
    {
        std::vector<std::string> all = {(dir / "out.rpx").string()};
        all.insert(all.end(), args.begin(), args.end());
        // The run is kept in a member so that a test can print its error output after Create has
        // returned false.
        last = Run(all);
        if (last.code != 0)
            return false;
        // False therefore means either that the program failed or that its file could not be read
        // back. In the second case last.code is still 0.
        return LoadReport((dir / "out.rpx").string(), doc).status == ReportReadStatus::Ok;
    }

    fs::path dir;
    NewRun last;
};

} // namespace

TEST_F(ReportNew, FamilyDefaultsOfTheWizard)
{
    struct Case {
        std::vector<std::string> args;
        int64_t family;
        int64_t columns;
        int64_t graph;
        bool drift;
    };
    // The drift family is given without --sensor, which the other three cases name.
    const std::vector<Case> cases = {
        {{"--family", "sample", "--sensor", "2"}, 1, 4289, 0, true},
        {{"--family", "core", "--sensor", "3"}, 2, 4165, 1, false},
        {{"--family", "surface", "--sensor", "4"}, 3, 4163, 2, false},
        {{"--family", "drift"}, 4, 4169, 1, false},
    };
    for (const Case& c : cases) {
        // A new document for each case keeps a value loaded earlier from satisfying a later check.
        CCorvaneDoc doc;
        ASSERT_TRUE(Create(c.args, doc)) << last.err;
        EXPECT_EQ(doc.reportFamily, c.family);
        EXPECT_EQ(doc.tableColumns, c.columns);
        EXPECT_EQ(doc.graphKind, c.graph);
        // Of the four families only the sample study starts with drift correction on. The drift
        // check itself stores 0 here.
        EXPECT_EQ(doc.driftCorrection, c.drift ? 1 : 0);
        EXPECT_EQ(doc.graphBackgroundColour, 0xFFFFFFu);
        EXPECT_EQ(doc.graphAxisColour, 0x000000u);
        // Red sits in the low byte of a colour, so 0x0000FF is a red plot line.
        EXPECT_EQ(doc.graphPlotColour, 0x0000FFu);
        EXPECT_EQ(doc.gridLowestColour, 0xFFFFFFu);
        EXPECT_EQ(doc.gridHighestColour, 0x000000u);
        EXPECT_EQ(doc.notationStyle, 0);
        EXPECT_EQ(doc.notationDigits, 4);
        EXPECT_EQ(doc.notationExponent, -4);
        EXPECT_EQ(doc.unitTable, (std::vector<structMeasureUnit>{{1, 0}, {2, 3}}));
        EXPECT_EQ(doc.cycles, 1);
        EXPECT_FALSE(doc.protocol.empty());
    }
}

TEST_F(ReportNew, DefaultProtocolOfASampleStudyWithItsFinalBlank)
{
    CCorvaneDoc doc;
    ASSERT_TRUE(Create({"--family", "sample", "--sensor", "7"}, doc)) << last.err;
    // No --protocol was given, so these three entries are the default: one sample entry (200)
    // between two blanks (100).
    ASSERT_EQ(doc.protocol.size(), 3u);
    EXPECT_EQ(doc.protocol[0].code, 100);
    EXPECT_EQ(doc.protocol[1].code, 200);
    EXPECT_EQ(doc.protocol[2].code, 100);
    EXPECT_EQ(doc.protocol[1].period, 5000.0f);
    // The whole output is compared, so any additional line would fail the test. The fields are
    // separated by tabs.
    EXPECT_EQ(last.out, (dir / "out.rpx").string() + "\t3 entries\t1 cycles\n");
}

TEST_F(ReportNew, GivenProtocolCyclesAndDepthWalk)
{
    CCorvaneDoc doc;
    ASSERT_TRUE(Create({"--family", "core", "--sensor", "3", "--protocol", "blank,sample:5:1000,blank",
                        "--cycles", "3", "--depth", "0,0.05,0.2", "--depth-stop", "--author", "Ann"},
                       doc))
        << last.err;
    ASSERT_EQ(doc.protocol.size(), 3u);
    // In "sample:5:1000" the first number is the iterations and the second the period in
    // milliseconds. A bare "blank" leaves both to the defaults.
    EXPECT_EQ(doc.protocol[1].iterations, 5);
    EXPECT_EQ(doc.cycles, 3);
    EXPECT_EQ(doc.autoDepth, 1);
    EXPECT_EQ(doc.depthInterruption, 1);
    // The three parts of --depth are start, increment and maximum, so "0,0.05,0.2" puts 0.05 here
    // and 0.2 in maxDepth.
    EXPECT_DOUBLE_EQ(doc.depthIncrement.ToDouble(), 0.05);
    EXPECT_DOUBLE_EQ(doc.maxDepth.ToDouble(), 0.2);
    EXPECT_EQ(doc.author, u"Ann");
}

TEST_F(ReportNew, CorrectionDefaultsBySensorAndKind)
{
    struct Case {
        std::vector<std::string> args;
        int64_t kind;
        double reference;
        double constant;
        int32_t same;
    };
    // Volume without --constant leaves sameSampleValue at 0, and typing 8 sets it to 1. Diameter
    // sets it even with no constant typed. The last case has no correction and must leave all four
    // fields at zero.
    const std::vector<Case> cases = {
        {{"--family", "sample", "--sensor", "2", "--correction", "mass"}, 1, 0.0, 10.0, 0},
        {{"--family", "sample", "--sensor", "2", "--correction", "volume"}, 2, 10.0, 0.0, 0},
        {{"--family", "sample", "--sensor", "2", "--correction", "volume", "--constant", "8"}, 2, 10.0, 8.0, 1},
        {{"--family", "core", "--sensor", "3", "--correction", "diameter"}, 3, 36.0, 0.0, 1},
        {{"--family", "sample", "--sensor", "7", "--correction", "height"}, 4, 25.0, 0.0, 0},
        {{"--family", "sample", "--sensor", "5"}, 0, 0.0, 0.0, 0},
    };
    for (const Case& c : cases) {
        CCorvaneDoc doc;
        ASSERT_TRUE(Create(c.args, doc)) << last.err;
        EXPECT_EQ(doc.specificKind, c.kind);
        EXPECT_DOUBLE_EQ(doc.specificReference.ToDouble(), c.reference) << c.kind;
        EXPECT_DOUBLE_EQ(doc.constantSampleValue.ToDouble(), c.constant) << c.kind;
        EXPECT_EQ(doc.sameSampleValue, c.same) << c.kind;
    }
    CCorvaneDoc container;
    ASSERT_TRUE(Create({"--family", "sample", "--sensor", "2", "--container", "0.5"}, container));
    EXPECT_EQ(container.containerCorrection, 1);
    // The value is stored with its sign turned: 0.5 on the command line is read back as -0.5.
    EXPECT_DOUBLE_EQ(container.containerSusceptibility.ToDouble(), -0.5) << "kept negated";
}

TEST_F(ReportNew, RefusalsPrintTheWizardsMessage)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // Several cases sit just past a limit: 501 columns where 500 is the maximum, exponent 16 where
    // 15 is, and a depth maximum of 0.2 below its start of 0.5. The out-of-range period, the
    // missing --sensor and the mass correction on sensor 5 end with code 2, the other refusals
    // with 1.
    const std::vector<Case> cases = {
        {{"--family", "core", "--sensor", "3", "--depth", "0,0,1"}, 1,
         "Invalid depth value!  The depth increment value is invalid. "},
        {{"--family", "core", "--sensor", "3", "--depth", "0.5,0.1,0.2", "--depth-stop"}, 1,
         "Invalid depth values!  The depth auto-stop value is invalid. "},
        {{"--family", "surface", "--sensor", "4", "--grid", "0,0,0,1,3,3"}, 1,
         "Invalid grid intervals! The grid's X/Y increment between measurements must be larger than zero. "},
        {{"--family", "surface", "--sensor", "4", "--grid", "0,0,1,1,501,3"}, 1,
         "Invalid grid size! The grid size must be between Min. 1x1 and Max. 500x500 "},
        {{"--family", "surface", "--sensor", "4", "--notation", "fixed", "--exponent", "16"}, 1,
         "Invalid exponent! The exponent value must be between -15 to +15, inclusive. "},
        {{"--family", "sample", "--sensor", "3"}, 1,
         "NO DEVICE TYPE! Please select a device type or 'Drift Check' from the 'Report type' list."},
        // The refusal also says which sensors the family takes.
        {{"--family", "sample", "--sensor", "3"}, 1,
         "--family sample takes --sensor 2 (Ozzel-2), 5 (Ozzel-5), 7 (Ozzel-7) or 9 (Ozzel-9)"},
        {{"--family", "3", "--sensor", "0"}, 1,
         "--family 3 takes --sensor 4 (Ozzel-4), 6 (Ozzel-6) or 9 (Ozzel-9)"},
        {{"--family", "drift", "--sensor", "2"}, 1, "--family drift takes --sensor 0 (none)\n"},
        {{"--family", "core", "--sensor", "3", "--protocol", "sample:1:3e9"}, 2,
         "must be a number of milliseconds from 1 to 2147483520"},
        {{"--family", "core", "--sensor", "3", "--protocol", "blank,delay"}, 1,
         "The Protocol must contain at least 1 Sample Measurement."},
        {{"--family", "core"}, 2, "--sensor"},
        {{"--family", "sample", "--sensor", "5", "--correction", "mass"}, 2, "mass"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> all = {(dir / "bad.rpx").string()};
        all.insert(all.end(), c.args.begin(), c.args.end());
        const NewRun r = Run(all);
        EXPECT_EQ(r.code, c.code) << c.message;
        // The text is searched for inside the error output, so two cases with the same arguments
        // can each check a different part of one refusal.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The cases share this file name, so a report written by one of them would also make the
        // later ones fail.
        EXPECT_FALSE(fs::exists(dir / "bad.rpx")) << c.message;
    }
}

// Saving the new report creates that one file and touches no other: a user's "<name>_tmp.rpx"
// next to it keeps its bytes, and no temporary file is left.
TEST_F(ReportNew, LeavesOtherFilesAlone)
{
    const std::string mine = "the user's own file";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program starts.
    std::ofstream(dir / "x_tmp.rpx", std::ios::binary) << mine;
    const NewRun r = Run({(dir / "x.rpx").string(), "--family", "drift"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream in(dir / "x_tmp.rpx", std::ios::binary);
    // The braces stand for the end iterator, so the file is read to its end and compared byte for
    // byte.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), mine);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // A directory is listed in no guaranteed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"x.rpx", "x_tmp.rpx"}));
}

TEST_F(ReportNew, OnlyRpxFilesAreWritten)
{
    // The options are the same as in the successful drift run above; only the extension differs.
    const NewRun r = Run({(dir / "out.txt").string(), "--family", "drift"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("FILE TYPE ERROR"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
    // Help needs neither a report path nor a family, and it goes to standard output with exit code
    // 0.
    const NewRun help = Run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--depth START,INCREMENT,MAX"), std::string::npos);
}
