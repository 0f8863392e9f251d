#include "cli/Commands.h"

#include <ostream>

// Placeholder until the 'report' commands are built: says so plainly instead of pretending.
int RunReportCommand(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (WantsHelp(args)) {
        out << "Usage: corvane-cli report ...\n(not available in this build yet)\n";
        return 0;
    }
    err << "corvane-cli report: not available in this build yet\n";
    return 1;
}
