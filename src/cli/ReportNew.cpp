#include "cli/ReportCommands.h"

#include <ostream>

// Placeholder until 'report new' is built: says so plainly instead of pretending.
int RunReportNew(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (WantsHelp(args)) {
        out << "Usage: corvane-cli report new ...\n(not available in this build yet)\n";
        return 0;
    }
    err << "corvane-cli report new: not available in this build yet\n";
    return 1;
}
