// Fuzzes the answer files of "corvane-cli run --answers": any bytes as the file's content.
//
// No file may crash the reader. A refused file says where and why ("<file>:<line>: <reason>"
// or "<file>: ..."), naming the file it was given.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "cli/AnswerFile.h"
#include "runtime/ScriptedDialogs.h"

namespace
{

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The file lives in memory; the reader opens it by name like any other.
int MemoryFile()
{
    static const int fd = ::memfd_create("answers", 0);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = MemoryFile();
    Check(fd >= 0);
    Check(::ftruncate(fd, 0) == 0);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        Check(n > 0);
        written += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    ScriptedDialogs dialogs;
    std::string error;
    if (!LoadAnswerFile(path, dialogs, error))
        Check(error.rfind(path, 0) == 0);
    return 0;
}
