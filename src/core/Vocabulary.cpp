/*
 * Turns the numeric codes of survey families, devices, sensors, commands, columns and units into
 * the fixed English texts shown for them, and some texts back into codes. Codes that count up from
 * 0 index a plain array through At; the others are searched for in code and text pairs through
 * Find. Both answer an unknown code with an empty string, while the searches that return a number
 * answer -1. The tables are constants, so the functions share no changing state and can be called
 * in any order.
 */
#include "core/Vocabulary.h"

#include <array>
#include <cstddef>

#include "core/TableColumn.h"

namespace {

// The text at `code` of a table that starts at code 0; empty outside it.
template <std::size_t N>
std::u16string At(const std::array<const char16_t*, N>& texts, int64_t code)
{
    // The negative test has to come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (code < 0 || code >= static_cast<int64_t>(N))
        return {};
    return texts[static_cast<std::size_t>(code)];
}

// The position of a text is its code, so a new text belongs at the end; one put in the middle
// would rename the codes behind it. The array size has to match the number of texts, because a
// larger size fills up with null pointers, from which At cannot build a string.
constexpr std::array<const char16_t*, 5> kFamilyNames = {
    u"No family selected", u"Individual sample study", u"Core and down-hole survey",
    u"Surface survey", u"Drift Check"};
constexpr std::array<const char16_t*, 5> kFamilyShortNames = {
    u"Not Set", u"Sample Study", u"Linear Study", u"Surface Study", u"Drift Study"};
constexpr std::array<const char16_t*, 5> kFamilyGraphDescriptions = {
    u"", u"sample study (no graph):", u"Core & down-hole survey (2D graph(z)):",
    u"Surface survey (2D grid):", u"Drift Check (2D Graph(time))"};

constexpr std::array<const char16_t*, 3> kDeviceFamilies = {u"PC", u"Ozzel Meter",
                                                            u"Tessivar Meter"};
constexpr std::array<const char16_t*, 2> kLinks = {u"RS232", u"USB"};

// Runs parallel to kSensorLabels: sensor 3 is "Ozzel-3" here and "Ozzel-3 core logging sensor"
// there. A sensor added to one table needs an entry at the same position in the other.
constexpr std::array<const char16_t*, 10> kSensorCodes = {
    u"N/C",     u"Ozzel-1", u"Ozzel-2", u"Ozzel-3", u"Ozzel-4",
    u"Ozzel-5", u"Ozzel-6", u"Ozzel-7", u"Ozzel-8", u"Ozzel-9"};
constexpr std::array<const char16_t*, 10> kSensorLabels = {
    u"No Device Selected",
    u"Ozzel-1 founding sensor",
    u"Ozzel-2 dual Frequency sensor",
    u"Ozzel-3 core logging sensor",
    u"Ozzel-4 field survey loop",
    u"Ozzel-5 surface scanning sensor",
    u"Ozzel-6 field survey probe",
    u"Ozzel-7 small sample sensor",
    u"Ozzel-8 down hole probe",
    u"Ozzel-9 surface scanning sensor"};

// The tables from here to kSampleErrors are all indexed by the same kind code, whose order is set
// here: 0 none, 1 mass, 2 volume, 3 diameter, 4 height. The trailing spaces are part of the names,
// and SpecificKindOf compares with them included.
constexpr std::array<const char16_t*, 5> kSpecificNames = {
    u"None", u"Mass Specific ", u"Volume Specific ", u"Diameter Specific ",
    u"Height Specific "};
constexpr std::array<const char16_t*, 5> kSusceptibilityLabels = {
    u"Vol. Susc.", u"Mass Susc.", u"Vol. Susc.", u"Vol. Susc.", u"Vol. Susc."};
constexpr std::array<const char16_t*, 5> kSampleInfo = {
    u"No Sample Info", u"Sample Weight in g", u"Sample Vol. in ml", u"Sample Diam. in mm",
    u"Sample Height in mm"};
constexpr std::array<const char16_t*, 5> kReferencePrompts = {
    u"No correction selected", u"Empty container mass in g",
    u"Reference volume for correction in ml", u"Sensor's diameter in mm",
    u"Calibration vial height in mm"};
constexpr std::array<const char16_t*, 5> kSamplePrompts = {
    u"No correction selected", u"Full container Mass in g", u"Volume of the sample in ml",
    u"Diameter of the core in mm", u"Sample fill Height in mm"};
constexpr std::array<const char16_t*, 5> kConstantLabels = {
    u"No correction selected", u"Volume of the sample in ml", u"Volume of the sample in ml",
    u"Diameter of the core in mm", u"Sample fill Height in mm"};
constexpr std::array<const char16_t*, 5> kSameValueLabels = {
    u"No correction selected:", u"Not relevant", u"Use same volume for all samples:",
    u"Use constant core diameter:", u"Use same height for all vials:"};
// Kind 0 gives the text "None", not an empty string, so an empty result means that the kind is out
// of range.
constexpr std::array<const char16_t*, 5> kReferenceErrors = {
    u"None",
    u"\nThe mass set cannot be zero or negative.\nPlease set it again.",
    u"\nThe volume set cannot be zero or negative.\nPlease set it again.",
    u"\nThe diameter set cannot be zero or negative.\nPlease set it again.",
    u"\nThe height set cannot be zero or negative.\nPlease set it again."};
// Neighbouring literals without a comma between them join into one entry. A comma lost between two
// entries would merge them, shift the later kinds down by one and leave a null pointer at the end.
constexpr std::array<const char16_t*, 5> kSampleErrors = {
    u"None",
    u"\nThe mass of the sample + the container cannot be smaller\n than the mass of the "
    u"container. Please set it again.",
    u"The volume set cannot be zero or negative.\nThe volume of the sample cannot be greater "
    u"than the volume of the container.\nPlease set it again.",
    u"The diameter set cannot be zero or negative.\nThe diameter of the core cannot be "
    u"greater than the volume of the container.\nPlease set it again.",
    u"The height set cannot be zero or negative.\nThe height of the sample cannot be greater "
    u"than the height of the container.\nPlease set it again."};

// One row of a table for codes that do not run 0, 1, 2 and so on. The column bits, for instance,
// go up to 4096 with 13 columns, so an array indexed by them would be mostly gaps.
struct CodedText {
    int64_t code;
    const char16_t* text;
};

// Searches from the front and stops at the first row with the code, so if a code were listed twice
// the earlier text would win.
std::u16string Find(const CodedText* begin, const CodedText* end, int64_t code)
{
    for (const CodedText* entry = begin; entry != end; ++entry)
        if (entry->code == code)
            return entry->text;
    return {};
}

constexpr CodedText kCommandNames[] = {
    {CmdSusceptibility, u"Magnetic susceptibility measurement"},
    {CmdTimePeriod, u"Time period measurement"},
    {CmdDelay, u"Delay"},
    {CmdBlank, u"Blank measurement"},
    {CmdSample, u"Sample measurement"},
    {CmdSampleLF, u"Sample measurement (LF)"},
    {CmdSampleHF, u"Sample measurement (HF)"},
};

// Tried in this order; the combined "(LF/HF)" text reads as the low-frequency sample.
constexpr CodedText kCommandTexts[] = {
    {CmdBlank, u"Blank measurement"},
    {CmdSample, u"Sample measurement"},
    {CmdSusceptibility, u"Magnetic susceptibility measurement"},
    {CmdTimePeriod, u"Time period measurement"},
    {CmdSampleLF, u"Sample measurement (LF/HF)"},
    {CmdSampleHF, u"Sample measurement (HF)"},
    {CmdSampleLF, u"Sample measurement (LF)"},
    {CmdDelay, u"Delay"},
};

// ColSampleVariable has no title here: it takes the sample info text of the specific kind.
constexpr CodedText kColumnTitles[] = {
    {0, u"Nothing, Nada, que tchi"},
    {ColSampleId, u"Sample ID"},
    {ColPosition, u"Position (x/y)"},
    {ColDepth, u"Depth (z)"},
    {ColTime, u"Time (h:min:s)"},
    {ColDate, u"Date (D/M/Y)"},
    {ColRawMeas, u"Raw Meas."},
    {ColMeas, u"Meas."},
    {ColCorrFactor, u"Correct. Factor"},
    {ColCorrOffset, u"Correct. Offset"},
    {ColLatitude, u"Latitude"},
    {ColLongitude, u"Longitude"},
    {ColComment, u"Comment"},
};

// Rows are matched by code, so their order is free, but a unit added here also needs a row in
// kUnitLongNames, or its long name comes back empty.
constexpr CodedText kUnitShortNames[] = {
    {UnitSI, u"SI"},      {UnitCgs, u"cgs"},     {UnitSecond, u"s"},
    {UnitMillisecond, u"ms"}, {UnitIndex, u"Index"}, {UnitMeter, u"m"},
};
constexpr CodedText kUnitLongNames[] = {
    {UnitSI, u"Meas. in SI"},
    {UnitCgs, u"Meas. in cgs"},
    {UnitSecond, u"Meas. in second"},
    {UnitMillisecond, u"Meas. in millisecond"},
    {UnitIndex, u"Index"},
    {UnitMeter, u"meters"},
};

// Takes the row count from the array type, so a table can grow without its callers changing. The
// call inside has three arguments and therefore goes to the pointer version above.
template <std::size_t N>
std::u16string Find(const CodedText (&table)[N], int64_t code)
{
    return Find(table, table + N, code);
}

} // namespace

std::u16string ReportFamilyName(int64_t family) { return At(kFamilyNames, family); }
std::u16string ReportFamilyShortName(int64_t family) { return At(kFamilyShortNames, family); }
std::u16string ReportFamilyGraphDescription(int64_t family)
{
    return At(kFamilyGraphDescriptions, family);
}

// CmdBlankSusceptibility and CmdBlankTimePeriod have no row in the table, so they give an empty
// string although IsKnownCode accepts them.
std::u16string CommandName(int64_t code) { return Find(kCommandNames, code); }

// The whole text must match, case and spaces included. Each text that CommandName can give is also
// in kCommandTexts under the same code, so a name made there leads back to its code; a change of
// wording has to be made in both tables to keep this.
int CommandCodeOf(const std::u16string& text)
{
    for (const CodedText& entry : kCommandTexts)
        if (text == entry.text)
            return static_cast<int>(entry.code);
    return -1;
}

// A separate list, not derived from the name tables: CmdDelay has a name but is answered with
// false here. A new command code stays unknown until it gets a case.
bool IsKnownCode(int64_t code)
{
    switch (code) {
    case CmdSusceptibility:
    case CmdTimePeriod:
    case CmdBlank:
    case CmdBlankSusceptibility:
    case CmdBlankTimePeriod:
    case CmdSample:
    case CmdSampleLF:
    case CmdSampleHF:
        return true;
    default:
        return false;
    }
}

std::u16string DeviceFamilyText(int64_t family) { return At(kDeviceFamilies, family); }
std::u16string LinkText(int64_t link) { return At(kLinks, link); }

std::u16string SensorCodeText(int64_t sensor) { return At(kSensorCodes, sensor); }
std::u16string SensorLabel(int64_t sensor) { return At(kSensorLabels, sensor); }

std::u16string SpecificKindName(int64_t kind) { return At(kSpecificNames, kind); }
std::u16string SusceptibilityLabel(int64_t kind) { return At(kSusceptibilityLabels, kind); }
std::u16string SampleInfoText(int64_t kind) { return At(kSampleInfo, kind); }
std::u16string ReferenceValuePrompt(int64_t kind) { return At(kReferencePrompts, kind); }
std::u16string SampleValuePrompt(int64_t kind) { return At(kSamplePrompts, kind); }
std::u16string ConstantValueLabel(int64_t kind) { return At(kConstantLabels, kind); }
std::u16string SameValueOptionLabel(int64_t kind) { return At(kSameValueLabels, kind); }
std::u16string ReferenceValueError(int64_t kind) { return At(kReferenceErrors, kind); }
std::u16string SampleValueError(int64_t kind) { return At(kSampleErrors, kind); }

// The reverse of SpecificKindName, by exact comparison: "Mass Specific " with its trailing space
// gives 1, and "Mass Specific" without it gives -1.
int SpecificKindOf(const std::u16string& name)
{
    for (std::size_t kind = 0; kind < kSpecificNames.size(); ++kind)
        if (name == kSpecificNames[kind])
            return static_cast<int>(kind);
    return -1;
}

// Expects a single column bit. A combination such as ColTime | ColDate = 24 equals no row and
// gives an empty string.
std::u16string ColumnTitle(int64_t column) { return Find(kColumnTitles, column); }

std::u16string UnitShortName(int64_t unit) { return Find(kUnitShortNames, unit); }
std::u16string UnitLongName(int64_t unit) { return Find(kUnitLongNames, unit); }

// Returns the position in kGraphColours of the first entry with exactly this rgb value; a near
// shade is not matched and gives -1.
int ColourIndex(uint32_t colour)
{
    for (std::size_t i = 0; i < std::size(kGraphColours); ++i)
        if (kGraphColours[i].rgb == colour)
            return static_cast<int>(i);
    return -1;
}

// Only 1 counts as yes; other nonzero values such as 2 or -1 read "No".
std::u16string YesNoText(int64_t flag) { return flag == 1 ? u"Yes" : u"No"; }

std::u16string PadLeftZeros(const std::u16string& text, int width)
{
    // A width of 0 or less has to be caught before the cast, where a negative one would become a
    // huge length. Text already as long as the width is returned whole, never cut: "7" with width
    // 3 gives "007", and "1234" stays "1234".
    if (width <= 0 || text.size() >= static_cast<std::size_t>(width))
        return text;
    return std::u16string(static_cast<std::size_t>(width) - text.size(), u'0') + text;
}
