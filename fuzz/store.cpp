// Reads a measurement store from arbitrary bytes. The first byte picks the file version and
// platform the store is read with; the rest is the store's part of a report file.
//
// Every read must end cleanly; a store that was read must be consistent (each index holds each
// record once), must survive every operation, and must write out bytes that read back without
// repair and write out the same again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Archive.h"
#include "core/MeasurementStore.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<uint8_t> Write(CMeasurementStore& store)
{
    Archive out = Archive::ForStoring();
    Check(store.Serialize(out, 5, kPlatformPC) == 0);
    return out.TakeBytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const int kVersions[] = {-1, 1, 2, 3, 4, 5};
    const int version = kVersions[data[0] % 6];
    const int platform = (data[0] / 6) % 2 == 0 ? kPlatformPC : kPlatformCE;

    CMeasurementStore store;
    Archive in = Archive::ForLoading(std::vector<uint8_t>(data + 1, data + size));
    store.Serialize(in, version, platform);
    // Whatever happened, the records and the indices agree.
    for (int index = 1; index <= CMeasurementStore::kIndexCount; ++index)
        Check(store.IndexSize(index) == store.Count());

    // Round trip: what the store writes reads back as it is, and writes the same bytes again.
    const std::vector<uint8_t> first = Write(store);
    CMeasurementStore again;
    Archive back = Archive::ForLoading(first);
    Check(again.Serialize(back, 5, kPlatformPC) == 0);
    Check(!again.NeedsRebuild());
    Check(back.remaining() == 0);
    Check(Write(again) == first);

    // Every operation on whatever the file held.
    std::vector<int64_t> list;
    for (int64_t column : {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096}) {
        store.OrderBy(column, list, true);
        Check(store.IsEmpty() || static_cast<int64_t>(list.size()) == store.Count());
    }
    double spacing = 0;
    CMeasurement record;
    for (int index = 1; index <= CMeasurementStore::kIndexCount; ++index) {
        store.MinimumSpacing(index, spacing);
        store.FirstByIndex(index, record);
        store.LastByIndex(index, record);
    }
    const std::vector<int64_t> ids = store.Ids();
    for (size_t i = 0; i < ids.size(); ++i) {
        CMeasurement m = *store.Lookup(ids[i]);
        m.selected = i % 2 == 0;
        Check(store.UpdateRecord(m, ids[i]) == 0);
    }
    store.RemoveSelected();
    if (!ids.empty())
        store.RemoveRecord(ids.back());
    store.AddRecord(CMeasurement());
    store.RebuildXYIndices();
    store.RebuildGpsIndices();
    for (int index = 1; index <= CMeasurementStore::kIndexCount; ++index)
        Check(store.IndexSize(index) == store.Count());
    store.ClearAll();
    return 0;
}
