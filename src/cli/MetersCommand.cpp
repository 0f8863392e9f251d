#include "cli/Commands.h"

#include <ostream>

// Placeholder until the 'meters' commands are built: says so plainly instead of pretending.
int RunMetersCommand(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (WantsHelp(args)) {
        out << "Usage: corvane-cli meters ...\n(not available in this build yet)\n";
        return 0;
    }
    err << "corvane-cli meters: not available in this build yet\n";
    return 1;
}
