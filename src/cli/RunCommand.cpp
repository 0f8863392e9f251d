#include "cli/Commands.h"

#include <ostream>

// Placeholder until the 'run' commands are built: says so plainly instead of pretending.
int RunRunCommand(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (WantsHelp(args)) {
        out << "Usage: corvane-cli run ...\n(not available in this build yet)\n";
        return 0;
    }
    err << "corvane-cli run: not available in this build yet\n";
    return 1;
}
