/*
 * Dispatches 'corvane-cli report': the first argument picks a row of kSubcommands, and that row's
 * function gets the remaining arguments and supplies the exit code. Usage text goes to standard
 * output when asked for, and to standard error with code 2 when the subcommand is absent or
 * unknown.
 */
#include "cli/Commands.h"
#include "cli/ReportCommands.h"

#include <clocale>
#include <ostream>
#include <string>

namespace {

const char* const kReportUsage =
    "Usage: corvane-cli report <subcommand> [options] FILE...\n"
    "\n"
    "Subcommands:\n"
    "  show FILE       the report's settings and its table\n"
    "  export FILE     the table as text (the program's own export), TSV, CSV or JSON\n"
    "  stats FILE      statistics of all measurements\n"
    "  convert IN OUT  read any supported layout, write a version-5 PC report file\n"
    "  check FILE      read the file and tell what was found and what was repaired\n"
    "  new             create a report from options\n"
    "  recover FILE    rebuild a report from the run journal a killed program left\n"
    "\n"
    "'corvane-cli report <subcommand> --help' explains a subcommand.\n"
    "Exit codes: 0 success, 1 failure, 2 bad usage.\n";

using Runner = int (*)(const CliArgs&, std::ostream&, std::ostream&);

struct Subcommand {
    const char* name;
    Runner run;
};

// The usage text above is not built from this table, so a new subcommand needs a row here and a
// line there.
constexpr Subcommand kSubcommands[] = {
    {"show", RunReportShow},       {"export", RunReportExport}, {"stats", RunReportStats},
    {"convert", RunReportConvert}, {"check", RunReportCheck},   {"new", RunReportNew},
    {"recover", RunReportRecover},
};

} // namespace

int RunReportCommand(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        err << kReportUsage;
        return 2;
    }
    const std::string& name = args.front();
    if (name == "--help" || name == "-h" || name == "help") {
        out << kReportUsage;
        return 0;
    }
    // Time cells follow the user's time format, as in the program's own table and export.
    // Only LC_TIME: the number texts of report files and exports must keep their '.'.
    std::setlocale(LC_TIME, "");
    // The empty case has returned already, so begin() + 1 is valid; with no further arguments
    // `rest` is simply empty. The locale must be set before a runner starts, since runners format
    // the times.
    const CliArgs rest(args.begin() + 1, args.end());
    for (const Subcommand& s : kSubcommands)
        if (name == s.name)
            return s.run(rest, out, err);
    err << "corvane-cli report: unknown subcommand '" << name << "'\n" << kReportUsage;
    return 2;
}
