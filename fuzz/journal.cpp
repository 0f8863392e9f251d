// Fuzzes the run journal's reader and its replay. Whatever the bytes, the reader stays inside
// them, a journal cut at its last whole entry reads the same entries with nothing torn, and
// replaying the entries on the report the header describes never fails badly.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Archive.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "report/RunJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size); // exactly `size` bytes for the sanitizers
    const ParsedJournal parsed = ParseJournal(bytes.data(), bytes.size());
    if (!parsed.valid) {
        if (!parsed.entries.empty())
            std::abort();
        return 0;
    }
    if (parsed.wholeLength > size || (parsed.wholeLength < size) != (parsed.tornTail || parsed.damaged))
        std::abort();
    for (const JournalEntryView& entry : parsed.entries) {
        if (entry.data < bytes.data() || entry.data + entry.size > bytes.data() + parsed.wholeLength)
            std::abort();
    }
    const ParsedJournal whole = ParseJournal(bytes.data(), parsed.wholeLength);
    if (!whole.valid || whole.tornTail || whole.damaged || whole.entries.size() != parsed.entries.size())
        std::abort();

    CCorvaneDoc doc;
    const std::vector<uint8_t>& image = parsed.header.image;
    if (parsed.header.base.present) {
        ReadReportSettings(image.data(), image.size(), doc);
    } else {
        Archive in = Archive::ForLoadingView(image.data(), image.size());
        if (!ReadReport(in, doc).loaded())
            return 0;
    }
    const JournalApplied applied = ApplyJournalEntries(parsed.entries, doc);
    if (applied.applied > parsed.entries.size() || (applied.applied < parsed.entries.size()) == applied.error.empty())
        std::abort();
    if (UnsavedMeasurements(parsed) < 0)
        std::abort();
    // What was rebuilt can be saved.
    Archive out = Archive::ForStoring();
    WriteReportAsIs(out, doc);
    if (!out.ok())
        std::abort();
    return 0;
}
