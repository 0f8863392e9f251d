/*
 * Small checks on command-line input: one looks for a help request, the other words the reason a
 * port folder cannot be used.
 */
#include "cli/Commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

bool WantsHelp(const CliArgs& args)
{
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

std::string PortDirectoryProblem(const std::string& dir)
{
    struct stat st {};
    const char* why = nullptr;
    // A path that exists but is no folder sets no errno, so ENOTDIR supplies its text.
    if (::stat(dir.c_str(), &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
        why = std::strerror(ENOTDIR);
    else
        return {};
    return "option '--port-dir' names no folder: '" + dir + "' (" + why + ")";
}
