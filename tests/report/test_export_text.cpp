/*
 * Checks the exact text that a measurement record turns into, from a single cell up to padded
 * TAB-separated lines, whole file texts, clipboard text and CSV or TSV. The tests take a fresh
 * record from Record() and a format from Scientific2(), change a few fields and compare the result
 * character by character. They share no state, but the expected strings depend on the numbers in
 * Record(), so a change there has to be carried into them.
 */
#include "core/Great.h"
#include "core/Measurement.h"
#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "report/ExportText.h"
#include "report/TableFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// rawValue and value differ, as do the factor and the offset, so a cell taken from the wrong field
// gives a different text.
CMeasurement Record()
{
    CMeasurement m;
    m.sampleId = u"A.1";
    m.comment = u"lid.open";
    m.unit = UnitSI;
    m.quantity = 1;
    m.x = CGreat(1.5);
    m.y = CGreat(2);
    m.z = CGreat(0);
    m.rawValue = CGreat(2.0e-5);
    m.value = CGreat(1.25e-5);
    m.sampleValue = CGreat(0.5);
    m.correctionFactor = CGreat(1);
    m.correctionOffset = CGreat(0.5);
    m.gpsFix.latitude = 51.5;
    m.gpsFix.longitude = -2.0;
    // The fields run year, month, day of week, day, hour, minute, second, millisecond: the 2 is
    // the weekday and the 5 after it the day, which gives 05/03/2024 and 13:05:07.250 in the
    // column cases.
    m.timestamp = SystemTime{2024, 3, 2, 5, 13, 5, 7, 250};
    return m;
}

TableFormat Scientific2(int64_t unit = UnitSI)
{
    TableFormat f;
    f.notationStyle = 1;
    f.notationDigits = 2;
    f.unit = unit;
    return f;
}

struct ExportCase {
    int64_t column;
    std::u16string dot;
    std::u16string comma;
};

class ExportCellTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportCellTest, BothSeparators)
{
    const ExportCase c = GetParam();
    EXPECT_EQ(ExportCellText(Record(), c.column, Scientific2(), DecimalChoice::Dot), c.dot);
    EXPECT_EQ(ExportCellText(Record(), c.column, Scientific2(), DecimalChoice::Comma), c.comma);
}

// Only numbers take the chosen separator: the dots in A.1, lid.open and the time stay under Comma.
// The format's two digits show in the measured values, the factor and the offset, while position,
// depth, sample variable and coordinates have shorter forms. A whole position or depth keeps its
// separator, as in "2." and "0.", whereas the longitude ends in "-2.0".
INSTANTIATE_TEST_SUITE_P(
    Columns, ExportCellTest,
    ::testing::Values(ExportCase{ColSampleId, u"A.1", u"A.1"},
                      ExportCase{ColPosition, u"1.5/2.", u"1,5/2,"},
                      ExportCase{ColDepth, u"0.", u"0,"},
                      ExportCase{ColTime, u"13:05:07.250", u"13:05:07.250"},
                      ExportCase{ColDate, u"05/03/2024", u"05/03/2024"},
                      ExportCase{ColRawMeas, u"2.00e-5", u"2,00e-5"},
                      ExportCase{ColMeas, u"1.25e-5", u"1,25e-5"},
                      ExportCase{ColSampleVariable, u".5", u",5"},
                      ExportCase{ColCorrFactor, u"1.00", u"1,00"},
                      ExportCase{ColCorrOffset, u"5.00e-1", u"5,00e-1"},
                      ExportCase{ColLatitude, u"51.5", u"51,5"},
                      ExportCase{ColLongitude, u"-2.0", u"-2,0"},
                      ExportCase{ColComment, u"lid.open", u"lid.open"}));

TEST(ExportCell, NothingIsShortened)
{
    CMeasurement m = Record();
    m.sampleId = std::u16string(40, u'i');
    m.comment = std::u16string(45, u'c');
    EXPECT_EQ(ExportCellText(m, ColSampleId, Scientific2(), DecimalChoice::Dot), m.sampleId);
    EXPECT_EQ(ExportCellText(m, ColComment, Scientific2(), DecimalChoice::Dot), m.comment);
}

TEST(ExportCell, SampleVariableShortNumbers)
{
    CMeasurement m = Record();
    const struct {
        double v;
        // The leading zero is dropped, so 0.5 gives ".5", but 0.05 comes out as a plain "0". Whole
        // numbers have no trailing separator here, unlike the "0." of the depth column.
        std::u16string text;
    } cases[] = {{0.05, u"0"}, {0.5, u".5"}, {10.25, u"10.25"}, {100, u"100"}};
    for (const auto& c : cases) {
        m.sampleValue = CGreat(c.v);
        EXPECT_EQ(ExportCellText(m, ColSampleVariable, Scientific2(), DecimalChoice::Dot), c.text);
    }
}

TEST(ExportCell, ValuesAreBroughtToTheReportUnit)
{
    // 1.25e-5 SI / 4 pi = 9.947e-7; the offset 0.5 is a value too, the factor 1 has no unit.
    EXPECT_EQ(ExportCellText(Record(), ColMeas, Scientific2(UnitCgs), DecimalChoice::Comma),
              u"9,95e-7");
    EXPECT_EQ(ExportCellText(Record(), ColCorrOffset, Scientific2(UnitCgs), DecimalChoice::Dot),
              u"3.98e-2");
    EXPECT_EQ(ExportCellText(Record(), ColCorrFactor, Scientific2(UnitCgs), DecimalChoice::Dot),
              u"1.00");
}

TEST(ExportLines, TitlesArePaddedToFifteen)
{
    EXPECT_EQ(PaddedExportTitle(u"Sample ID"), u"Sample ID      ");
    // Fifteen is a minimum, not a limit: the nine characters above get six blanks, these twenty
    // come back unchanged.
    EXPECT_EQ(PaddedExportTitle(u"12345678901234567890"), u"12345678901234567890");
    EXPECT_EQ(PaddedExportTitle(u""), std::u16string(15, u' '));
}

TEST(ExportLines, HeaderAndRowLines)
{
    const std::vector<int64_t> columns{ColSampleId, ColMeas, ColComment};
    // The same titles go to the header and to the row, because their lengths set the cell widths:
    // the second has 21 characters, so the 7 of 1.25e-5 get 14 blanks.
    const auto titles = ExportTitles(columns, Scientific2());
    EXPECT_EQ(ExportHeaderLine(titles), u"Sample ID      \tVol. Susc.Meas. in SI\tComment        ");
    // Cells padded to their title's width; a longer cell is not cut; no TAB after the last.
    EXPECT_EQ(ExportRowLine({u"S1", u"1.25e-5", u"a comment longer than 15"}, titles),
              u"S1             \t1.25e-5              \ta comment longer than 15");
}

TEST(ExportFile, ExactBytesOfATwoRowExport)
{
    const std::vector<int64_t> columns{ColSampleId, ColPosition};
    CMeasurement second = Record();
    second.sampleId = u"B";
    second.x = CGreat(-3);
    const std::u16string text =
        ExportFileText({Record(), second}, columns, Scientific2(), DecimalChoice::Comma);
    EXPECT_EQ(text, u"Sample ID      \tPosition (x/y) \r\n"
                    u"A.1            \t1,5/2,         \r\n"
                    u"B              \t-3,/2,         \r\n");
    const std::string bytes = Utf16LeBytes(u"S\r\n\u00e9");
    // The length 8 is needed because a plain literal would stop at the first NUL. Four UTF-16
    // units give two bytes each, low byte first, with no byte order mark in front.
    EXPECT_EQ(bytes, std::string("S\0\r\0\n\0\xe9\0", 8));
}

TEST(ExportFile, EmptyReportWritesTheHeaderLineOnly)
{
    EXPECT_EQ(ExportFileText({}, {ColComment}, Scientific2(), DecimalChoice::Dot),
              u"Comment        \r\n");
    EXPECT_EQ(ExportFileText({}, {}, Scientific2(), DecimalChoice::Dot), u"\r\n");
}

TEST(Clipboard, SelectedRowsOnlyWithNewlines)
{
    CMeasurement a = Record(), b = Record(), c = Record();
    b.sampleId = u"B";
    c.sampleId = u"C";
    a.selected = true;
    c.selected = true;
    const std::vector<int64_t> columns{ColSampleId, ColDepth};
    // b was not selected and drops out, while the others keep their order. Lines end in LF alone,
    // unlike the CR LF of the file text.
    EXPECT_EQ(ClipboardText({a, b, c}, columns, Scientific2(), DecimalChoice::Comma),
              u"Sample ID      \tDepth (z)      \n"
              u"A.1            \t0,             \n"
              u"C              \t0,             \n");
    a.selected = c.selected = false;
    EXPECT_EQ(ClipboardText({a, b, c}, columns, Scientific2(), DecimalChoice::Dot),
              u"Sample ID      \tDepth (z)      \n");
}

TEST(DelimitedText, CsvQuotesOnlyWhatNeedsItAndTsvBlanksControlCharacters)
{
    CMeasurement a = Record(), b = Record();
    a.comment = u"plain";
    b.sampleId = u"pit \"7\", east";
    b.comment = u"two\tcells\r\nlines \u00b5";
    const std::vector<int64_t> columns{ColSampleId, ColMeas, ColComment};
    // Neither record is selected, yet both are written. The field separator stays a comma, so the
    // decimal comma forces quotes around 1,25e-5. Inner quotes are doubled and line breaks survive
    // inside a quoted field. Titles are not padded.
    EXPECT_EQ(DelimitedText({a, b}, columns, Scientific2(), DecimalChoice::Comma, DelimitedFormat::Csv),
              "Sample ID,Vol. Susc.Meas. in SI,Comment\r\n"
              "A.1,\"1,25e-5\",plain\r\n"
              "\"pit \"\"7\"\", east\",\"1,25e-5\",\"two\tcells\r\nlines \xc2\xb5\"\r\n");
    // Each control character becomes one blank, so CR LF leaves two. Quotes need no treatment here
    // because the fields are split at TABs.
    EXPECT_EQ(DelimitedText({b}, columns, Scientific2(), DecimalChoice::Dot, DelimitedFormat::Tsv),
              "Sample ID\tVol. Susc.Meas. in SI\tComment\n"
              "pit \"7\", east\t1.25e-5\ttwo cells  lines \xc2\xb5\n");
}

TEST(ExportFile, SavedMessageKeepsItsClosingBlank)
{
    EXPECT_EQ(ExportSavedText(u"/home/u/pit.txt", 1234), u"File saved as: '/home/u/pit.txt' size: '1234' ");
}

} // namespace
