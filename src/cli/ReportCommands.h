#pragma once
// The subcommands of 'corvane-cli report'. Each takes the arguments after its name and
// answers the exit code: 0 success, 1 failure, 2 bad usage. Errors are one line on `err`
// naming the file and the reason.
#include "core/Utf8Text.h"
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/Commands.h"

class CCorvaneDoc;
class CMeasurement;
class CliOptions;

int RunReportShow(const CliArgs& args, std::ostream& out, std::ostream& err);
int RunReportExport(const CliArgs& args, std::ostream& out, std::ostream& err);
int RunReportStats(const CliArgs& args, std::ostream& out, std::ostream& err);
int RunReportConvert(const CliArgs& args, std::ostream& out, std::ostream& err);
int RunReportCheck(const CliArgs& args, std::ostream& out, std::ostream& err);
int RunReportNew(const CliArgs& args, std::ostream& out, std::ostream& err);

// ---- Helpers shared by the report subcommands (ReportCliSupport.cpp).

// Reads `path` into `doc`. A file that could not be read (or whose version is not supported)
// gives one error line "<command>: <path>: <reason>" and false; a read whose indices had to
// be rebuilt gives a warning line and true.
bool LoadReportForCommand(const std::string& command, const std::string& path, CCorvaneDoc& doc,
                          std::ostream& err);

// Why a read failed, for an error line: the system's reason when the file cannot be opened.
struct ReportReadResult;
std::string ReadFailure(const std::string& path, const ReportReadResult& result);

// The device family named by --meter-family (ozzel 1, pryne 2, none -1; default none).
// False with `error` set for any other name.
bool MeterFamilyOption(const CliOptions& options, int64_t& family, std::string& error);

// The row order of --order COLUMN and --descending (column 0: acquisition time order).
struct RowOrder {
    int64_t column = 0;
    bool descending = false;
};
bool RowOrderOption(const CliOptions& options, RowOrder& order, std::string& error);

// Copies of the report's measurements in the order a newly opened window lists them
// (acquisition time), or by the given column.
std::vector<CMeasurement> RowsInOrder(CCorvaneDoc& doc, const RowOrder& order);

// Writes `bytes` to `path` atomically, or to `out` when `path` is empty or "-". A FIFO or a
// device as `path` is written into directly, unless `isReport` (a report never replaces one).
// On failure one error line "<command>: <path>: <reason>" and false; nothing is left behind.
bool WriteOutput(const std::string& command, const std::string& path, const std::string& bytes,
                 std::ostream& out, std::ostream& err, bool isReport = false);

// A one-line usage error "<command>: <reason> (see --help)"; answers 2.
int UsageError(const std::string& command, const std::string& reason, std::ostream& err);

// The help texts of the shared options.
extern const char* const kMeterFamilyHelp;
extern const char* const kOrderHelp;
// How unreadable and repaired files are reported, and the exit codes.
extern const char* const kReadingHelp;

// The report's settings and every field of the given records as a JSON document (UTF-8),
// decimal values with their full binary precision (ReportJson.cpp).
std::string ReportJson(const CCorvaneDoc& doc, const std::string& path,
                       const std::vector<CMeasurement>& rows);
