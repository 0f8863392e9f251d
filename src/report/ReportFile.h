#pragma once
// The report file (".rpx"): the writer, which always produces version 5 of the PC layout, and
// the reader, which also takes older PC files (with or without a header) and the handheld (CE)
// layout. A read says what it found and, when it fails, why.
#include <cstdint>
#include <string>

#include "core/MeasurementStore.h"

class Archive;
class CCorvaneDoc;

enum class ReportReadStatus {
    Ok,
    OpenFailed,         // the file could not be read at all
    Truncated,          // the file ends before a field (failedField says which)
    UnsupportedVersion, // a header version outside 1..5 (nothing after protocolMode was read)
    IndicesRebuilt,     // the store's index part was missing or inconsistent: records loaded,
                        // indices rebuilt
    InvalidValue,       // a field holds a value the program cannot use (failedField says which)
};

struct ReportReadResult {
    ReportReadStatus status = ReportReadStatus::Ok;
    bool hasHeader = false;
    int64_t fileVersion = -1;  // -1 without header
    int64_t filePlatform = -1; // 1 PC, 2 CE, -1 not named
    bool indicesRebuilt = false;
    // Why an OpenFailed file could not be read: the system's reason ("No such file or
    // directory"), or "is not a report file" for a FIFO, device or socket.
    std::string openFailure;
    std::string failedField; // the field a truncated or invalid read stopped at
    size_t offset = 0;       // byte offset of that field

    // The reader's own verdict. A handheld (CE) file counts as read even when its indices were
    // rebuilt; see clean() for "nothing was repaired".
    bool ok() const { return status == ReportReadStatus::Ok; }
    // Read as written: success, and nothing had to be rebuilt.
    bool clean() const { return ok() && !indicesRebuilt; }
    // The report holds what the file has (every field read; the store may have been repaired).
    bool loaded() const
    {
        return status == ReportReadStatus::Ok || status == ReportReadStatus::IndicesRebuilt;
    }
    // One line for the user: "truncated at field 'author' (offset 153)", "unsupported file
    // version 6", "inconsistent indices rebuilt", ...; empty when clean().
    std::string Describe() const;
    // What the user is told about a report that opened but was repaired on the way ("inconsistent
    // indices rebuilt"); empty when the read was clean or did not load.
    std::string Notice() const;
};

// The text of the header block: "Version=5;Platform=PC;" and 78 spaces.
inline constexpr size_t kReportHeaderSize = 100;

// Writes the whole report in the current layout (version 5, PC); sets modifiedTime to now.
void WriteReport(Archive& ar, CCorvaneDoc& doc);
// The same, with modifiedTime as it stands: a report read back from bytes gives those bytes.
void WriteReportAsIs(Archive& ar, CCorvaneDoc& doc);
// The save's check of bytes that WriteReport wrote, up to where the store's indices begin (the
// rest is CMeasurementStore::CheckWrittenIndices): they read as a report (into `scratch`, a
// freshly constructed report that receives everything but the records) and give, written again
// into `again` (an archive comparing with the same bytes), those very bytes, as
// again.Matches() then tells. False as soon as something does not read. Sets physicalQuantity.
bool CheckWrittenReportHead(Archive& in, Archive& again, CCorvaneDoc& scratch,
                            CMeasurementStore::CheckedIds& records);

// Reads a report from a loading archive into a freshly constructed report; sets fileVersion,
// filePlatform and physicalQuantity from the file.
ReportReadResult ReadReport(Archive& ar, CCorvaneDoc& doc);

// Reads the file at `path` into `doc` (a freshly constructed report). When it loaded, the report
// gets that path, a cleared modified flag and the read's Notice() as its LoadNotice(). When it
// did not, the report has no path and counts as modified: what it holds is not that file, and a
// save must never put it in the file's place without the user choosing a path.
ReportReadResult LoadReport(const std::string& path, CCorvaneDoc& doc);
