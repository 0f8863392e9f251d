/*
 * Loads one report and prints what the reader found as "key: value" lines, ending in a result line
 * that matches the exit code. It calls LoadReport directly rather than the shared
 * LoadReportForCommand, because a repaired read has to end in exit code 1 here, where the other
 * helper merely warns and carries on.
 */
#include "cli/CliOptions.h"
#include "cli/ReportCommands.h"

#include "core/MeasurementStore.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"

#include <ostream>

namespace {

const char* const kCommand = "corvane-cli report check";

const char* const kHelp =
    "Usage: corvane-cli report check FILE\n"
    "\n"
    "Reads FILE as the program opens it and tells what was found (header, version, platform,\n"
    "number of measurements) and what was repaired.\n"
    "\n"
    "Output lines (\"key: value\"):\n"
    "  file, header (yes|no), version, platform (PC|CE|unknown), measurements,\n"
    "  indices (intact|rebuilt), result (clean|repaired: ...|failed: ...)\n"
    "\n"
    "A file that opens only after a repair (rebuilt indices, also in a handheld file) is not\n"
    "clean: the result line says what was repaired.\n"
    "\n"
    "Exit codes: 0 clean read, 1 a read that rebuilt indices or failed, 2 bad usage.\n";

const char* PlatformName(int64_t platform)
{
    return platform == 1 ? "PC" : platform == 2 ? "CE" : "unknown";
}

} // namespace

int RunReportCheck(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (WantsHelp(args)) {
        out << kHelp;
        return 0;
    }
    CliOptions options;
    std::string error;
    if (!options.Parse(args, {}, error))
        return UsageError(kCommand, error, err);
    if (options.Positional().size() != 1)
        return UsageError(kCommand, "expects one report FILE", err);
    const std::string& path = options.Positional().front();

    CCorvaneDoc doc;
    const ReportReadResult r = LoadReport(path, doc);
    // A file that cannot be opened has no findings, so standard output stays empty and the reason
    // goes to `err` alone.
    if (r.status == ReportReadStatus::OpenFailed) {
        err << kCommand << ": " << path << ": " << ReadFailure(path, r) << "\n";
        return 1;
    }
    out << "file: " << path << "\n";
    out << "header: " << (r.hasHeader ? "yes" : "no") << "\n";
    out << "version: " << r.fileVersion << "\n";
    out << "platform: " << PlatformName(r.filePlatform) << "\n";
    // The store's count and the state of the indices mean something only after a completed load; a
    // failed read still prints the header, version and platform lines above.
    if (r.loaded()) {
        out << "measurements: " << doc.store.Count() << "\n";
        out << "indices: " << (r.indicesRebuilt ? "rebuilt" : "intact") << "\n";
    }
    if (r.clean()) {
        out << "result: clean\n";
        return 0;
    }
    // Clean reads have already returned, so a loaded document at this point is one that needed a
    // repair.
    if (r.loaded()) {
        out << "result: repaired: " << r.Describe() << "\n";
        return 1;
    }
    out << "result: failed: " << r.Describe() << "\n";
    err << kCommand << ": " << path << ": " << r.Describe() << "\n";
    return 1;
}
