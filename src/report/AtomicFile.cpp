// Atomic replacement of a file: temporary file in the same folder, flush to disk, rename.
#include "report/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

AtomicWriteResult Failure(int error, const std::string& what, const std::string& path)
{
    return AtomicWriteResult{error, what + " " + path + ": " + std::strerror(error)};
}

// A symbolic link is replaced through: the file it names gets the new content.
std::string ResolveTarget(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr)
            return resolved;
    }
    return path;
}

mode_t NewFileMode(const std::string& target)
{
    struct stat st {};
    if (stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd); // the rename is already done; a folder that cannot sync changes nothing
        close(fd);
    }
}

} // namespace

AtomicWriteResult WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                                      AtomicWriteFault fault)
{
    const std::string target = ResolveTarget(path);
    const std::string folder = FolderOf(target);
    std::string tmpl = folder + "/." + NameOf(target) + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');

    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return Failure(errno, "cannot create a temporary file in", folder);
    const std::string tmp(name.data());

    auto abandon = [&](int error, const char* what, bool open) {
        if (open)
            close(fd);
        unlink(tmp.c_str());
        return Failure(error, what, target);
    };

    if (fchmod(fd, NewFileMode(target)) != 0)
        return abandon(errno, "cannot set the permissions of", true);
    if (fault == AtomicWriteFault::Write)
        return abandon(ENOSPC, "cannot write", true);
    if (!WriteAll(fd, data, size))
        return abandon(errno, "cannot write", true);
    if (fault == AtomicWriteFault::Flush)
        return abandon(EIO, "cannot flush to disk", true);
    if (fsync(fd) != 0)
        return abandon(errno, "cannot flush to disk", true);
    if (close(fd) != 0)
        return abandon(errno, "cannot write", false);
    if (fault == AtomicWriteFault::Rename)
        return abandon(EACCES, "cannot replace", false);
    if (rename(tmp.c_str(), target.c_str()) != 0)
        return abandon(errno, "cannot replace", false);
    SyncFolder(folder);
    return {};
}
