// corvane-cli: reports, meters and unattended protocol runs without a screen.
#include <clocale>
#include <iostream>
#include <string>

#include "cli/Commands.h"

namespace {

// Printed to standard output when asked for, and to standard error after a missing or unknown
// command, so that scripts do not take it for results.
const char* const kUsage =
    "Usage: corvane-cli <command> [options]\n"
    "\n"
    "Commands:\n"
    "  report   show, export, analyse, convert, check and create report files (.rpx)\n"
    "  meters   find meters on serial ports and USB, read and zero them\n"
    "  run      run a report's measurement protocol against a meter\n"
    "\n"
    "Options:\n"
    "  --help       show this text; 'corvane-cli <command> --help' explains a command\n"
    "  --version    print the version and exit\n"
    "\n"
    "Exit codes: 0 success, 1 failure, 2 bad usage.\n";

} // namespace

int main(int argc, char** argv)
{
    // Dates and times follow the user's locale; numbers stay in the C form that files and
    // scripts expect.
    std::setlocale(LC_TIME, "");
    CliArgs args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = args.front();
    // The command's name is removed, so the functions below get only their own arguments. For "run
    // --help" the first word is "run", so the help option reaches RunRunCommand and not the
    // general help.
    args.erase(args.begin());
    if (command == "--version" || command == "-V") {
        std::cout << "corvane-cli " << CORVANE_VERSION << "\n";
        return 0;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    // Each command's return value becomes the exit code of the process. The names must match
    // exactly; anything else falls through to the message and code 2.
    if (command == "report")
        return RunReportCommand(args, std::cout, std::cerr);
    if (command == "meters")
        return RunMetersCommand(args, std::cout, std::cerr);
    if (command == "run")
        return RunRunCommand(args, std::cout, std::cerr);
    std::cerr << "corvane-cli: unknown command '" << command << "'\n\n" << kUsage;
    return 2;
}
