#include "cli/Commands.h"

#include <algorithm>

bool WantsHelp(const CliArgs& args)
{
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}
