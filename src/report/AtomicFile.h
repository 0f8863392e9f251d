#pragma once
// Replacing a file so that a crash, a full disk or any failure part-way never destroys the
// previous file: the bytes go to a temporary file in the target's folder, are flushed to disk,
// and the temporary file is renamed over the target.
#include <cstddef>
#include <cstdint>
#include <string>

// A step at which tests make the write fail.
enum class AtomicWriteFault { None, Write, Flush, Rename };

struct AtomicWriteResult {
    int error = 0;       // 0, or the system's error number of the failing step
    std::string message; // what failed, for the user: "cannot write /x/y.rpx: No space left..."
    bool ok() const { return error == 0; }
};

// Writes `size` bytes as the new content of `path` through the hidden temporary file
// ".NAME.XXXXXX" in the same folder (written, flushed to disk, renamed over NAME, folder flushed).
// On failure the previous file (if any) is unchanged and no temporary file is left. Temporary
// files of that same pattern left by a replacement that was killed part-way are removed first
// (those that no running replacement holds locked); no other file is touched. A new file gets the usual
// permissions (0666 less the umask); a replaced file keeps its own.
AtomicWriteResult WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                                      AtomicWriteFault fault = AtomicWriteFault::None);
