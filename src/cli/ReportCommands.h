#pragma once
// The subcommands of 'corvane-cli report'. Each takes the arguments after its name and
// answers the exit code: 0 success, 1 failure, 2 bad usage. Errors are one line on `err`
// naming the file and the reason.
#include <iosfwd>

#include "cli/Commands.h"

int RunReportShow(const CliArgs& args, std::ostream& out, std::ostream& err);
int RunReportExport(const CliArgs& args, std::ostream& out, std::ostream& err);
int RunReportStats(const CliArgs& args, std::ostream& out, std::ostream& err);
int RunReportConvert(const CliArgs& args, std::ostream& out, std::ostream& err);
int RunReportCheck(const CliArgs& args, std::ostream& out, std::ostream& err);
int RunReportNew(const CliArgs& args, std::ostream& out, std::ostream& err);
