#pragma once
// The command groups of corvane-cli. Each takes the arguments after its group name and answers
// the process exit code: 0 success, 1 failure, 2 bad usage.
#include <iosfwd>
#include <string>
#include <vector>

using CliArgs = std::vector<std::string>;

int RunReportCommand(const CliArgs& args, std::ostream& out, std::ostream& err);
int RunMetersCommand(const CliArgs& args, std::ostream& out, std::ostream& err);
int RunRunCommand(const CliArgs& args, std::ostream& out, std::ostream& err);

// True when args holds "--help" or "-h".
bool WantsHelp(const CliArgs& args);

// A usage error for --port-dir: empty when `dir` is a folder, else "option '--port-dir' names
// no folder: '/x' (No such file or directory)".
std::string PortDirectoryProblem(const std::string& dir);
