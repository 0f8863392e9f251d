// Atomic replacement of a file: temporary file in the same folder, flush to disk, rename.
#include "report/AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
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

// The file a rename replaces is released, with its cached pages, when the last hold on it goes;
// for a large report that takes about as long as writing it. A hold taken before the rename and
// dropped on another thread keeps that off the saver's way. Only a large regular file is held.
int HoldReplacedFile(const std::string& target)
{
    const int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    constexpr off_t kLarge = off_t{4} << 20;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kLarge) {
        close(fd);
        return -1;
    }
    return fd;
}

void ReleaseInBackground(int fd)
{
    if (fd < 0)
        return;
    try {
        std::thread([fd] { close(fd); }).detach();
    } catch (const std::system_error&) {
        close(fd);
    }
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path, AtomicWriteFault fault)
    : target_(ResolveTarget(path)), folder_(FolderOf(target_)), fault_(fault)
{
    const std::string name = NameOf(target_);
    // First, so that a folder never holds more than one such file: the one of a save killed
    // after this point.
    RemoveStaleTemporaries(folder_, name);
    std::string tmpl = folder_ + "/." + name + ".XXXXXX";
    tmpl.push_back('\0');

    fd_ = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd_ < 0) {
        result_ = Failure(errno, "cannot create a temporary file in", folder_);
        return;
    }
    temporary_ = tmpl.data();
    // Held until the rename: a stale-file sweep of another save leaves a live file alone.
    flock(fd_, LOCK_EX);
    if (fchmod(fd_, NewFileMode(target_)) != 0)
        Abandon(errno, "cannot set the permissions of");
}

AtomicFileWriter::~AtomicFileWriter()
{
    JoinFlush();
    if (fd_ >= 0 && !committed_) {
        unlink(temporary_.c_str());
        close(fd_);
    }
}

void AtomicFileWriter::Abandon(int error, const char* what)
{
    JoinFlush();
    if (fd_ >= 0) {
        unlink(temporary_.c_str());
        close(fd_);
        fd_ = -1;
    }
    result_ = Failure(error, what, target_);
}

bool AtomicFileWriter::Write(const uint8_t* data, size_t size)
{
    if (!ok())
        return false;
    if (fault_ == AtomicWriteFault::Write)
        Abandon(ENOSPC, "cannot write");
    else if (!WriteAll(fd_, data, size))
        Abandon(errno, "cannot write");
    written_ += size;
    return ok();
}

void AtomicFileWriter::StartFlush()
{
    if (!ok() || flusher_.joinable())
        return;
    // The flush waits on the disk, not the processor: it runs while the caller goes on, and
    // Commit() takes its outcome.
    try {
        flusher_ = std::thread([this] { flushError_ = fsync(fd_) == 0 ? 0 : errno; });
    } catch (const std::system_error&) {
        sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE); // a head start at least
    }
}

bool AtomicFileWriter::JoinFlush()
{
    if (!flusher_.joinable())
        return false;
    flusher_.join();
    return true;
}

AtomicWriteResult AtomicFileWriter::Commit()
{
    if (!ok())
        return result_;
    const int flushError = JoinFlush() ? flushError_ : (fsync(fd_) == 0 ? 0 : errno);
    if (fault_ == AtomicWriteFault::Flush)
        Abandon(EIO, "cannot flush to disk");
    else if (flushError != 0)
        Abandon(flushError, "cannot flush to disk");
    if (!ok())
        return result_;
    const int replaced = HoldReplacedFile(target_);
    if (fault_ == AtomicWriteFault::Rename)
        Abandon(EACCES, "cannot replace");
    else if (rename(temporary_.c_str(), target_.c_str()) != 0)
        Abandon(errno, "cannot replace");
    if (!ok()) {
        if (replaced >= 0)
            close(replaced);
        return result_;
    }
    committed_ = true;
    close(fd_); // the data is on disk already; closing only releases the lock
    fd_ = -1;
    SyncFolder(folder_);
    ReleaseInBackground(replaced);
    return result_;
}

AtomicFileWriter::Content AtomicFileWriter::Written() const
{
    Content content;
    if (!ok())
        return content;
    content.ok_ = true;
    if (written_ == 0)
        return content;
    // The bytes were just written: mapping them reads the file's own pages, with no copy.
    void* mapped = mmap(nullptr, written_, PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (mapped != MAP_FAILED) {
        content.data_ = static_cast<const uint8_t*>(mapped);
        content.size_ = written_;
        content.mapped_ = true;
        return content;
    }
    content.copy_.resize(written_);
    size_t at = 0;
    while (at < written_) {
        const ssize_t n = pread(fd_, content.copy_.data() + at, written_ - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            content.ok_ = false;
            content.copy_.clear();
            return content;
        }
        at += static_cast<size_t>(n);
    }
    content.data_ = content.copy_.data();
    content.size_ = written_;
    return content;
}

AtomicFileWriter::Content::Content(Content&& other) noexcept
    : size_(other.size_), mapped_(other.mapped_), ok_(other.ok_), copy_(std::move(other.copy_))
{
    data_ = mapped_ ? other.data_ : copy_.data();
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_ = false;
}

AtomicFileWriter::Content::~Content()
{
    if (mapped_)
        munmap(const_cast<uint8_t*>(data_), size_);
}

AtomicWriteResult WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                                      AtomicWriteFault fault)
{
    AtomicFileWriter file(path, fault);
    file.Write(data, size);
    return file.Commit();
}
