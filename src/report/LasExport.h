#pragma once
// LAS 2.0 (Canadian Well Logging Society) well-log files of depth-indexed reports, for the
// well-log and core-logging programs that read them: one line per record in depth order, the
// depth, the corrected and the raw value. Shared by `corvane-cli report export --format las`
// and File > Export As > "LAS File...".
#include <string>

#include "report/ExportText.h"

class CCorvaneDoc;
struct TableFormat;

// The value that stands for "no value" in the file's curves.
inline constexpr const char* kLasNull = "-999.25";

// True for reports whose records carry depths: core and down-hole surveys, and any report
// that shows the depth column.
bool HasDepths(const CCorvaneDoc& doc);

inline constexpr const char16_t* kLasRefusal =
    u"A LAS file is a depth log, and this report has no depths: it is not a core and down-hole "
    u"survey and does not show the depth column.";

// The whole file (UTF-8, LF line ends). Records are ordered by depth; records at one depth keep
// the order of the report file. Values are in the report's unit and number notation; a value
// that is not valid is written as kLasNull.
std::string LasFileText(const CCorvaneDoc& doc, const TableFormat& format,
                        const ExportProgress& progress = {});
