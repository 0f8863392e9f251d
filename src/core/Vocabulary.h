#pragma once
// The program's fixed words: every code of the data model that is shown to the user maps to
// its text here (and a few texts map back). The codes are the values stored in reports and
// passed between the layers. Every lookup is pure; an unknown code gives the empty text
// unless its comment says otherwise.
#include <cstdint>
#include <string>

// Report family (the report's `reportFamily`).
enum ReportFamily : int64_t {
    ReportNoFamily = 0,
    ReportSampleStudy = 1,
    ReportLinearStudy = 2, // core and down-hole survey
    ReportSurfaceStudy = 3,
    ReportDriftCheck = 4,
};

std::u16string ReportFamilyName(int64_t family);             // shown in the report header
std::u16string ReportFamilyShortName(int64_t family);        // wizard
std::u16string ReportFamilyGraphDescription(int64_t family); // wizard

// Protocol entry and measurement kind codes.
enum CommandCode : int64_t {
    CmdSusceptibility = 1, // sample measurement of physical quantity 1
    CmdTimePeriod = 2,     // sample measurement of physical quantity 2
    CmdDelay = 99,
    CmdBlank = 100,
    CmdBlankSusceptibility = 101, // blank that carries the physical quantity (100 + quantity)
    CmdBlankTimePeriod = 102,
    CmdSample = 200,
    CmdSampleLF = 201,
    CmdSampleHF = 202,
};

std::u16string CommandName(int64_t code);
// Exact whole-text comparison; -1 for any other text.
int CommandCodeOf(const std::u16string& text);
// True for the codes a measurement may carry as its kind: 1, 2, 100, 101, 102, 200, 201, 202.
bool IsKnownCode(int64_t code);

// Device family of a meter description (`family`) and its link (`link`).
enum DeviceFamily : int64_t {
    DeviceNotSet = -1,
    DevicePC = 0, // manual entry
    DeviceOzzel = 1,
    DevicePryne = 2, // the multi-frequency meter
};

enum LinkKind : int64_t {
    LinkNotSet = -1,
    LinkRS232 = 0,
    LinkUSB = 1,
};

std::u16string DeviceFamilyText(int64_t family);
std::u16string LinkText(int64_t link);

// Sensor of an Ozzel meter (the report's sensor setting): 0 none, 1..9 Ozzel-1..Ozzel-9.
enum SensorKind : int64_t {
    SensorNone = 0,
    SensorOzzel1 = 1,
    SensorOzzel2 = 2,
    SensorOzzel3 = 3,
    SensorOzzel4 = 4,
    SensorOzzel5 = 5,
    SensorOzzel6 = 6,
    SensorOzzel7 = 7,
    SensorOzzel8 = 8,
    SensorOzzel9 = 9,
};

std::u16string SensorCodeText(int64_t sensor); // "Ozzel-3"
std::u16string SensorLabel(int64_t sensor);    // "Ozzel-3 core logging sensor"

// Specific correction (the report's `specificKind` and the measurement's copy).
enum SpecificKind : int64_t {
    SpecificNone = 0,
    SpecificMass = 1,
    SpecificVolume = 2,
    SpecificDiameter = 3,
    SpecificHeight = 4,
};

// The four correction names end with a space ("Mass Specific ").
std::u16string SpecificKindName(int64_t kind);
std::u16string SusceptibilityLabel(int64_t kind);
// Title of the sample-variable table column.
std::u16string SampleInfoText(int64_t kind);
// Report-wide value of the correction (container mass, reference volume, ...).
std::u16string ReferenceValuePrompt(int64_t kind);
// Value asked for each sample.
std::u16string SampleValuePrompt(int64_t kind);
// Report-wide sample value used when the same-value option is on.
std::u16string ConstantValueLabel(int64_t kind);
std::u16string SameValueOptionLabel(int64_t kind);
// Message when the reference value is zero or negative; kind 0 gives "None".
std::u16string ReferenceValueError(int64_t kind);
// Message when a per-sample value is refused; kind 0 gives "None".
std::u16string SampleValueError(int64_t kind);
// Exact comparison with the five names, trailing spaces included; -1 for any other text.
int SpecificKindOf(const std::u16string& name);

// Title of a table column by its `TableColumn` bit (core/TableColumn.h). Bit 0 has a title of
// its own; `ColSampleVariable` has none here: its title is SampleInfoText(report's kind).
std::u16string ColumnTitle(int64_t column);

// Unit of a measured value and of a report's unit list.
enum Unit : int64_t {
    UnitSI = 0,
    UnitCgs = 1,
    UnitSecond = 2,
    UnitMillisecond = 3,
    UnitIndex = 10,
    UnitMeter = 20,
};

std::u16string UnitShortName(int64_t unit); // "SI"
std::u16string UnitLongName(int64_t unit);  // "Meas. in SI"

// The six graph colours, 24-bit 0x00BBGGRR values, in list order.
struct GraphColour {
    uint32_t rgb;
    const char16_t* name;
};
inline constexpr GraphColour kGraphColours[] = {
    {0x000000, u"Black"}, {0xFFFFFF, u"White"}, {0x0000FF, u"Red"},
    {0x00FFFF, u"Yellow"}, {0x00FF00, u"Green"}, {0xFF0000, u"Blue"},
};
// Index of a colour in kGraphColours; -1 for any other value.
int ColourIndex(uint32_t colour);

// 1 gives "Yes", anything else "No".
std::u16string YesNoText(int64_t flag);

// '0' characters put in front of `text` until it has `width` characters.
std::u16string PadLeftZeros(const std::u16string& text, int width);
