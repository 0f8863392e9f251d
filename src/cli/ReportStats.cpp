#include "cli/CliOptions.h"
#include "cli/ReportCommands.h"

#include "core/Measurement.h"
#include "core/MeasurementStore.h"
#include "report/CorvaneDoc.h"
#include "report/Statistics.h"
#include "report/TableFormat.h"

#include <ostream>

namespace {

const char* const kCommand = "corvane-cli report stats";

const char* const kHelp =
    "Usage: corvane-cli report stats FILE [--meter-family F]\n"
    "\n"
    "The statistics of all measurements, with the labels and formats of the program's\n"
    "statistics dialog: count, overall testing period, maximum, minimum, average and total\n"
    "(population standard) deviation of the corrected values in the report's unit and number\n"
    "notation, the depth range, the position range and the minimum position intervals.\n"
    "Values that cannot be computed (a report without measurements) read \"Not Available\".\n"
    "\n"
    "Options:\n";

// The store's index numbers of the X and Y position keys.
constexpr int kXIndex = 12;
constexpr int kYIndex = 13;

} // namespace

int RunReportStats(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (WantsHelp(args)) {
        out << kHelp << kMeterFamilyHelp << kReadingHelp;
        return 0;
    }
    CliOptions options;
    std::string error;
    int64_t family = -1;
    if (!options.Parse(args, {{"meter-family", 0, true}}, error) ||
        !MeterFamilyOption(options, family, error))
        return UsageError(kCommand, error, err);
    if (options.Positional().size() != 1)
        return UsageError(kCommand, "expects one report FILE", err);

    const std::string& path = options.Positional().front();
    CCorvaneDoc doc;
    if (!LoadReportForCommand(kCommand, path, doc, err))
        return 1;

    const TableFormat format = TableFormatOf(doc, family);
    StatisticsSettings settings;
    settings.notationStyle = format.notationStyle;
    settings.notationExponent = format.notationExponent;
    settings.notationDigits = format.notationDigits;
    settings.unit = format.unit;
    settings.specificKind = format.specificKind;
    settings.ozzelMeter = format.ozzelMeter;
    doc.store.MinimumSpacing(kXIndex, settings.minimumIntervalX);
    doc.store.MinimumSpacing(kYIndex, settings.minimumIntervalY);

    // Every measurement of the store, in the store's own (id) order, as the full statistics
    // take them; of equal extremes the first found is shown.
    std::vector<CMeasurement> all;
    for (int64_t id : doc.store.Ids())
        if (const CMeasurement* m = doc.store.Lookup(id))
            all.push_back(*m);
    const StatisticsTexts t = ComputeStatistics(all, settings);
    auto line = [&out](const char16_t* label, const std::u16string& value) {
        out << Utf8(label) << ' ' << Utf8(value) << '\n';
    };
    auto xy = [](const std::u16string& x, const std::u16string& y) {
        return std::u16string(kStatXLabel) + u" " + x + u" " + kStatYLabel + u" " + y;
    };
    out << Utf8(kFullStatisticsCaption) << '\n';
    line(kStatCountLabel, t.count);
    line(kStatPeriodLabel, t.period);
    out << Utf8(kStatValuesGroup) << '\n';
    line(kStatMaximumLabel, t.maximum);
    line(kStatMinimumLabel, t.minimum);
    line(kStatAverageLabel, t.average);
    line(kStatDeviationLabel, t.deviation);
    out << Utf8(kStatDepthGroup) << '\n';
    line(kStatMinimumMeasuredLabel, t.depthMinimum);
    line(kStatMaximumMeasuredLabel, t.depthMaximum);
    out << Utf8(kStatPositionGroup) << '\n';
    line(kStatMinimumMeasuredLabel, xy(t.positionMinimumX, t.positionMinimumY));
    line(kStatMaximumMeasuredLabel, xy(t.positionMaximumX, t.positionMaximumY));
    line(kStatMinimumIntervalLabel, xy(t.intervalX, t.intervalY));
    return 0;
}
