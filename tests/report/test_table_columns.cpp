/*
 * Checks how a table column, identified by a single bit, gets its title, how a mask of such bits
 * becomes an ordered list of columns, and how a column is found from text. Titles are table-driven
 * through TitleCase; the other two tests work on the bits directly.
 */
#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "report/TableColumns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TitleCase {
    int64_t column;
    int64_t specificKind;
    int64_t unit;
    std::u16string title;
};

class ColumnTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ColumnTitleTest, BuildsTheTitle)
{
    const TitleCase c = GetParam();
    EXPECT_EQ(TableColumnTitle(c.column, c.specificKind, c.unit), c.title);
}

// Only the two measurement columns combine the susceptibility kind with the unit. Every kind here
// except SpecificMass, including the unknown 9, gives the volume wording. The sample variable
// column follows the kind alone.
INSTANTIATE_TEST_SUITE_P(
    Titles, ColumnTitleTest,
    ::testing::Values(
        TitleCase{ColMeas, SpecificNone, UnitSI, u"Vol. Susc.Meas. in SI"},
        TitleCase{ColRawMeas, SpecificMass, UnitCgs, u"Mass Susc.Raw Meas. in cgs"},
        TitleCase{ColMeas, SpecificVolume, UnitMillisecond, u"Vol. Susc.Meas. in ms"},
        TitleCase{ColRawMeas, SpecificHeight, UnitSecond, u"Vol. Susc.Raw Meas. in s"},
        TitleCase{ColMeas, 9, UnitSI, u"Vol. Susc.Meas. in SI"},
        TitleCase{ColSampleVariable, SpecificNone, UnitSI, u"No Sample Info"},
        TitleCase{ColSampleVariable, SpecificMass, UnitSI, u"Sample Weight in g"},
        TitleCase{ColSampleVariable, SpecificDiameter, UnitSI, u"Sample Diam. in mm"},
        TitleCase{ColSampleId, SpecificMass, UnitCgs, u"Sample ID"},
        TitleCase{ColPosition, SpecificNone, UnitSI, u"Position (x/y)"},
        TitleCase{ColTime, SpecificNone, UnitSI, u"Time (h:min:s)"},
        TitleCase{ColCorrOffset, SpecificNone, UnitSI, u"Correct. Offset"},
        TitleCase{ColComment, SpecificNone, UnitSI, u"Comment"}));

TEST(VisibleColumns, AscendingBitsAndNothingBeyondTheLastColumn)
{
    // Bit 13 lies just past the last column and is ignored; 8191 sets bits 0 to 12, which gives
    // the 13 columns below.
    EXPECT_EQ(VisibleColumns(ColComment | ColMeas | ColSampleId | (int64_t{1} << 13)),
              (std::vector<int64_t>{ColSampleId, ColMeas, ColComment}));
    EXPECT_TRUE(VisibleColumns(0).empty());
    EXPECT_EQ(VisibleColumns(8191).size(), 13u);
}

TEST(ColumnByName, NamesAndBitsRoundTrip)
{
    for (int64_t bit = 1; bit <= kLastColumnBit; bit <<= 1) {
        EXPECT_EQ(ColumnByName(ColumnName(bit)), bit);
        EXPECT_EQ(ColumnByName(std::to_string(bit)), bit);
    }
    EXPECT_EQ(ColumnByName("default"), 0);
    // A number must name exactly one column, and 3 has two bits set. A displayed title is not a
    // column name either, and a number too large for int64_t is refused like the others with -1,
    // leaving 0 for the default.
    EXPECT_EQ(ColumnByName("3"), -1);
    EXPECT_EQ(ColumnByName("Sample ID"), -1);
    EXPECT_EQ(ColumnByName("99999999999999999999999"), -1);
}

} // namespace
