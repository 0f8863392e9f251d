// Fuzzes the whole report reader. A file that loads must also survive being written back and
// read again, with nothing to repair the second time.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Archive.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"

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
    if (!second.ok() || second.fileVersion != 5 || again.protocol != doc.protocol ||
        again.store.Count() != doc.store.Count())
        std::abort();
    return 0;
}
