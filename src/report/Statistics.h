#pragma once
// Statistics of a set of measurements: how many, over what period, the extreme, mean and
// spread of the corrected values, and the extent of the depths and positions. Computed once
// and handed out as the texts that the statistics dialog (and the command line) show.
#include <cstdint>
#include <string>
#include <vector>

class CCorvaneDoc;
class CMeasurement;
struct TableFormat;

// Captions of the two ways the dialog is opened.
inline constexpr const char16_t* kFullStatisticsCaption = u"Full Report Statistics";
inline constexpr const char16_t* kSelectionStatisticsCaption = u"Selected Measurements Statistics";

// The dialog's labels, in its layout (note the leading blanks).
inline constexpr const char16_t* kStatCountLabel = u" Number of Measurements:";
inline constexpr const char16_t* kStatPeriodLabel = u" Overall Testing Period:";
inline constexpr const char16_t* kStatValuesGroup = u"Values";
inline constexpr const char16_t* kStatMaximumLabel = u" Maximum Value Measured:";
inline constexpr const char16_t* kStatMinimumLabel = u" Minimum Value Measured:";
inline constexpr const char16_t* kStatAverageLabel = u" Average of all Values:";
inline constexpr const char16_t* kStatDeviationLabel = u" Values Total Deviation:";
inline constexpr const char16_t* kStatDepthGroup = u"Depth";
inline constexpr const char16_t* kStatPositionGroup = u"Position";
inline constexpr const char16_t* kStatMinimumMeasuredLabel = u" Minimum Measured:";
inline constexpr const char16_t* kStatMaximumMeasuredLabel = u" Maximum Measured:";
inline constexpr const char16_t* kStatMinimumIntervalLabel = u" Minimum Interval:";
inline constexpr const char16_t* kStatXLabel = u"X:";
inline constexpr const char16_t* kStatYLabel = u"Y:";
inline constexpr const char16_t* kStatCloseButton = u"Close";
// Every value box starts with this and keeps it for an empty set.
inline constexpr const char16_t* kNotAvailable = u"Not Available";

// What the statistics need besides the measurements.
struct StatisticsSettings {
    int64_t notationStyle = 0;
    int64_t notationExponent = -4;
    int64_t notationDigits = 4;
    int64_t unit = 0;         // the report's unit (0 SI, 1 cgs, 2 s, 3 ms)
    int64_t specificKind = 0; // the report's specific correction (mass values scale in cgs)
    bool ozzelMeter = false;  // the attached meter is an Ozzel meter
    // Smallest spacing between neighbouring X and between neighbouring Y positions of the
    // whole report (not only of the measurements given).
    double minimumIntervalX = 0.0;
    double minimumIntervalY = 0.0;
};

// The texts of the dialog's value boxes.
struct StatisticsTexts {
    std::u16string count = u"0";
    std::u16string period = kNotAvailable;
    std::u16string maximum = kNotAvailable;
    std::u16string minimum = kNotAvailable;
    std::u16string average = kNotAvailable;
    std::u16string deviation = kNotAvailable;
    std::u16string depthMinimum = kNotAvailable;
    std::u16string depthMaximum = kNotAvailable;
    std::u16string positionMinimumX = kNotAvailable;
    std::u16string positionMinimumY = kNotAvailable;
    std::u16string positionMaximumX = kNotAvailable;
    std::u16string positionMaximumY = kNotAvailable;
    std::u16string intervalX = kNotAvailable;
    std::u16string intervalY = kNotAvailable;
};

// Everything is computed in the decimal value type; an empty set leaves the defaults above.
StatisticsTexts ComputeStatistics(const std::vector<CMeasurement>& measurements,
                                  const StatisticsSettings& settings);

// A period in whole seconds: "%M m %S s" under an hour, "%D d %H h %M m" from a day on,
// "%H h %M m %S s" in between ("01 m 30 s", "02 h 05 m 00 s", "2 d 03 h 00 m").
std::u16string StatisticsPeriodText(int64_t seconds);

// An interval with six decimals: 0.5 gives "0.500000".
std::u16string StatisticsIntervalText(double interval);

// A report's settings: the notation, unit and meter kind of `format` and the report's minimum
// position intervals.
StatisticsSettings StatisticsSettingsOf(const CCorvaneDoc& doc, const TableFormat& format);

// The dialog's texts line by line as the command line prints them after the caption: each
// group's title on a line of its own, then "label value" ("label X: x Y: y" for positions).
std::vector<std::u16string> StatisticsLines(const StatisticsTexts& texts);

// Copies of every measurement of the store in the store's own (id) order, as the full
// statistics take them: of equal extremes the first found is shown.
std::vector<CMeasurement> StoreMeasurements(const CCorvaneDoc& doc);
