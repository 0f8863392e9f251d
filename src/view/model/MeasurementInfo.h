#pragma once
// The texts of the "Measurement Info" dialog for one record, and the range the "Position
// details" dialog accepts.
#include <string>
#include <vector>

class CMeasurement;
struct TableFormat;

inline constexpr const char16_t* kMeasurementInfoTitle = u"Measurement Info";
inline constexpr const char16_t* kPositionDetailsTitle = u"Position details";
inline constexpr const char16_t* kRepeatedMeasurementNote = u"(This is a repeated measurement)";

struct InfoLine {
    std::u16string label;
    std::u16string value;
};

struct MeasurementInfoTexts {
    std::vector<InfoLine> lines; // top to bottom
    std::u16string comment;      // the multi-line box
};

// `format` carries the report's notation, unit, specific correction and meter kind; values
// are brought to the unit as the statistics do.
MeasurementInfoTexts MeasurementInfo(const CMeasurement& m, const TableFormat& format);

// The position dialog's three rows.
inline constexpr const char16_t* kPositionXLabel = u" Position on X axis in meters:";
inline constexpr const char16_t* kPositionYLabel = u" Position on Y axis in meters:";
inline constexpr const char16_t* kPositionDepthLabel = u" Depth of measurement in meters:";
inline constexpr double kPositionMinimum = 0.0;
inline constexpr double kPositionMaximum = 4294967295.0;
// The number boxes' range check.
bool PositionInRange(double value);
// "Please enter a number between 0 and 4294967295." as a number box refuses a value.
std::u16string PositionRangeMessage();
