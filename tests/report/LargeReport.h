#pragma once
// A report at the store's limit of 65,535 records, for the save tests and the benchmarks.
//
// The store hands out at most 65,534 ids itself, so the records are laid down straight into a
// file whose index part is missing; the reader keys them by id and rebuilds the indices, and
// the report read that way is written properly.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/Archive.h"
#include "core/Measurement.h"
#include "core/MeasurementStore.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"

namespace large_report
{

inline constexpr int64_t kMostRecords = 65535;

inline CMeasurement RandomRecord(std::mt19937_64& rng, int64_t id)
{
    std::uniform_real_distribution<double> value(-1e-3, 1e-2);
    std::uniform_real_distribution<double> metres(0.0, 200.0);
    std::uniform_int_distribution<int> letter('a', 'z');
    CMeasurement m;
    for (int i = 0; i < 10; ++i)
        m.sampleId.push_back(static_cast<char16_t>(letter(rng)));
    m.comment = u"trench " + std::u16string(1, static_cast<char16_t>(letter(rng)));
    m.SetRawValue(CGreat(value(rng)), 1, 0, 0);
    m.SetXY(CGreat(metres(rng)), CGreat(metres(rng)));
    m.SetDepth(CGreat(metres(rng) / 100));
    m.timestamp.milliseconds = static_cast<uint16_t>(id % 1000);
    m.measurementId = id;
    m.repeatOf = -1;
    return m;
}

// The bytes of a version-5 report of n records that reads clean.
inline std::vector<uint8_t> ReportBytes(int64_t n)
{
    CCorvaneDoc empty;
    empty.author = u"Large report";
    empty.protocol = {{100, 1, 1000.0f, 0}, {200, 9999, 1000.0f, 0}};
    Archive whole = Archive::ForStoring();
    WriteReport(whole, empty);
    Archive emptyStore = Archive::ForStoring();
    empty.store.Serialize(emptyStore, 5, kPlatformPC);
    const std::vector<uint8_t>& all = whole.bytes();
    const size_t settingsSize = all.size() - emptyStore.bytes().size();

    Archive raw = Archive::ForStoring();
    raw.WriteRaw(all.data(), settingsSize);
    raw.WriteInt(0);  // sort column
    raw.WriteByte(0); // ascending
    raw.WriteInt(static_cast<int32_t>(n));
    std::mt19937_64 rng(7);
    for (int64_t id = 1; id <= n; ++id)
        RandomRecord(rng, id).Serialize(raw, 5, kPlatformPC);

    CCorvaneDoc doc;
    Archive in = Archive::ForLoading(raw.TakeBytes());
    ReadReport(in, doc); // no index part: the indices are rebuilt
    Archive out = Archive::ForStoring();
    WriteReport(out, doc);
    return out.TakeBytes();
}

// Reads such a report into `doc`; false when it did not read clean with all n records.
inline bool Load(const std::vector<uint8_t>& bytes, int64_t n, CCorvaneDoc& doc)
{
    Archive in = Archive::ForLoading(bytes);
    return ReadReport(in, doc).clean() && doc.store.Count() == n;
}

} // namespace large_report
