// 'report new --grid-colours LOW,HIGH': the names the graph settings offer, into the report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "ProgramRun.h"
#include "cli/GridColoursOption.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"

namespace fs = std::filesystem;

// Checks the grid colour option at two levels. The first test calls ParseGridColours directly and
// looks at both its result and the two outputs. The second runs the command-line program in a
// temporary folder and loads the report it wrote, then repeats the command with a bad name.
TEST(GridColoursOption, NamesOfTheGraphColours)
{
    struct Case {
        const char* text;
        bool ok;
        uint32_t low, high;
    };
    const Case cases[] = {
        {"Blue,Red", true, 0xFF0000, 0x0000FF},
        {"black,WHITE", true, 0x000000, 0xFFFFFF},
        {"Yellow,Green", true, 0x00FFFF, 0x00FF00},
        {"Blue", false, 1, 2},
        {"Blue,Purple", false, 1, 2},
        {"Blue,Red,Green", false, 1, 2},
        {" Blue,Red", false, 1, 2},
        {",", false, 1, 2},
    };
    for (const Case& c : cases) {
        // The outputs start at 1 and 2, which no accepted case expects. "Blue,Purple" must leave
        // both as they were, so low may not be stored before the second name has been accepted.
        uint32_t low = 1, high = 2;
        EXPECT_EQ(ParseGridColours(c.text, low, high), c.ok) << c.text;
        EXPECT_EQ(low, c.low) << c.text;
        EXPECT_EQ(high, c.high) << c.text;
    }
}

TEST(GridColoursOption, StoredInTheNewReportOrRefused)
{
    const fs::path dir = fs::temp_directory_path() / ("corvane-grid-colours-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string out = (dir / "grid.rpx").string();
    ProgramRun run = RunProgram(
        CorvaneCli(),
        {"report", "new", out, "--family", "surface", "--sensor", "4", "--grid-colours", "Blue,Red"}, dir);
    ASSERT_EQ(run.code, 0) << run.err;
    CCorvaneDoc doc;
    ASSERT_TRUE(LoadReport(out, doc).loaded());
    EXPECT_EQ(doc.gridLowestColour, 0xFF0000u);
    EXPECT_EQ(doc.gridHighestColour, 0x0000FFu);

    // The first run's file has to go, or the later check that no report exists would find it.
    fs::remove(out);
    run = RunProgram(
        CorvaneCli(),
        {"report", "new", out, "--family", "surface", "--sensor", "4", "--grid-colours", "Blue,Mauve"}, dir);
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("--grid-colours"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
    fs::remove_all(dir);
}
