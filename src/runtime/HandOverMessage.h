#pragma once
// The message a second start of the program sends to the one already running: the report files
// it was given, each name as its bytes followed by a NUL byte. A Linux file name is bytes, not
// text, and only NUL cannot be part of one, so names with spaces at their ends, newlines or
// bytes that are not UTF-8 arrive exactly as they were given.
#include <cstddef>
#include <string>
#include <vector>

// PATH_MAX less the terminating NUL: a longer name cannot be opened, and it bounds what the
// receiver holds for a sender that never ends its name.
inline constexpr size_t kHandOverMaxName = 4095;

// Names the reader would drop (empty, holding a NUL, longer than kHandOverMaxName) are left
// out, so what is sent is exactly what arrives.
std::string EncodeHandOver(const std::vector<std::string>& paths);

// Reads the message as the socket delivers it, in pieces of any size.
class HandOverReader
{
public:
    // The names these bytes complete, in order. An empty name is ignored; a name that grows past
    // kHandOverMaxName is dropped up to its NUL.
    std::vector<std::string> Feed(const char* data, size_t size);

private:
    std::string pending_;
    bool overLong_ = false;
};
