/*
 * Checks the text that report table cells show for a measurement, using a fixed record, a table
 * format and a number locale. The helpers return all three by value, so a test can change its own
 * copy without affecting another. TableCellText picks the column's field, converts it to the
 * report unit where that applies, and writes it in the chosen notation or the locale's form. The
 * functions that shorten comments and identifiers are also called directly, at their length
 * limits.
 */
#include "core/Great.h"
#include "core/Measurement.h"
#include "core/NumberFormat.h"
#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "report/CellText.h"
#include "report/TableFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CMeasurement Record()
{
    CMeasurement m;
    m.sampleId = u"Core-7.2";
    m.comment = u"ok";
    m.unit = UnitSI;
    m.quantity = 1;
    m.x = CGreat(1.5);
    m.y = CGreat(2);
    m.z = CGreat(0.25);
    m.rawValue = CGreat(2.0e-5);
    m.value = CGreat(2.5e-5);
    m.sampleValue = CGreat(12.5);
    m.correctionFactor = CGreat(1);
    m.correctionOffset = CGreat(0);
    m.gpsFix.latitude = 51.5;
    m.gpsFix.longitude = 2.0;
    // The third number is the weekday and the fourth the day, so the date cell reads 05/03/2024.
    // The last 5 is milliseconds and shows unpadded, as in 13:05:07.5.
    m.timestamp = SystemTime{2024, 3, 2, 5, 13, 5, 7, 5};
    return m;
}

TableFormat Scientific2(int64_t unit = UnitSI, int64_t kind = SpecificNone, bool ozzel = false)
{
    TableFormat f;
    f.notationStyle = 1;
    f.notationDigits = 2;
    f.unit = unit;
    f.specificKind = kind;
    f.ozzelMeter = ozzel;
    return f;
}

CNumberFormat DotLocale()
{
    CNumberFormat f;
    // copy() writes no terminator, so the zero after the mark has to be stored separately.
    std::u16string(u".").copy(f.decimalMark, 1);
    f.decimalMark[1] = 0;
    f.thousandsSeparator[0] = u',';
    f.thousandsSeparator[1] = 0;
    f.grouping = 3;
    f.leadingZero = 1;
    f.negativeOrder = 1;
    return f;
}

CNumberFormat CommaLocale()
{
    // Only the first characters are replaced below; the terminators, grouping and sign settings
    // stay as DotLocale set them.
    CNumberFormat f = DotLocale();
    f.decimalMark[0] = u',';
    f.thousandsSeparator[0] = u'.';
    return f;
}

struct CellCase {
    int64_t column;
    std::u16string text;
};

class TableCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(TableCellTest, ScientificSIReport)
{
    const CellCase c = GetParam();
    EXPECT_EQ(TableCellText(Record(), c.column, Scientific2(), DotLocale()), c.text);
}

// Zero shows as a bare 0 and 1 as 1.00 without an exponent, while 12.5 becomes 1.25e1. The y
// coordinate 2 has no decimal mark, but longitude 2.0 keeps one decimal.
INSTANTIATE_TEST_SUITE_P(
    Columns, TableCellTest,
    ::testing::Values(CellCase{ColSampleId, u"Core-7.2"}, CellCase{ColPosition, u"1.5 / 2"},
                      CellCase{ColDepth, u"0.25"}, CellCase{ColTime, u"13:05:07.5"},
                      CellCase{ColDate, u"05/03/2024"}, CellCase{ColRawMeas, u"2.00e-5"},
                      CellCase{ColMeas, u"2.50e-5"}, CellCase{ColSampleVariable, u"1.25e1"},
                      CellCase{ColCorrFactor, u"1.00"}, CellCase{ColCorrOffset, u"0"},
                      CellCase{ColLatitude, u"51.5"}, CellCase{ColLongitude, u"2.0"},
                      CellCase{ColComment, u"ok"}));

TEST(TableCell, ValuesFollowTheReportUnitAndMeter)
{
    const CMeasurement m = Record();
    // 2.5e-5 / 12.566370616 is 1.989e-6, which rounds to 1.99e-6. Mass multiplies that by 1000;
    // with an Ozzel meter neither step applies.
    EXPECT_EQ(TableCellText(m, ColMeas, Scientific2(UnitCgs), DotLocale()), u"1.99e-6");
    EXPECT_EQ(TableCellText(m, ColMeas, Scientific2(UnitCgs, SpecificMass), DotLocale()),
              u"1.99e-3");
    EXPECT_EQ(TableCellText(m, ColMeas, Scientific2(UnitCgs, SpecificMass, true), DotLocale()),
              u"2.50e-5");
    // The factor, offset and sample variable are never converted on the screen.
    EXPECT_EQ(TableCellText(m, ColCorrFactor, Scientific2(UnitCgs), DotLocale()), u"1.00");
}

TEST(TableCell, EachNotation)
{
    CMeasurement m = Record();
    m.value = CGreat(1234.5);
    TableFormat f = Scientific2();
    // 1234.5 has exponent 3, so the first three styles agree on 1.23e3. The last two write no
    // thousands separator, unlike position cells, and plain notation gives eight decimals although
    // digits is 0.
    struct {
        int64_t style, exponent, digits;
        std::u16string text;
    } cases[] = {
        {0, 0, 2, u"1.23e3"},          // engineering
        {1, 0, 2, u"1.23e3"},          // scientific
        {2, 3, 2, u"1.23e3"},          // fixed exponent
        {3, 0, 0, u"1234"},            // integer
        {4, 0, 0, u"1234.50000000"},   // plain
    };
    for (const auto& c : cases) {
        f.notationStyle = c.style;
        f.notationExponent = c.exponent;
        f.notationDigits = c.digits;
        EXPECT_EQ(TableCellText(m, ColMeas, f, DotLocale()), c.text) << c.style;
    }
}

TEST(TableCell, PositionsInTheUsersNumberForm)
{
    CMeasurement m = Record();
    m.x = CGreat(1234.5);
    m.y = CGreat(-0.125);
    EXPECT_EQ(TableCellText(m, ColPosition, Scientific2(), DotLocale()), u"1,234.5 / -0.125");
    // A decimal mark other than '.' is not removed from a whole number.
    m.x = CGreat(2);
    EXPECT_EQ(TableCellText(m, ColPosition, Scientific2(), CommaLocale()), u"2, / -0,125");
    EXPECT_EQ(PositionCoordinateText(CGreat(0.5), DotLocale()), u"0.5");
}

TEST(TableCell, CommentsAreShortenedAfterThirtyCharacters)
{
    const std::u16string thirty(30, u'c');
    // The limit counts the comment's own characters, not the dots: 30 stay whole, while 31 become
    // 30 plus three dots.
    EXPECT_EQ(CommentCellText(thirty), thirty);
    EXPECT_EQ(CommentCellText(thirty + u"d"), thirty + u"...");
    CMeasurement m = Record();
    m.comment = thirty + u"de";
    EXPECT_EQ(TableCellText(m, ColComment, Scientific2(), DotLocale()), thirty + u"...");
}

TEST(TableCell, PrintedAndScreenIdentifiers)
{
    EXPECT_EQ(PrintedIdText(u"12345678901234567890"), u"12345678901234567890");
    EXPECT_EQ(PrintedIdText(u"123456789012345678901"), u"12345678901234567890...");
    // 100 px of a 200 px wide 20-character text: 100 * 20 / 200 - 3 = 7 characters.
    EXPECT_EQ(CutTextToWidth(u"ABCDEFGHIJKLMNOPQRST", 100, 200), u"ABCDEFG...");
    // 90 px fits into 100, so the text stays whole; the formula above would leave it no characters
    // (100 * 3 / 90 - 3).
    EXPECT_EQ(CutTextToWidth(u"ABC", 100, 90), u"ABC");
}

TEST(TableCell, UnsetDateShowsEmptyTimeAndDate)
{
    CMeasurement m = Record();
    m.timestamp = SystemTime{};
    EXPECT_EQ(TableCellText(m, ColTime, Scientific2(), DotLocale()), u"");
    EXPECT_EQ(TableCellText(m, ColDate, Scientific2(), DotLocale()), u"");
}

} // namespace
