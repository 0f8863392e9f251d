#pragma once
// Internal to the report file reader: reads a run of fields and remembers the first one the
// file ended in, with its offset, so a failed read can say where it stopped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Archive.h"
#include "core/Great.h"
#include "core/SystemTime.h"

class FieldReader {
public:
    explicit FieldReader(Archive& ar) : ar_(ar) {}

    // The archive's own error may outlive a repaired store; only fields that failed count.
    bool ok() const { return failedField_.empty(); }
    const std::string& failedField() const { return failedField_; }
    size_t failedOffset() const { return failedOffset_; }
    Archive& archive() { return ar_; }

    // Runs read() for one named field unless an earlier field failed.
    template <class Read>
    void Field(const char* name, Read&& read)
    {
        if (!ok())
            return;
        const size_t start = ar_.position();
        read();
        if (!ar_.ok())
            Failed(name, start);
    }
    void Failed(std::string name, size_t offset)
    {
        if (failedField_.empty()) {
            failedField_ = std::move(name);
            failedOffset_ = offset;
        }
    }
    // The field was read but holds a value the program cannot use.
    void Invalid(std::string name, size_t offset)
    {
        if (failedField_.empty())
            invalid_ = true;
        Failed(std::move(name), offset);
    }
    bool invalid() const { return invalid_; }

    // The common forms.
    void Int(const char* name, int64_t& out)
    {
        Field(name, [&] { out = ar_.ReadInt(); });
    }
    void Int(const char* name, int32_t& out)
    {
        Field(name, [&] { out = ar_.ReadInt(); });
    }
    void Colour(const char* name, uint32_t& out)
    {
        Field(name, [&] { out = static_cast<uint32_t>(ar_.ReadInt()); });
    }
    void Text(const char* name, std::u16string& out)
    {
        Field(name, [&] { out = ar_.ReadText(); });
    }
    void Decimal(const char* name, CGreat& out)
    {
        Field(name, [&] { out.Serialize(ar_); });
    }
    void Time(const char* name, SystemTime& out)
    {
        Field(name, [&] { ar_.ReadTime(out); });
    }

private:
    Archive& ar_;
    std::string failedField_;
    size_t failedOffset_ = 0;
    bool invalid_ = false;
};

class CCorvaneDoc;
struct structCommand;

// Protocol entries: count, then period (real), iterations, code per entry, appended to
// `protocol`. The handheld layout keeps whole milliseconds only.
void ReadProtocolEntries(FieldReader& in, std::vector<structCommand>& protocol,
                         bool wholeMilliseconds);
// The unit table: count, then quantity and unit per entry; the table is emptied first.
void ReadUnitTable(FieldReader& in, CCorvaneDoc& doc);
// The store, read with the file's version and platform. Records a truncation inside the
// records as a failed field; answers whether the indices had to be rebuilt.
bool ReadStore(FieldReader& in, CCorvaneDoc& doc, int version, int platform);
// The body of the handheld (CE) layout, after the protocolMode byte.
void ReadCeBody(FieldReader& in, CCorvaneDoc& doc, int64_t version);
