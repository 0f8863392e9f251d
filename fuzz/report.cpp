// Fuzzes the whole report reader. A file that loads must also survive being written back and
// read again, with nothing to repair the second time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Archive.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"

namespace {

// Periods are compared by their bytes: a NaN read from a file must come back as the same NaN.
bool SameProtocol(const Protocol& a, const Protocol& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].code != b[i].code || a[i].iterations != b[i].iterations ||
            std::memcmp(&a[i].period, &b[i].period, sizeof a[i].period) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CCorvaneDoc doc;
    Archive in = Archive::ForLoading(std::vector<uint8_t>(data, data + size));
    const ReportReadResult first = ReadReport(in, doc);
    if (!first.loaded())
        return 0;

    Archive out = Archive::ForStoring();
    WriteReport(out, doc);
    if (!out.ok())
        std::abort();
    CCorvaneDoc again;
    Archive back = Archive::ForLoading(out.TakeBytes());
    const ReportReadResult second = ReadReport(back, again);
    if (!second.ok() || second.fileVersion != 5 || !SameProtocol(again.protocol, doc.protocol) ||
        again.store.Count() != doc.store.Count())
        std::abort();
    return 0;
}
