// Fuzzes the reader of the message a second start sends to the running program. The input is the
// bytes on the socket; they arrive in pieces whose sizes are read from the input's own bytes,
// last byte first, as a socket may cut them anywhere.
//
// However the bytes are cut, the reader finds the same names, and they are those of a plain
// reading: the pieces between NUL bytes, empty and over-long ones left out, an unended last one
// not yet complete. Every name fits the bound, sending the names again reads back the same, and a
// reader left inside an unended name reads the next message whole once a NUL has ended it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/HandOverMessage.h"

namespace
{

using Names = std::vector<std::string>;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

Names PlainReading(const std::string& bytes)
{
    Names names;
    size_t start = 0;
    for (size_t nul = bytes.find('\0'); nul != std::string::npos; nul = bytes.find('\0', start)) {
        const size_t length = nul - start;
        if (length > 0 && length <= kHandOverMaxName)
            names.push_back(bytes.substr(start, length));
        start = nul + 1;
    }
    return names;
}

Names FeedInPieces(const std::string& bytes)
{
    HandOverReader reader;
    Names names;
    size_t at = 0;
    size_t sizeByte = bytes.size();
    while (at < bytes.size()) {
        // A piece of 0 bytes is a read that found nothing new.
        const size_t wanted = sizeByte > 0 ? static_cast<unsigned char>(bytes[--sizeByte]) : bytes.size();
        const size_t piece = std::min(wanted, bytes.size() - at);
        for (std::string& name : reader.Feed(bytes.data() + at, piece))
            names.push_back(std::move(name));
        at += piece;
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes =
        size > 0 ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
    HandOverReader whole;
    const Names names = whole.Feed(bytes.data(), bytes.size());
    Check(names == PlainReading(bytes));
    Check(FeedInPieces(bytes) == names);
    for (const std::string& name : names)
        Check(!name.empty() && name.size() <= kHandOverMaxName && name.find('\0') == std::string::npos);

    const std::string again = EncodeHandOver(names);
    HandOverReader reader;
    Check(reader.Feed(again.data(), again.size()) == names);

    // The reader that took the whole input is left inside its unended last name, if any: a NUL
    // completes that name (or drops it, empty or over-long), and the reader then reads on as new.
    const size_t lastNul = bytes.rfind('\0');
    const std::string tail = lastNul == std::string::npos ? bytes : bytes.substr(lastNul + 1);
    const Names ended = whole.Feed("", 1);
    Check(ended == PlainReading(tail + '\0'));
    Check(whole.Feed(again.data(), again.size()) == names);
    return 0;
}
