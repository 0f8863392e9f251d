// Fuzzes the archive's text reader: every length prefix form, narrow and wide, over arbitrary
// bytes. A text may never be longer than the input it came from (lengths are checked against
// the bytes left before anything is allocated), and the reader must always move forward or stop.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Archive ar = Archive::ForLoading(std::vector<uint8_t>(data, data + size));
    while (ar.ok() && ar.remaining() > 0) {
        const size_t before = ar.position();
        const std::u16string text = ar.ReadText();
        if (text.size() > size)
            std::abort();
        if (ar.ok() && ar.position() <= before)
            std::abort();
    }
    return 0;
}
