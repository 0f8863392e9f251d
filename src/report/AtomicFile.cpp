// Atomic replacement of a file: temporary file in the same folder, flush to disk, rename.
#include "report/AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// Our temporary files are ".NAME.XXXXXX", with the six characters mkostemp chooses.
bool IsTemporaryOf(const char* entry, const std::string& name)
{
    const size_t length = std::strlen(entry);
    if (length != name.size() + 8 || entry[0] != '.' ||
        name.compare(0, name.size(), entry + 1, name.size()) != 0 || entry[name.size() + 1] != '.')
        return false;
    for (const char* c = entry + name.size() + 2; *c != '\0'; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return false;
    }
    return true;
}

// Removes what an interrupted replacement of the same file left behind: files of our own
// temporary pattern that no writer holds any more. A writer keeps its temporary file locked
// until the rename, and a killed writer's lock goes with it, so a save running at the same time
// in another process keeps its file.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, name))
            continue;
        const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st = {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirFd, entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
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
    const std::string name = NameOf(target);
    // First, so that a folder never holds more than one such file: the one of a save killed
    // after this point.
    RemoveStaleTemporaries(folder, name);
    std::string tmpl = folder + "/." + name + ".XXXXXX";
    tmpl.push_back('\0');

    const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return Failure(errno, "cannot create a temporary file in", folder);
    const std::string tmp(tmpl.data());
    // Held until the rename: a stale-file sweep of another save leaves a live file alone.
    flock(fd, LOCK_EX);

    auto abandon = [&](int error, const char* what) {
        unlink(tmp.c_str());
        close(fd);
        return Failure(error, what, target);
    };

    if (fchmod(fd, NewFileMode(target)) != 0)
        return abandon(errno, "cannot set the permissions of");
    if (fault == AtomicWriteFault::Write)
        return abandon(ENOSPC, "cannot write");
    if (!WriteAll(fd, data, size))
        return abandon(errno, "cannot write");
    if (fault == AtomicWriteFault::Flush)
        return abandon(EIO, "cannot flush to disk");
    if (fsync(fd) != 0)
        return abandon(errno, "cannot flush to disk");
    if (fault == AtomicWriteFault::Rename)
        return abandon(EACCES, "cannot replace");
    if (rename(tmp.c_str(), target.c_str()) != 0)
        return abandon(errno, "cannot replace");
    close(fd); // the data is on disk already; closing only releases the lock
    SyncFolder(folder);
    return {};
}
