/*
 * Pins the fixed texts and codes of the vocabulary and connection error lookups against literal
 * tables. Most tests pass a lookup function and a list of rows to one helper, which compares each
 * result exactly, including case, trailing spaces and line breaks. Reverse lookups, from text to
 * code, are tested by feeding the forward texts back in and by near misses that must be refused.
 * Rows just outside the valid codes fix what an unknown code yields. The tests share no state and
 * can run in any order.
 */
#include "core/Vocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/ConnectionErrors.h"

namespace {

// Usually a code with its expected text; CommandCodeOfOtherTexts uses it the other way round, with
// the text as input and the code as the expected result.
struct CodeText {
    int64_t code;
    std::u16string text;
};

// Takes a plain function pointer, so a lookup must have exactly this signature. Codes without a
// row are not checked, so a new code needs a row of its own in each table that covers it.
void ExpectTable(std::u16string (*lookup)(int64_t), const std::initializer_list<CodeText>& rows)
{
    // EXPECT lets the loop go on, so one run reports every wrong row along with its code.
    for (const CodeText& row : rows)
        EXPECT_EQ(lookup(row.code), row.text) << "code " << row.code;
}

TEST(Vocabulary, ReportFamilyTexts)
{
    // Codes 5 and -1 sit just past either end and must give an empty text, not a neighbour's.
    ExpectTable(ReportFamilyName, {{0, u"No family selected"},
                                   {1, u"Individual sample study"},
                                   {2, u"Core and down-hole survey"},
                                   {3, u"Surface survey"},
                                   {4, u"Drift Check"},
                                   {5, u""},
                                   {-1, u""}});
    ExpectTable(ReportFamilyShortName, {{0, u"Not Set"},
                                        {1, u"Sample Study"},
                                        {2, u"Linear Study"},
                                        {3, u"Surface Study"},
                                        {4, u"Drift Study"},
                                        {5, u""}});
    // Family 0 has no description here although the two name tables give it a text. The colon ends
    // the texts of families 1 to 3 but not that of 4.
    ExpectTable(ReportFamilyGraphDescription,
                {{0, u""},
                 {1, u"sample study (no graph):"},
                 {2, u"Core & down-hole survey (2D graph(z)):"},
                 {3, u"Surface survey (2D grid):"},
                 {4, u"Drift Check (2D Graph(time))"},
                 {5, u""}});
}

TEST(Vocabulary, CommandNames)
{
    // 0 and 203 border the named codes and give an empty text, the same answer as a known code
    // that has no name.
    ExpectTable(CommandName, {{1, u"Magnetic susceptibility measurement"},
                              {2, u"Time period measurement"},
                              {99, u"Delay"},
                              {100, u"Blank measurement"},
                              {200, u"Sample measurement"},
                              {201, u"Sample measurement (LF)"},
                              {202, u"Sample measurement (HF)"},
                              {101, u""}, // known code without a name of its own
                              {102, u""},
                              {0, u""},
                              {203, u""}});
}

TEST(Vocabulary, CommandCodeOfReadsEveryNameBack)
{
    // Lists only codes that have a name. 101 and 102 cannot make the round trip: their text is
    // empty, and the empty text reads back as -1.
    for (int64_t code : {1, 2, 99, 100, 200, 201, 202})
        EXPECT_EQ(CommandCodeOf(CommandName(code)), code);
}

TEST(Vocabulary, CommandCodeOfOtherTexts)
{
    // The combined LF/HF text is accepted as 201 although CommandName gives a different text for
    // that code. The other rows differ from a real name by case, a trailing space or a missing
    // ending, and -1 shows that nothing is trimmed or matched in part.
    const CodeText rows[] = {
        {201, u"Sample measurement (LF/HF)"},
        {-1, u"sample measurement"},
        {-1, u"Sample measurement "},
        {-1, u"Delay "},
        {-1, u"Sample"},
        {-1, u""},
    };
    for (const CodeText& row : rows)
        EXPECT_EQ(CommandCodeOf(row.text), row.code);
}

TEST(Vocabulary, IsKnownCodeExactlyTheKindCodes)
{
    // 99 is absent on purpose of the table: it has a name in CommandName but does not count as a
    // known code.
    const std::set<int64_t> known = {1, 2, 100, 101, 102, 200, 201, 202};
    // Walks the whole range rather than a few samples, so the gaps, such as 3 to 99 and 103 to
    // 199, are tested as well as the members.
    for (int64_t code = -2; code <= 300; ++code)
        EXPECT_EQ(IsKnownCode(code), known.count(code) == 1) << "code " << code;
    EXPECT_FALSE(IsKnownCode(CmdDelay));
}

TEST(Vocabulary, DeviceFamilyAndLinkTexts)
{
    // The first code past the end and -1 both give an empty text, here and for the link texts.
    ExpectTable(DeviceFamilyText,
                {{0, u"PC"}, {1, u"Ozzel Meter"}, {2, u"Tessivar Meter"}, {3, u""}, {-1, u""}});
    ExpectTable(LinkText, {{0, u"RS232"}, {1, u"USB"}, {2, u""}, {-1, u""}});
}

TEST(Vocabulary, SensorTexts)
{
    // Samples the first, a middle and the last sensor plus both outer neighbours, while the label
    // table below goes through all ten codes.
    ExpectTable(SensorCodeText, {{0, u"N/C"}, {1, u"Ozzel-1"}, {5, u"Ozzel-5"}, {9, u"Ozzel-9"},
                                 {10, u""}, {-1, u""}});
    ExpectTable(SensorLabel, {{0, u"No Device Selected"},
                              {1, u"Ozzel-1 founding sensor"},
                              {2, u"Ozzel-2 dual Frequency sensor"},
                              {3, u"Ozzel-3 core logging sensor"},
                              {4, u"Ozzel-4 field survey loop"},
                              {5, u"Ozzel-5 surface scanning sensor"},
                              {6, u"Ozzel-6 field survey probe"},
                              {7, u"Ozzel-7 small sample sensor"},
                              {8, u"Ozzel-8 down hole probe"},
                              {9, u"Ozzel-9 surface scanning sensor"},
                              {10, u""}});
}

TEST(Vocabulary, SpecificCorrectionTexts)
{
    // The position in texts is the kind, 0 to 4, so the order of the strings matters. A row with
    // fewer than five strings still compiles, the rest being empty, and then fails against any
    // lookup that returns a text.
    struct Row {
        std::u16string (*lookup)(int64_t);
        std::u16string texts[5];
    };
    // Spaces and line breaks are part of the expected texts: kinds 1 to 4 end in a space in
    // SpecificKindName while None does not, and some messages start with a line break while others
    // do not.
    const Row rows[] = {
        {SpecificKindName,
         {u"None", u"Mass Specific ", u"Volume Specific ", u"Diameter Specific ",
          u"Height Specific "}},
        {SusceptibilityLabel,
         {u"Vol. Susc.", u"Mass Susc.", u"Vol. Susc.", u"Vol. Susc.", u"Vol. Susc."}},
        {SampleInfoText,
         {u"No Sample Info", u"Sample Weight in g", u"Sample Vol. in ml", u"Sample Diam. in mm",
          u"Sample Height in mm"}},
        {ReferenceValuePrompt,
         {u"No correction selected", u"Empty container mass in g",
          u"Reference volume for correction in ml", u"Sensor's diameter in mm",
          u"Calibration vial height in mm"}},
        {SampleValuePrompt,
         {u"No correction selected", u"Full container Mass in g", u"Volume of the sample in ml",
          u"Diameter of the core in mm", u"Sample fill Height in mm"}},
        {ConstantValueLabel,
         {u"No correction selected", u"Volume of the sample in ml",
          u"Volume of the sample in ml", u"Diameter of the core in mm",
          u"Sample fill Height in mm"}},
        {SameValueOptionLabel,
         {u"No correction selected:", u"Not relevant", u"Use same volume for all samples:",
          u"Use constant core diameter:", u"Use same height for all vials:"}},
        {ReferenceValueError,
         {u"None", u"\nThe mass set cannot be zero or negative.\nPlease set it again.",
          u"\nThe volume set cannot be zero or negative.\nPlease set it again.",
          u"\nThe diameter set cannot be zero or negative.\nPlease set it again.",
          u"\nThe height set cannot be zero or negative.\nPlease set it again."}},
        {SampleValueError,
         {u"None",
          u"\nThe mass of the sample + the container cannot be smaller\n than the mass of the "
          u"container. Please set it again.",
          u"The volume set cannot be zero or negative.\nThe volume of the sample cannot be "
          u"greater than the volume of the container.\nPlease set it again.",
          u"The diameter set cannot be zero or negative.\nThe diameter of the core cannot be "
          u"greater than the volume of the container.\nPlease set it again.",
          u"The height set cannot be zero or negative.\nThe height of the sample cannot be "
          u"greater than the height of the container.\nPlease set it again."}},
    };
    for (const Row& row : rows) {
        for (int64_t kind = 0; kind < 5; ++kind)
            EXPECT_EQ(row.lookup(kind), row.texts[kind]) << "kind " << kind;
        // Kinds outside 0 to 4 must give an empty text in every one of these tables, even where
        // kind 0 has a text such as None.
        EXPECT_EQ(row.lookup(5), u"");
        EXPECT_EQ(row.lookup(-1), u"");
    }
}

TEST(Vocabulary, SpecificKindOfNeedsTheExactName)
{
    // Works because the five names differ from one another; two equal names could not both read
    // back to their own kind.
    for (int64_t kind = 0; kind < 5; ++kind)
        EXPECT_EQ(SpecificKindOf(SpecificKindName(kind)), kind);
    // Each text is one small change away from a name: the trailing space dropped, doubled or
    // added, or the case changed. Trimming the input in SpecificKindOf would make several of them
    // match.
    const std::u16string others[] = {u"Mass Specific", u"mass specific ", u"None ", u"",
                                     u"Volume Specific  "};
    for (const std::u16string& text : others)
        EXPECT_EQ(SpecificKindOf(text), -1);
}

TEST(Vocabulary, ColumnTitles)
{
    // Column codes are single bits, so 3, which is 1 and 2 together, names no column and gives an
    // empty text. 8192 is the next bit after the last column.
    ExpectTable(ColumnTitle, {{0, u"Nothing, Nada, que tchi"},
                              {1, u"Sample ID"},
                              {2, u"Position (x/y)"},
                              {4, u"Depth (z)"},
                              {8, u"Time (h:min:s)"},
                              {16, u"Date (D/M/Y)"},
                              {32, u"Raw Meas."},
                              {64, u"Meas."},
                              {128, u""}, // titled by the report's specific kind
                              {256, u"Correct. Factor"},
                              {512, u"Correct. Offset"},
                              {1024, u"Latitude"},
                              {2048, u"Longitude"},
                              {4096, u"Comment"},
                              {3, u""},
                              {8192, u""}});
}

TEST(Vocabulary, UnitNames)
{
    // The codes are not contiguous: 0 to 3, then 10 and 20. The rows for 4 and 11 make sure that a
    // gap gives an empty text.
    ExpectTable(UnitShortName, {{0, u"SI"}, {1, u"cgs"}, {2, u"s"}, {3, u"ms"}, {10, u"Index"},
                                {20, u"m"}, {4, u""}, {11, u""}});
    ExpectTable(UnitLongName, {{0, u"Meas. in SI"},
                               {1, u"Meas. in cgs"},
                               {2, u"Meas. in second"},
                               {3, u"Meas. in millisecond"},
                               {10, u"Index"},
                               {20, u"meters"},
                               {21, u""}});
}

TEST(Vocabulary, ColourIndex)
{
    // Yellow is 0x00FFFF, as the last check confirms, so red lies in the low byte and blue in the
    // high one of the three. The match is exact: 0x0000FE is one step from a listed colour and
    // still gives -1.
    const struct {
        uint32_t colour;
        int index;
    } rows[] = {
        {0x000000, 0},  {0xFFFFFF, 1},  {0x0000FF, 2},         {0x00FFFF, 3},
        {0x00FF00, 4},  {0xFF0000, 5},  {0x0000FE, -1},        {0x808080, -1},
        {0xFF00FF, -1}, {0x00FFFE, -1}, {0xFF0000FFu, -1}, // a set high byte is no graph colour
    };
    for (const auto& row : rows)
        EXPECT_EQ(ColourIndex(row.colour), row.index) << std::hex << row.colour;
    // Ties the returned number to the table itself: 0x00FFFF gives 3, and entry 3 of kGraphColours
    // has to be the yellow one. Reordering the table without the lookup would break this.
    EXPECT_EQ(std::u16string(kGraphColours[ColourIndex(0x00FFFF)].name), u"Yellow");
}

TEST(Vocabulary, YesNoText)
{
    // Only 1 means yes. 2 and -1 give No, so the code is not treated as a truth value where
    // anything but zero counts.
    ExpectTable(YesNoText, {{1, u"Yes"}, {0, u"No"}, {2, u"No"}, {-1, u"No"}});
}

TEST(Vocabulary, PadLeftZeros)
{
    // The width is a minimum: 7 at width 3 gains two zeros, while 1234 at width 3 is neither
    // padded nor cut. A width of zero or below leaves the text as it is.
    const struct {
        std::u16string text;
        int width;
        std::u16string padded;
    } rows[] = {
        {u"7", 3, u"007"}, {u"42", 2, u"42"}, {u"1234", 3, u"1234"},
        {u"", 2, u"00"},   {u"5", 0, u"5"},   {u"5", -3, u"5"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PadLeftZeros(row.text, row.width), row.padded);
}

TEST(ConnectionErrors, TextsOfEveryCode)
{
    // Unlike the vocabulary tables, this lookup answers an unlisted code with a text of its own
    // instead of an empty one.
    const std::u16string unknown = u"Connection Error: Unknown Error";
    // The unknown rows cover both sides of the listed codes and the gap from 7 to 10. The last
    // one, 65550, has 14 in its low 16 bits, so a lookup that narrowed the code to 16 bits would
    // wrongly return the text of 14. Codes 14 to 16 end in a space that belongs to the text.
    ExpectTable(ConnectionErrorText,
                {{1, u"Connection Error: Parameters not set"},
                 {2, u"Connection Error: Port Number argument not valid"},
                 {3, u"Connection Error: Parity argument not valid"},
                 {4, u"Connection Error: Baud-Rate argument not valid"},
                 {5, u"Connection Error: Data-bits argument not valid"},
                 {6, u"Connection Error: Stop-bits argument not valid"},
                 {11, u"Connection Error: Connection failed to open"},
                 {12, u"Connection Error: Event creation unsuccessful"},
                 {13, u"Connection Error: Transmission failed"},
                 {14, u"Connection Error: Received buffer is invalid "},
                 {15, u"Connection Error: Connection is not opened "},
                 {16, u"Connection Error: Error while setting the interrupt mask "},
                 {17, u"Connection Error: Device not responding"},
                 {18, u"Connection Error: Failed to set the Timeout"},
                 {19, u"Connection Error: Failed to handle communication event proper"},
                 {20, u"Connection Error: Failed to Configure the device"},
                 {21, u"Connection Error: Failed to recover the usb descriptor"},
                 {22, u"Connection Error: Failed to open USB communication pipes"},
                 {23, u"Connection Error: Failed to start asynchronous transfer"},
                 {24, u"Connection Error: Device is busy!"},
                 {0, unknown},
                 {7, unknown},
                 {10, unknown},
                 {25, unknown},
                 {50, unknown},
                 {-1, unknown},
                 {0x10000 + 14, unknown}});
}

} // namespace
