// Atomic replacement of a file: temporary file in the same folder, flush to disk, rename.
#include "report/AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// A symbolic link is replaced through: the file it names gets the new content, also when that
// file does not exist yet (a dangling link names the file to create). `error` is set when the
// links go round in circles.
std::string ResolveTarget(const std::string& path, int& error)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        // An existing file. A FIFO or device behind a /proc/self/fd link keeps the link's name,
        // which opens it: its target text ("pipe:[...]") is no path.
        char resolved[PATH_MAX];
        if (S_ISREG(st.st_mode) && realpath(path.c_str(), resolved) != nullptr)
            return resolved;
        return path;
    }
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char text[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), text, sizeof text - 1);
        if (n <= 0)
            return current;
        const std::string next(text, static_cast<size_t>(n));
        current = next[0] == '/' ? next : FolderOf(current) + "/" + next;
    }
    error = ELOOP;
    return path;
}

// Our temporary files carry this extended attribute, set while they are locked and before
// they get a name where the file system allows: the sweep of stale ones removes nothing else.
constexpr const char kMarkName[] = "user.corvane.save";
constexpr char kMarkValue[] = {'1'};

void Mark(int fd)
{
    fsetxattr(fd, kMarkName, kMarkValue, sizeof kMarkValue, 0); // without them, the name marks it
}

bool Marked(int fd, const struct stat& st)
{
    // A temporary file is born without any permission (see CreateTemporary): marked from its
    // first moment, before the attribute can be set.
    if ((st.st_mode & 07777) == 0)
        return true;
    char value[8];
    const ssize_t n = fgetxattr(fd, kMarkName, value, sizeof value);
    if (n < 0)
        return errno == ENOTSUP; // a file system without extended attributes: name and lock
    return n == static_cast<ssize_t>(sizeof kMarkValue) && value[0] == kMarkValue[0];
}

std::string RandomSuffix()
{
    // Fresh from the kernel each time: a generator's state would be copied into forked
    // children, which would then pick the same names.
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                             (static_cast<uint64_t>(getpid()) << 20);
        std::memcpy(bytes, &mix, sizeof bytes);
    }
    std::string suffix(6, 'A');
    for (size_t i = 0; i < suffix.size(); ++i)
        suffix[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
    return suffix;
}

// The process's umask, read without changing it (which would race with other threads'
// files); 077 when the system does not say.
mode_t ProcessUmask()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    mode_t mask = 077;
    if (status == nullptr)
        return mask;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// Creates, locks and marks the temporary file ".NAME.XXXXXX" in `folder`; the descriptor, or -1
// with errno set. A new file gets 0666 less the umask, which is read but never changed;
// `keepMode` >= 0 is the mode of the file it replaces. Where the file system allows, the file
// is made unnamed and linked into the folder only once locked and marked, so that no sweep
// ever sees it half made.
int CreateTemporary(const std::string& folder, const std::string& name, int keepMode, std::string& temporary)
{
    auto prepare = [&](int fd) {
        flock(fd, LOCK_EX); // held until the rename
        Mark(fd);
        return keepMode < 0 || fchmod(fd, static_cast<mode_t>(keepMode)) == 0;
    };
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        if (!prepare(fd)) {
            const int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary = folder + "/." + name + "." + RandomSuffix();
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return fd;
            if (errno != EEXIST)
                break;
        }
        close(fd); // no /proc, or no links here: a named file from the start
    }
    // A named file: born with no permission at all, which marks it as ours until it is
    // locked and carries the attribute; a sweep that took it before the lock is noticed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + "/." + name + "." + RandomSuffix();
        fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        flock(fd, LOCK_EX);
        Mark(fd);
        struct stat mine {};
        struct stat named {};
        if (fstat(fd, &mine) != 0 || stat(temporary.c_str(), &named) != 0 || mine.st_ino != named.st_ino ||
            mine.st_dev != named.st_dev) {
            close(fd); // removed by another save's sweep just now: another name
            continue;
        }
        if (fchmod(fd, static_cast<mode_t>(keepMode >= 0 ? keepMode : 0666 & ~ProcessUmask())) != 0) {
            const int error = errno;
            unlink(temporary.c_str());
            close(fd);
            errno = error;
            return -1;
        }
        Mark(fd); // again: without the administrator's rights a file of no permission takes none
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Write protection as the user sees it: no write permission for us, or none for anyone (which
// the administrator, whom permissions do not stop, is meant to respect too).
bool IsReadOnly(const std::string& target, const struct stat& st)
{
    if ((st.st_mode & 0222) == 0)
        return true;
    return access(target.c_str(), W_OK) != 0 && errno == EACCES;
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
        struct stat named = {};
        // Only a file of ours (marked) that no save holds (locked here) and that still goes by
        // that name (not replaced since it was opened).
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && Marked(fd, st) &&
            fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino &&
            named.st_dev == st.st_dev)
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


AtomicFileWriter::AtomicFileWriter(const std::string& path, AtomicWriteFaultPlan fault, NonRegularTarget nonRegular)
    : fault_(fault)
{
    int linkError = 0;
    target_ = ResolveTarget(path, linkError);
    folder_ = FolderOf(target_);
    if (linkError != 0) {
        result_ = Failure(linkError, "cannot follow the link", path);
        return;
    }
    struct stat st {};
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        result_ = Failure(EISDIR, "cannot replace", target_);
        return;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        if (nonRegular == NonRegularTarget::Refuse) {
            result_ = AtomicWriteResult{EINVAL, "cannot replace " + target_ + ": it is not a regular file"};
            return;
        }
        // A FIFO, a terminal or /dev/null takes the bytes itself; replacing it would destroy it.
        fd_ = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            result_ = Failure(errno, "cannot open", target_);
        direct_ = true;
        return;
    }
    if (exists && IsReadOnly(target_, st)) {
        result_ = AtomicWriteResult{EACCES, target_ + " is read-only"};
        return;
    }
    const std::string name = NameOf(target_);
    // First, so that a folder never holds more than one such file: the one of a save killed
    // after this point.
    RemoveStaleTemporaries(folder_, name);
    fd_ = CreateTemporary(folder_, name, exists ? static_cast<int>(st.st_mode & 07777) : -1, temporary_);
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        result_ = Failure(error, "cannot create a temporary file in", folder_);
    }
}

bool AtomicFileWriter::Faulted(AtomicWriteFault step, int& calls, int& error) const
{
    if (fault_.step != step || ++calls != fault_.nth)
        return false;
    error = fault_.error != 0                 ? fault_.error
            : step == AtomicWriteFault::Write ? ENOSPC
            : step == AtomicWriteFault::Flush ? EIO
                                              : EACCES;
    return true;
}

AtomicFileWriter::~AtomicFileWriter()
{
    JoinFlush();
    if (fd_ >= 0 && !committed_) {
        if (!direct_)
            unlink(temporary_.c_str());
        close(fd_);
    }
}

void AtomicFileWriter::Abandon(int error, const char* what)
{
    JoinFlush();
    if (fd_ >= 0) {
        if (!direct_)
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
    int error = 0;
    if (Faulted(AtomicWriteFault::Write, writeCalls_, error))
        Abandon(error, "cannot write");
    else if (!WriteAll(fd_, data, size))
        Abandon(errno, "cannot write");
    written_ += size;
    return ok();
}

void AtomicFileWriter::StartFlush()
{
    if (!ok() || flusher_.joinable() || direct_)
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
    if (direct_) {
        // Written into the FIFO or device itself: nothing to flush or rename.
        committed_ = true;
        if (close(fd_) != 0 && errno != EINTR)
            result_ = Failure(errno, "cannot write", target_);
        fd_ = -1;
        return result_;
    }
    int error = 0;
    const int flushError = JoinFlush() ? flushError_ : (fsync(fd_) == 0 ? 0 : errno);
    if (Faulted(AtomicWriteFault::Flush, flushCalls_, error))
        Abandon(error, "cannot flush to disk");
    else if (flushError != 0)
        Abandon(flushError, "cannot flush to disk");
    if (!ok())
        return result_;
    const int replaced = HoldReplacedFile(target_);
    if (Faulted(AtomicWriteFault::Rename, renameCalls_, error))
        Abandon(error, "cannot replace");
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
                                      AtomicWriteFaultPlan fault, NonRegularTarget nonRegular)
{
    AtomicFileWriter file(path, fault, nonRegular);
    file.Write(data, size);
    return file.Commit();
}
