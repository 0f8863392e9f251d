/*
 * Joins file names into one NUL-terminated byte stream and splits it again; the reader keeps the
 * unfinished name between calls, so each reader must get one sender's bytes in order.
 */
#include "runtime/HandOverMessage.h"

#include <cstring>

namespace
{

bool Sendable(const std::string& path)
{
    return !path.empty() && path.size() <= kHandOverMaxName && path.find('\0') == std::string::npos;
}

} // namespace

std::string EncodeHandOver(const std::vector<std::string>& paths)
{
    std::string message;
    for (const std::string& path : paths) {
        if (!Sendable(path))
            continue;
        message += path;
        message.push_back('\0');
    }
    return message;
}

std::vector<std::string> HandOverReader::Feed(const char* data, size_t size)
{
    std::vector<std::string> complete;
    const char* const end = data + size;
    while (data < end) {
        const void* nul = std::memchr(data, '\0', static_cast<size_t>(end - data));
        const char* const pieceEnd = nul ? static_cast<const char*>(nul) : end;
        const size_t piece = static_cast<size_t>(pieceEnd - data);
        // Checked before appending, so the buffer never passes the limit: 4000 bytes held and 96
        // more make 4096, one too many. The rest of that name is then skipped.
        if (!overLong_) {
            if (pending_.size() + piece > kHandOverMaxName) {
                overLong_ = true;
                pending_.clear();
                pending_.shrink_to_fit();
            } else {
                pending_.append(data, piece);
            }
        }
        if (!nul)
            break;
        if (!overLong_ && !pending_.empty())
            complete.push_back(std::move(pending_));
        // Also resets the string after the move above, which leaves its content unspecified.
        pending_.clear();
        overLong_ = false;
        data = pieceEnd + 1;
    }
    return complete;
}
