/*
 * Writes a report's measurements in one of six formats. All options are checked before the file is
 * opened, so a usage error never costs a read. The document is then loaded, its rows put in order,
 * and the chosen formatter builds the complete output in `bytes`, which WriteOutput sends to a
 * file or standard output. A report that does not suit the format is refused before anything is
 * written.
 */
#include "cli/CliOptions.h"
#include "cli/ReportCommands.h"

#include "core/Measurement.h"
#include "report/CorvaneDoc.h"
#include "report/ExportText.h"
#include "report/GeoJsonExport.h"
#include "report/LasExport.h"
#include "report/TableColumns.h"
#include "report/TableFormat.h"

#include <ostream>

namespace
{

const char* const kCommand = "corvane-cli report export";

// The format names appear here, in the Choice call and in the branches of RunReportExport; a new
// format has to be added to all three.
const char* const kHelp =
    "Usage: corvane-cli report export FILE [--format text|tsv|csv|json|las|geojson]\n"
    "                                 [--decimal dot|comma]\n"
    "                                 [-o OUT] [--meter-family F] [--order COLUMN] [--descending]\n"
    "\n"
    "Writes the report's table with its visible columns, in their order, one row per\n"
    "measurement.\n"
    "\n"
    "Formats:\n"
    "  text   exactly the program's own text export: UTF-16LE without byte-order mark, lines\n"
    "         ending in CR LF, titles padded with blanks to 15 characters, cells padded to\n"
    "         their title's width, columns separated by one TAB (the default)\n"
    "  tsv    the same cells, UTF-8, unpadded, TAB-separated, lines ending in LF; a TAB, CR or\n"
    "         LF inside a cell becomes a blank\n"
    "  csv    the same cells, UTF-8, RFC 4180 (comma-separated, CR LF, quoted when needed)\n"
    "  json   the report's settings and every field of every record with full precision\n"
    "  las    LAS 2.0 well log (CWLS) of a core and down-hole survey or any report that shows\n"
    "         depths: curves DEPT (m), the corrected and the raw value (SUSC and SUSCRAW, or\n"
    "         PERIOD and PERIODRAW) in the report's unit and notation, one line per record in\n"
    "         depth order (records at one depth in file order), -999.25 for a value that is\n"
    "         not valid; title, author, creation date, sensor and meter in ~Well, the\n"
    "         corrections in ~Parameter, the note in ~Other. Always '.' and depth order:\n"
    "         --decimal and --order do not apply. Other reports are refused.\n"
    "  geojson  RFC 7946 FeatureCollection of a report with a Latitude or Longitude column:\n"
    "         one Point (longitude, latitude, WGS 84) per record with a GPS fix, properties\n"
    "         sample_id, time (ISO 8601 UTC) and one per visible column (numbers in the\n"
    "         report's unit, named in the member \"units\"); records without a fix are left\n"
    "         out and counted in \"records_without_fix\". Reports without GPS columns are\n"
    "         refused (use csv for local x/y positions). --decimal does not apply.\n"
    "\n"
    "Times are written in the time format of the user's locale (LC_TIME), as the program\n"
    "writes them.\n"
    "\n"
    "Options:\n"
    "  --decimal dot|comma  decimal separator of the number cells (default dot); with comma\n"
    "                     every '.' of positions, depths, values, factors, offsets, latitudes\n"
    "                     and longitudes becomes ','\n"
    "  -o, --output OUT   write to OUT (replaced atomically; nothing is written on failure)\n"
    "                     instead of standard output\n";

} // namespace

int RunReportExport(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (WantsHelp(args)) {
        out << kHelp << kMeterFamilyHelp << kOrderHelp << kReadingHelp;
        return 0;
    }
    CliOptions options;
    std::string error;
    // Each entry gives the long name, the short letter or 0, and whether the option takes a value;
    // --descending is the one that takes none.
    if (!options.Parse(args,
                       {{"format", 0, true},
                        {"decimal", 0, true},
                        {"output", 'o', true},
                        {"meter-family", 0, true},
                        {"order", 0, true},
                        {"descending", 0, false}},
                       error))
        return UsageError(kCommand, error, err);
    if (options.Positional().size() != 1)
        return UsageError(kCommand, "expects one report FILE", err);
    // An empty name would reach WriteOutput as standard output, the same as leaving the option
    // out, so it is reported as bad usage instead.
    if (const auto output = options.Value("output"); output && output->empty())
        return UsageError(kCommand, "option '--output' needs a file name, not ''", err);
    std::string formatName, decimal;
    int64_t family = -1;
    RowOrder order;
    // The chain stops at the first option that fails, so `error` describes that one. Choice also
    // fills in the defaults "text" and "dot", so both names hold a listed value from here on.
    if (!options.Choice("format", {"text", "tsv", "csv", "json", "las", "geojson"}, "text", formatName, error) ||
        !options.Choice("decimal", {"dot", "comma"}, "dot", decimal, error) ||
        !MeterFamilyOption(options, family, error) || !RowOrderOption(options, order, error))
        return UsageError(kCommand, error, err);

    const std::string& path = options.Positional().front();
    CCorvaneDoc doc;
    if (!LoadReportForCommand(kCommand, path, doc, err))
        return 1;

    const std::vector<CMeasurement> rows = RowsInOrder(doc, order);
    // The meter family takes effect through this format. JSON output does not receive it, so
    // --meter-family leaves that format unchanged.
    const TableFormat format = TableFormatOf(doc, family);
    const std::vector<int64_t> columns = VisibleColumns(doc.tableColumns);
    const DecimalChoice choice = decimal == "comma" ? DecimalChoice::Comma : DecimalChoice::Dot;

    std::string bytes;
    // The table text is converted to UTF-16LE bytes here, and WriteOutput passes them on
    // unchanged; the other formats are handed over as they were built.
    if (formatName == "text")
        bytes = Utf16LeBytes(ExportFileText(rows, columns, format, choice));
    else if (formatName == "json")
        bytes = ReportJson(doc, path, rows);
    else if (formatName == "las" || formatName == "geojson") {
        const bool las = formatName == "las";
        // Whether the report has depths or GPS columns is known only after loading, so this
        // refusal is a failure with code 1 and not a usage error with code 2.
        if (las ? !HasDepths(doc) : !HasGpsColumns(doc)) {
            err << kCommand << ": " << path << ": " << Utf8(las ? kLasRefusal : kGeoJsonRefusal) << "\n";
            return 1;
        }
        // The well log is built from the document and never sees `rows`, so --order and
        // --descending cannot affect it. GeoJSON features do come from `rows`. Neither call
        // receives `choice`, which keeps --decimal out of both.
        bytes = las ? LasFileText(doc, format) : GeoJsonText(doc, rows, format);
    }
    else
        bytes = DelimitedText(rows, columns, format, choice,
                              formatName == "csv" ? DelimitedFormat::Csv : DelimitedFormat::Tsv);
    // Without --output the empty default selects standard output. The report flag stays false, so
    // an export may be written straight into a FIFO or device.
    return WriteOutput(kCommand, options.ValueOr("output", ""), bytes, out, err) ? 0 : 1;
}
