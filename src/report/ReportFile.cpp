// The report file: the writer of the current layout and the reader of the PC layouts.
#include "report/ReportFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Archive.h"
#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFileFields.h"

namespace {

// Goes into each header written and is also the highest version InRange accepts.
constexpr int kCurrentVersion = 5;

std::string HeaderText()
{
    // ReadReport tells a file with a header by its first letter, so this text must go on starting
    // with V. The padding gives the header a fixed size, and the body starts right after it.
    std::string header = "Version=" + std::to_string(kCurrentVersion) + ";Platform=PC;";
    header.resize(kReportHeaderSize, ' ');
    return header;
}

// The value of `key` in the header: from the end of the key to the next ';', or nothing when
// either is missing.
bool HeaderValue(const std::string& header, const char* key, std::string& value)
{
    // On failure `value` keeps its old content, so callers use it only after true.
    const size_t at = header.find(key);
    if (at == std::string::npos)
        return false;
    const size_t start = at + std::strlen(key);
    const size_t end = header.find(';', start);
    if (end == std::string::npos)
        return false;
    value = header.substr(start, end - start);
    return true;
}

// Leading decimal digits with an optional sign; no digits gives 0. Saturates far outside the
// versions that exist, which are refused anyway.
int64_t LeadingInteger(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    // The index moves past the sign in the same step that tests it.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The last value that still takes a digit is 999999999, so the result stays below ten
        // thousand million and cannot overflow. Further digits are passed over.
        if (value < 1000000000)
            value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

void ParseHeader(const std::string& raw, CCorvaneDoc& doc)
{
    // The header ends at its first zero byte, or runs to its full size when there is none.
    const std::string header = raw.substr(0, raw.find('\0'));
    std::string value;
    // A missing version, like a missing or unknown platform below, leaves the -1 that ReadReport
    // has set.
    if (HeaderValue(header, "Version=", value))
        doc.fileVersion = LeadingInteger(value);
    if (HeaderValue(header, "Platform=", value)) {
        if (value == "PC")
            doc.filePlatform = kPlatformPC;
        else if (value == "CE")
            doc.filePlatform = kPlatformCE;
    }
}

// The order and width of these fields are the file format. ReadPcBody reads the same sequence,
// except for protocolMode, which its callers read first. No field names are written, so a field
// added, dropped or moved here without the same change there makes everything after it read
// wrongly.
void WriteBody(Archive& ar, CCorvaneDoc& doc)
{
    ar.WriteFlag(doc.protocolMode);
    ar.WriteInt(static_cast<int32_t>(doc.cycles));
    ar.WriteInt(static_cast<int32_t>(doc.plannedCount));
    ar.WriteInt(static_cast<int32_t>(doc.protocol.size()));
    for (const structCommand& entry : doc.protocol) {
        ar.WriteRaw(&entry.period, sizeof entry.period); // the 4 bytes exactly as held
        ar.WriteInt(static_cast<int32_t>(entry.iterations));
        ar.WriteInt(static_cast<int32_t>(entry.code));
    }
    ar.WriteText(doc.meterName);
    ar.WriteInt(static_cast<int32_t>(doc.storedMeterInfo.link));
    ar.WriteText(doc.author);
    ar.WriteText(doc.note);
    ar.WriteInt(static_cast<int32_t>(doc.reportFamily));
    // Not a member of the document: whatever the shared variable holds at the moment of saving
    // goes into the file.
    ar.WriteInt(static_cast<int32_t>(physicalQuantity));
    ar.WriteInt(static_cast<int32_t>(doc.sensorKind));
    ar.WriteInt(static_cast<int32_t>(doc.unitTable.size()));
    for (const structMeasureUnit& u : doc.unitTable) {
        ar.WriteInt(static_cast<int32_t>(u.quantity));
        ar.WriteInt(static_cast<int32_t>(u.unit));
    }
    ar.WriteInt(static_cast<int32_t>(doc.specificKind));
    ar.WriteInt(doc.driftCorrection);
    ar.WriteInt(doc.sameSampleValue);
    ar.WriteInt(doc.containerCorrection);
    ar.WriteInt(doc.fdCalculation);
    // The order of this list is the order in the file; ReadPcBody reads the same ten values one by
    // one.
    for (CGreat* g : {&doc.specificReference, &doc.constantSampleValue,
                      &doc.containerSusceptibility, &doc.depthStart, &doc.depthIncrement,
                      &doc.maxDepth, &doc.gridIncrementX, &doc.gridIncrementY, &doc.gridStartX,
                      &doc.gridStartY})
        g->Serialize(ar);
    for (int32_t v : {doc.gridColumns, doc.gridRows, doc.autoDepth, doc.depthInterruption,
                      doc.autoGrid, doc.positionReserve})
        ar.WriteInt(v);
    ar.WriteTime(doc.createdTime);
    ar.WriteTime(doc.modifiedTime);
    ar.WriteInt(static_cast<int32_t>(doc.graphKind));
    for (uint32_t c : {doc.graphBackgroundColour, doc.graphAxisColour, doc.graphPlotColour,
                       doc.gridLowestColour, doc.gridHighestColour})
        ar.WriteUInt32(c);
    ar.WriteInt(static_cast<int32_t>(doc.tableColumns));
    ar.WriteInt(static_cast<int32_t>(doc.notationExponent));
    ar.WriteInt(static_cast<int32_t>(doc.notationDigits));
    ar.WriteInt(static_cast<int32_t>(doc.notationStyle));
}

// Nothing here stops at a failed read. Callers test in.ok() once afterwards, and the name given
// with each field then tells where the file went wrong.
void ReadPcBody(FieldReader& in, CCorvaneDoc& doc)
{
    Archive& ar = in.archive();
    in.Int("cycles", doc.cycles);
    in.Int("plannedCount", doc.plannedCount);
    // False keeps fractions of a millisecond as the file holds them.
    ReadProtocolEntries(in, doc.protocol, false);
    in.Text("meterName", doc.meterName);
    in.Int("meter link", doc.storedMeterInfo.link);
    in.Text("author", doc.author);
    in.Text("note", doc.note);
    in.Int("reportFamily", doc.reportFamily);
    // Sets the shared variable, so reading any report, a scratch one included, changes the
    // physical quantity outside the document too.
    in.Field("physicalQuantity", [&] { physicalQuantity = ar.ReadInt(); });
    in.Int("sensorKind", doc.sensorKind);
    ReadUnitTable(in, doc);
    in.Int("specificKind", doc.specificKind);
    in.Int("driftCorrection", doc.driftCorrection);
    in.Int("sameSampleValue", doc.sameSampleValue);
    in.Int("containerCorrection", doc.containerCorrection);
    // A file without a version does not hold this field. Reading it anyway would take the first
    // bytes of specificReference for it and shift all that follows.
    if (doc.fileVersion != -1)
        in.Int("fdCalculation", doc.fdCalculation);
    else
        doc.fdCalculation = 0;
    in.Decimal("specificReference", doc.specificReference);
    in.Decimal("constantSampleValue", doc.constantSampleValue);
    in.Decimal("containerSusceptibility", doc.containerSusceptibility);
    in.Decimal("depthStart", doc.depthStart);
    in.Decimal("depthIncrement", doc.depthIncrement);
    in.Decimal("maxDepth", doc.maxDepth);
    in.Decimal("gridIncrementX", doc.gridIncrementX);
    in.Decimal("gridIncrementY", doc.gridIncrementY);
    in.Decimal("gridStartX", doc.gridStartX);
    in.Decimal("gridStartY", doc.gridStartY);
    in.Int("gridColumns", doc.gridColumns);
    in.Int("gridRows", doc.gridRows);
    in.Int("autoDepth", doc.autoDepth);
    in.Int("depthInterruption", doc.depthInterruption);
    in.Int("autoGrid", doc.autoGrid);
    in.Int("positionReserve", doc.positionReserve);
    in.Time("createdTime", doc.createdTime);
    in.Time("modifiedTime", doc.modifiedTime);
    in.Int("graphKind", doc.graphKind);
    in.Colour("graphBackgroundColour", doc.graphBackgroundColour);
    in.Colour("graphAxisColour", doc.graphAxisColour);
    in.Colour("graphPlotColour", doc.graphPlotColour);
    in.Colour("gridLowestColour", doc.gridLowestColour);
    in.Colour("gridHighestColour", doc.gridHighestColour);
    in.Int("tableColumns", doc.tableColumns);
    in.Int("notationExponent", doc.notationExponent);
    in.Int("notationDigits", doc.notationDigits);
    in.Int("notationStyle", doc.notationStyle);
}

bool InRange(int64_t version)
{
    // A missing version (-1) is out of range, so a caller that accepts such files has to test for
    // it first.
    return version >= 1 && version <= kCurrentVersion;
}

} // namespace

// Appends to `protocol` without clearing it, so the caller has to start with an empty one. Entries
// read before a failure stay in it.
void ReadProtocolEntries(FieldReader& in, std::vector<structCommand>& protocol,
                         bool wholeMilliseconds)
{
    Archive& ar = in.archive();
    int32_t count = 0;
    // A count of 0 or below gives no entries and is not an error.
    in.Int("protocol entry count", count);
    // The count is not trusted for an allocation: entries are read one by one until the
    // count is reached or the file ends.
    for (int32_t i = 0; i < count && in.ok(); ++i) {
        structCommand entry;
        const std::string name = "protocol entry " + std::to_string(i + 1);
        // Taken before the read, so that a refused period is reported at the entry's first bytes,
        // where it is stored.
        const size_t start = ar.position();
        in.Field(name.c_str(), [&] {
            ar.ReadRaw(&entry.period, sizeof entry.period);
            entry.iterations = ar.ReadInt();
            entry.code = ar.ReadInt();
        });
        // An entry cut off by the end of the file is neither judged nor kept.
        if (!in.ok())
            break;
        // The period becomes a whole number of milliseconds for timers: a value no integer can
        // hold is refused, a merely huge one is cut to the longest period the program times.
        if (!std::isfinite(entry.period) || entry.period < 0) {
            in.Invalid(name + " period", start);
            break;
        }
        // For example, a period of 3000000000 ms becomes 2147483520. The cut comes before the
        // rounding, and 12.7 then becomes 12 when whole milliseconds are asked for.
        entry.period = std::min(entry.period, kLongestPeriodMs);
        if (wholeMilliseconds)
            entry.period = std::trunc(entry.period);
        protocol.push_back(entry);
    }
}

void ReadUnitTable(FieldReader& in, CCorvaneDoc& doc)
{
    Archive& ar = in.archive();
    int32_t count = 0;
    in.Int("unit table count", count);
    if (!in.ok())
        return;
    // Cleared only once the count has been read, so a file that ends before it leaves the old
    // table in place.
    doc.unitTable.clear();
    for (int32_t i = 0; i < count && in.ok(); ++i) {
        structMeasureUnit u;
        const std::string name = "unit table entry " + std::to_string(i + 1);
        in.Field(name.c_str(), [&] {
            u.quantity = ar.ReadInt();
            u.unit = ar.ReadInt();
        });
        // A pair that was only half read is dropped; the complete ones before it stay.
        if (in.ok())
            doc.unitTable.push_back(u);
    }
}

// The answer tells whether the indices need a rebuild, not whether reading worked. False covers
// both a store in order and a failure, and the failure is found in the field reader.
bool ReadStore(FieldReader& in, CCorvaneDoc& doc, int version, int platform)
{
    // After an earlier failure the archive does not stand at the start of the store, so the store
    // is left alone.
    if (!in.ok())
        return false;
    Archive& ar = in.archive();
    // Kept so that a failure is reported where the records begin, not where reading gave up.
    const size_t start = ar.position();
    // After a repair the archive may still hold the end-of-file error of the damaged index
    // part; the store's own answer says whether the records were read.
    if (doc.store.Serialize(ar, version, platform) != 0) {
        in.Failed("measurement records", start);
        return false;
    }
    return doc.store.NeedsRebuild();
}

void WriteReport(Archive& ar, CCorvaneDoc& doc)
{
    // The time is set in the document itself, so memory and file agree after the save.
    doc.modifiedTime = SystemTime::NowUtc();
    WriteReportAsIs(ar, doc);
}

// Leaves the modified time as it is, unlike WriteReport.
void WriteReportAsIs(Archive& ar, CCorvaneDoc& doc)
{
    // A record and its index elements take well under a kilobyte.
    constexpr size_t kBytesPerRecord = 1024;
    // Asks for room once instead of letting the buffer grow step by step. The 65536 bytes are for
    // header and body: 100 records ask for 65536 + 102400 = 167936 bytes beyond the current
    // position.
    ar.Reserve(ar.position() + 65536 + static_cast<size_t>(doc.store.Count()) * kBytesPerRecord);
    const std::string header = HeaderText();
    ar.WriteRaw(header.data(), header.size());
    WriteBody(ar, doc);
    // The store comes last, right after the body, where ReadReport looks for it.
    doc.store.Serialize(ar, kCurrentVersion, kPlatformPC);
}

// Reads a written report back into `scratch` and writes the same head from there into `again`, so
// a field that did not survive the round trip comes out different. Both archives then stand at the
// store, where CheckWrittenRecords goes on. The store of `scratch` is not filled here, so
// `scratch` does not become a complete report.
bool CheckWrittenReportHead(Archive& in, Archive& again, CCorvaneDoc& scratch,
                            CMeasurementStore::CheckedIds& records)
{
    // Only the layout a save writes: its header, then the body and the store.
    const std::string header = HeaderText();
    std::string read(header.size(), '\0');
    // An exact comparison: older versions that ReadReport accepts are refused here.
    if (!in.ReadRaw(read.data(), read.size()) || read != header)
        return false;
    // Must be set before the body is read, since ReadPcBody decides by the version whether
    // fdCalculation is present.
    scratch.fileVersion = kCurrentVersion;
    scratch.filePlatform = kPlatformPC;
    FieldReader fields(in);
    // Read here because ReadPcBody starts after this flag, while WriteBody writes it itself.
    fields.Field("protocolMode", [&] { scratch.protocolMode = in.ReadFlag(); });
    ReadPcBody(fields, scratch);
    if (!fields.ok())
        return false;
    again.WriteRaw(header.data(), header.size());
    WriteBody(again, scratch);
    return CMeasurementStore::CheckWrittenRecords(in, again, records);
}

// The first byte tells whether there is a header, the header gives version and platform, and these
// choose the layout of body and store. What was read before a failure stays in the document, so
// the caller must go by the status.
ReportReadResult ReadReport(Archive& ar, CCorvaneDoc& doc)
{
    ReportReadResult result;
    doc.fileVersion = -1;
    doc.filePlatform = -1;
    FieldReader in(ar);
    // An error in the field reader wins over the status passed in, so the calls below can pass Ok
    // without asking whether a field failed. Version and platform are reported in either case.
    auto finish = [&](ReportReadStatus failure) {
        result.fileVersion = doc.fileVersion;
        result.filePlatform = doc.filePlatform;
        if (!in.ok()) {
            result.status = in.invalid() ? ReportReadStatus::InvalidValue : ReportReadStatus::Truncated;
            result.failedField = in.failedField();
            result.offset = in.failedOffset();
        } else {
            result.status = failure;
        }
        return result;
    };

    if (!ar.ok())
        return finish(ReportReadStatus::OpenFailed);
    uint8_t first = 0;
    in.Field("header", [&] { first = ar.ReadByte(); });
    if (!in.ok())
        return finish(ReportReadStatus::Truncated);
    // Without a header the first byte is already the protocolMode flag. The letter V has the value
    // 86, so a flag of 0 or 1 is not mistaken for a header.
    if (first != 'V') {
        doc.protocolMode = first != 0;
    } else {
        result.hasHeader = true;
        std::string header(kReportHeaderSize, '\0');
        header[0] = 'V';
        // The first letter has been consumed already, so only the rest is read. A header cut short
        // is reported at offset 0, where it begins.
        if (!ar.ReadRaw(header.data() + 1, kReportHeaderSize - 1)) {
            in.Failed("header", 0);
            return finish(ReportReadStatus::Truncated);
        }
        ParseHeader(header, doc);
        in.Field("protocolMode", [&] { doc.protocolMode = ar.ReadFlag(); });
    }
    if (!in.ok())
        return finish(ReportReadStatus::Truncated);

    if (doc.filePlatform == kPlatformCE) {
        // The handheld layout needs a version: -1 is refused here, unlike in the PC branch.
        if (!InRange(doc.fileVersion))
            return finish(ReportReadStatus::UnsupportedVersion);
        ReadCeBody(in, doc, doc.fileVersion);
        // The handheld layout counts as read even when its store had to be repaired.
        result.indicesRebuilt = ReadStore(in, doc, static_cast<int>(doc.fileVersion),
                                          kPlatformCE);
        return finish(ReportReadStatus::Ok);
    }

    // A missing version is let through and read as the PC layout without the fdCalculation field.
    if (doc.fileVersion != -1 && !InRange(doc.fileVersion))
        return finish(ReportReadStatus::UnsupportedVersion);
    ReadPcBody(in, doc);
    // An unknown platform text reads as the PC layout, records included.
    result.indicesRebuilt = ReadStore(in, doc, static_cast<int>(doc.fileVersion), kPlatformPC);
    // Up to version 2, bit 1024 was the comment column.
    if (in.ok() && doc.filePlatform == kPlatformPC && doc.fileVersion <= 2 &&
        (doc.tableColumns & ColLatitude)) {
        // The complement is taken in 64 bits, so only this one bit is cleared and the other
        // columns stay as they were.
        doc.tableColumns = (doc.tableColumns & ~int64_t{ColLatitude}) | ColComment;
    }
    return finish(result.indicesRebuilt ? ReportReadStatus::IndicesRebuilt
                                        : ReportReadStatus::Ok);
}

namespace {

// The whole content of a regular file; empty `why` on success. A FIFO, a device or a socket is
// refused without waiting on it: opened non-blocking, its type is checked before any read.
std::vector<uint8_t> ReadRegularFile(const std::string& path, std::string& why)
{
    std::vector<uint8_t> bytes;
    // O_NOCTTY keeps a terminal opened by mistake from becoming the controlling one, and O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return bytes;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "is a directory, not a report file";
    else if (!S_ISREG(st.st_mode))
        why = "is not a report file";
    // The refusals above only set the reason, so the descriptor is closed here for all of them.
    if (!why.empty()) {
        ::close(fd);
        return bytes;
    }
    // The size is only a hint for the allocation. The loop reads until the end of the file, so a
    // file that changes size in the meantime is still read to its real end.
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        // A read interrupted by a signal (EINTR) matches none of the branches below and is simply
        // tried again.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            why = std::strerror(errno);
            // What was read so far is dropped, so an error does not pass on part of a file.
            bytes.clear();
            break;
        }
    }
    ::close(fd);
    return bytes;
}

} // namespace

ReportReadResult LoadReport(const std::string& path, CCorvaneDoc& doc)
{
    std::string why;
    std::vector<uint8_t> bytes = ReadRegularFile(path, why);
    Archive ar = Archive::ForLoading(std::move(bytes));
    // Marks the archive as failed, so that ReadReport stops before the first field. Without this,
    // a file that could not be opened would look like an empty one.
    if (!why.empty())
        ar.Fail(Archive::Error::Io);
    ReportReadResult result = ReadReport(ar, doc);
    result.openFailure = why;
    if (result.loaded()) {
        doc.SetPathName(path);
        doc.SetModified(false);
    } else {
        // The document may hold only part of the fields now, so it is detached from the path and
        // marked as modified.
        doc.SetPathName({});
        doc.SetModified(true);
    }
    doc.SetLoadNotice(result.Notice());
    return result;
}

std::string ReportReadResult::Describe() const
{
    // There is no default label, so a compiler can warn when a new status is left out. The return
    // at the end serves only values outside the enumeration.
    switch (status) {
    case ReportReadStatus::Ok:
        // Only the handheld layout gets here with the flag set; a PC file with rebuilt indices has
        // a status of its own.
        return indicesRebuilt ? "inconsistent indices rebuilt" : std::string();
    case ReportReadStatus::OpenFailed:
        return openFailure.empty() ? "the file cannot be read" : openFailure;
    case ReportReadStatus::Truncated:
        return "truncated at field '" + failedField + "' (offset " + std::to_string(offset) +
               ")";
    case ReportReadStatus::UnsupportedVersion:
        return "unsupported file version " + std::to_string(fileVersion);
    case ReportReadStatus::IndicesRebuilt:
        return "inconsistent indices rebuilt";
    case ReportReadStatus::InvalidValue:
        return "invalid value in field '" + failedField + "' (offset " + std::to_string(offset) + ")";
    }
    return {};
}

std::string ReportReadResult::Notice() const
{
    // A failed load gives an empty notice; its reason comes from Describe.
    return loaded() && !clean() ? Describe() : std::string();
}
