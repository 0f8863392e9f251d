/*
 * Holds the steps the report subcommands share: loading a file with uniform error lines, turning
 * options into values, listing rows in order and writing the result. Failures are printed here or
 * handed back in `error`, so a subcommand has only to choose its exit code. The usual path is
 * option helpers first, then LoadReportForCommand, RowsInOrder on the loaded document, and
 * WriteOutput with the finished bytes.
 */
#include "cli/CliOptions.h"
#include "cli/ReportCommands.h"

#include "core/Measurement.h"
#include "core/MeasurementStore.h"
#include "report/AtomicFile.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "report/TableColumns.h"

#include <algorithm>
#include <ostream>


const char* const kMeterFamilyHelp =
    "  --meter-family ozzel|pryne|none\n"
    "                     the meter family the report is read with (the file names only the\n"
    "                     link). Values of an Ozzel meter are shown as recorded; pryne and none\n"
    "                     (the default) convert to the report's unit like a multi-frequency meter.\n";

const char* const kOrderHelp =
    "  --order COLUMN     list rows ordered by a column: sample-id, position, depth, time, date,\n"
    "                     raw, meas, sample-variable, factor, offset, latitude, longitude,\n"
    "                     comment (or its bit value); default: acquisition time, as a newly\n"
    "                     opened report window lists them\n"
    "  --descending       reverse the row order\n";

const char* const kReadingHelp =
    "\n"
    "A file whose indices had to be rebuilt is read as the program opens it, with a warning\n"
    "line on standard error. A file that cannot be read is one line on standard error naming\n"
    "the file and the reason, and nothing is written.\n"
    "Exit codes: 0 success, 1 failure, 2 bad usage.\n";


std::string ReadFailure(const std::string&, const ReportReadResult& result)
{
    // The reader names the system's reason itself; opening the file again here could wait
    // forever on a FIFO.
    return result.Describe();
}

bool LoadReportForCommand(const std::string& command, const std::string& path, CCorvaneDoc& doc,
                          std::ostream& err)
{
    const ReportReadResult result = LoadReport(path, doc);
    if (!result.loaded()) {
        err << command << ": " << path << ": " << ReadFailure(path, result) << "\n";
        return false;
    }
    // A repaired document is still usable, so the caller gets true and the warning is the sole
    // trace of the repair.
    if (!result.clean())
        err << command << ": " << path << ": warning: " << result.Notice() << "\n";
    return true;
}

bool MeterFamilyOption(const CliOptions& options, int64_t& family, std::string& error)
{
    std::string name;
    if (!options.Choice("meter-family", {"ozzel", "pryne", "none"}, "none", name, error))
        return false;
    family = name == "ozzel" ? 1 : name == "pryne" ? 2 : -1;
    return true;
}

bool RowOrderOption(const CliOptions& options, RowOrder& order, std::string& error)
{
    // Starts from the defaults, so without --order the column stays 0, whatever the caller's
    // struct held before.
    order = RowOrder{};
    if (const auto name = options.Value("order")) {
        order.column = ColumnByName(*name);
        if (order.column < 0) {
            error = "unknown column '" + *name + "' for --order";
            return false;
        }
    }
    order.descending = options.Has("descending");
    return true;
}

std::vector<CMeasurement> RowsInOrder(CCorvaneDoc& doc, const RowOrder& order)
{
    // A newly opened window asks for the default order first, which also resets the direction
    // that the file may have kept.
    std::vector<int64_t> ids;
    doc.store.OrderBy(0, ids, false);
    if (order.column != 0)
        doc.store.OrderBy(order.column, ids, false);
    // The sort itself is always asked for in ascending direction and the finished list is turned
    // round here. Rows with equal keys therefore swap places too, which makes the descending list
    // the exact mirror of the ascending one.
    if (order.descending)
        std::reverse(ids.begin(), ids.end());
    std::vector<CMeasurement> rows;
    rows.reserve(ids.size());
    // An id the store cannot find is skipped, so the result can be shorter than `ids`. The rows
    // are copies and do not depend on the store afterwards.
    for (int64_t id : ids)
        if (const CMeasurement* m = doc.store.Lookup(id))
            rows.push_back(*m);
    return rows;
}

bool WriteOutput(const std::string& command, const std::string& path, const std::string& bytes,
                 std::ostream& out, std::ostream& err, bool isReport)
{
    if (path.empty() || path == "-") {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes may fail only when they are flushed, so the stream is tested after the
        // flush; a full disk behind a redirection would otherwise pass as success.
        out.flush();
        if (!out) {
            err << command << ": standard output: write failed\n";
            return false;
        }
        return true;
    }
    const AtomicWriteResult r = WriteFileAtomically(
        path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {},
        isReport ? NonRegularTarget::Refuse : NonRegularTarget::WriteDirectly);
    if (!r.ok()) {
        err << command << ": " << path << ": " << r.message << "\n";
        return false;
    }
    return true;
}

int UsageError(const std::string& command, const std::string& reason, std::ostream& err)
{
    // Returns the bad usage code itself so that callers can write `return UsageError(...)`.
    err << command << ": " << reason << " (see --help)\n";
    return 2;
}
