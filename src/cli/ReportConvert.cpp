/*
 * Reads a report in whatever layout the loader accepts and stores it again as a version-5 PC file.
 * The document is loaded and encoded completely in memory before the output is touched, which is
 * why OUT may name the same file as IN.
 */
#include "cli/CliOptions.h"
#include "cli/ReportCommands.h"

#include "core/Archive.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"

#include <ostream>

namespace {

const char* const kCommand = "corvane-cli report convert";

const char* const kHelp =
    "Usage: corvane-cli report convert IN OUT\n"
    "\n"
    "Reads IN in any supported layout (PC files of versions 1 to 5 and without header, handheld\n"
    "CE files) and writes it to OUT as a version-5 PC report file, the layout the program\n"
    "saves. Indices that had to be rebuilt are written repaired (a warning says so). OUT is\n"
    "replaced atomically: on any failure nothing is written. OUT may be IN.\n";

} // namespace

int RunReportConvert(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (WantsHelp(args)) {
        out << kHelp << kReadingHelp;
        return 0;
    }
    CliOptions options;
    std::string error;
    if (!options.Parse(args, {}, error))
        return UsageError(kCommand, error, err);
    if (options.Positional().size() != 2)
        return UsageError(kCommand, "expects IN and OUT", err);
    const std::string& in = options.Positional()[0];
    const std::string& outPath = options.Positional()[1];
    // WriteOutput takes an empty path for standard output, so an empty OUT has to be turned away
    // here.
    if (outPath.empty())
        return UsageError(kCommand, "OUT needs a file name, not '' ('-' is standard output)", err);

    CCorvaneDoc doc;
    if (!LoadReportForCommand(kCommand, in, doc, err))
        return 1;
    doc.fileVersion = 5;
    doc.filePlatform = 1;
    Archive ar = Archive::ForStoring();
    WriteReport(ar, doc);
    // Checked before WriteOutput, so an encoding failure leaves an existing OUT unchanged.
    if (!ar.ok()) {
        err << kCommand << ": " << outPath << ": the report could not be encoded\n";
        return 1;
    }
    const std::vector<uint8_t>& bytes = ar.bytes();
    const std::string data(bytes.begin(), bytes.end());
    // The final true marks the bytes as a report, so a FIFO or device named as OUT is refused
    // instead of written into.
    return WriteOutput(kCommand, outPath, data, out, err, true) ? 0 : 1;
}
