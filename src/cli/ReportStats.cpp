/*
 * Prints the statistics of one report as a caption and a list of lines. RunReportStats loads the
 * document, derives the table format from it and the statistics settings from both, and passes
 * these with the stored measurements to ComputeStatistics, whose texts StatisticsLines turns into
 * output lines.
 */
#include "cli/CliOptions.h"
#include "cli/ReportCommands.h"

#include "core/Measurement.h"
#include "core/MeasurementStore.h"
#include "report/CorvaneDoc.h"
#include "report/Statistics.h"
#include "report/TableFormat.h"

#include <ostream>

namespace
{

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
    // Parse must come first because MeterFamilyOption reads the parsed options; the first failure
    // leaves its message in error.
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
    // The settings are built from the format, so a meter family given on the command line reaches
    // the statistics too.
    const StatisticsSettings settings = StatisticsSettingsOf(doc, format);

    // The results arrive as finished texts, so no number is formatted here and only the conversion
    // to UTF-8 remains.
    const StatisticsTexts t = ComputeStatistics(StoreMeasurements(doc), settings);
    out << Utf8(kFullStatisticsCaption) << '\n';
    for (const std::u16string& line : StatisticsLines(t))
        out << Utf8(line) << '\n';
    return 0;
}
