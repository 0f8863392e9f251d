/*
 * Writes and deletes single files in the administrator's rules folder, working through directory
 * descriptors so that a path is not resolved twice. Both public functions first walk to the folder
 * with OpenAdminFolder, then ask WhatIsThere whether the name may be touched, and only then change
 * it. WriteAdminRule fills a temporary file and renames it over the target, while RemoveAdminRule
 * unlinks it. Errors travel as errno values and end up in a FileFailure with the path concerned,
 * so errno has to be picked up before another call can change it.
 */
#include "usbprep/RulesFolder.h"

#include "usbprep/AccessRules.h"
#include "usbprep/Texts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace usbprep
{

namespace fs = std::filesystem;

namespace
{

// Owns one descriptor and closes it on every way out of a function. Copying is disabled because
// two owners would close the same number twice; -1 means nothing is held.
class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

FileFailure Failure(int code, fs::path path)
{
    return {code, false, std::move(path)};
}

// A link where a folder or a rule should be is reported as such, not followed.
int ErrorOf(int dirFd, const char* name, int code)
{
    // Opening a link with O_DIRECTORY and O_NOFOLLOW can fail with ENOTDIR, which hides the cause,
    // so the entry itself is examined. If it is no link or cannot be examined, the original code
    // stands.
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return ELOOP;
    return code;
}

// root/etc/udev/rules.d, each folder below the root opened without following a link.
int OpenAdminFolder(const fs::path& root, bool create, FileFailure& failure)
{
    // The root may itself be a link, as O_NOFOLLOW is not given here; the rule against links
    // begins one level below.
    Fd current(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid()) {
        failure = Failure(errno, root);
        return -1;
    }
    fs::path path = root;
    int fd = -1;
    // Takes etc, udev and rules.d in turn, each opened relative to the descriptor before it.
    // Swapping an already opened folder for a link therefore cannot redirect the later steps.
    for (const fs::path& part : fs::path(kAdminRulesDir)) {
        path /= part;
        const int parent = fd >= 0 ? fd : current.get();
        int next = ::openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is accepted because another process may have made the folder since the failed
            // open; the second openat still refuses a link.
            if (::mkdirat(parent, part.c_str(), 0755) != 0 && errno != EEXIST) {
                failure = Failure(errno, path);
                next = -1;
            } else {
                next = ::openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
        }
        // A failed mkdirat has already filled failure, and its reason must not be overwritten.
        // errno is used here before the close below can change it.
        if (next < 0 && failure.code == 0)
            failure = Failure(ErrorOf(parent, part.c_str(), errno), path);
        if (fd >= 0)
            ::close(fd);
        if (next < 0)
            return -1;
        fd = next;
    }
    // Ownership passes to the caller, which wraps the descriptor in an Fd; the root's own is
    // closed by current.
    return fd;
}

enum class Present { Absent, Ours, Foreign, Unreadable };

// Whether the file `name` in the folder is ours to replace: absent, one of our rules or our
// empty mask. A link, a device, a pipe or a file of other text is not.
Present WhatIsThere(int dirFd, const std::string& name, int& code)
{
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        code = errno;
        return errno == ENOENT ? Present::Absent : Present::Unreadable;
    }
    // Our rules are a few hundred bytes; anything large is not one of them.
    if (!S_ISREG(st.st_mode) || st.st_size > 64 * 1024)
        return Present::Foreign;
    // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's place since the
    // fstatat.
    Fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        code = ErrorOf(dirFd, name.c_str(), errno);
        return code == ELOOP ? Present::Foreign : Present::Unreadable;
    }
    // Repeats the test on the open descriptor, because the name may have come to mean another file
    // since it was checked.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64 * 1024)
        return Present::Foreign;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = errno;
            return Present::Unreadable;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The file can grow while it is being read, so the limit applies to the bytes received as
        // well as to the reported size.
        if (text.size() > 64 * 1024)
            return Present::Foreign;
    }
    return text.empty() || GenerationOfText(text) ? Present::Ours : Present::Foreign;
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    // write may take only part of the text: if 150 of 200 bytes go out, done becomes 150 and the
    // next round sends the last 50.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new file of our own beside the rule: created exclusively, so a name planted in the folder
// (a link to another file) is never written through.
int CreateTemporary(int dirFd, const std::string& name, std::string& tempName)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name ends in a number and not in .rules, so RuleFiles would not pick up a leftover;
        // an example is ".70-corvane-meter.rules.4711".
        tempName = "." + name + "." + std::to_string(random() % 1000000000u);
        const int fd = ::openat(dirFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name clash is worth another try. Other errors go back at once, with errno still
        // set for the caller.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool FileFailure::AboutRights() const
{
    return code == EACCES || code == EPERM;
}

std::string FileFailure::Text() const
{
    // Tested first because code is 0 for a foreign file, and strerror would then describe a
    // success.
    if (foreign)
        return path.string() + " " + texts::kForeignRule;
    if (code == ELOOP)
        return path.string() + ": " + texts::kIsALink;
    return path.string() + ": " + std::strerror(code);
}

FileFailure WriteAdminRule(const fs::path& root, const std::string& name, const std::string& text)
{
    FileFailure failure;
    Fd dir(OpenAdminFolder(root, true, failure));
    if (!dir.valid())
        return failure;
    const fs::path target = root / kAdminRulesDir / name;
    int code = 0;
    // Absent and Ours both go on to the write; the other two return before anything is created in
    // the rules folder.
    switch (WhatIsThere(dir.get(), name, code)) {
    case Present::Foreign: return {0, true, target};
    case Present::Unreadable: return Failure(code, target);
    default: break;
    }

    std::string tempName;
    Fd temp(CreateTemporary(dir.get(), name, tempName));
    if (!temp.valid())
        return Failure(errno, root / kAdminRulesDir / ("." + name));
    // Readable by udev and everyone, whatever the umask; written by root only.
    bool written = ::fchmod(temp.get(), 0644) == 0 && WriteAll(temp.get(), text) && ::fsync(temp.get()) == 0;
    // The text is complete and synced before the rename, so a reader of the final name finds
    // either the old file or the whole new one. Both names are in the same folder, which keeps the
    // rename within one file system.
    if (written && ::renameat(dir.get(), tempName.c_str(), dir.get(), name.c_str()) == 0) {
        ::fsync(dir.get());
        return {};
    }
    // Saved first, since unlinkat may overwrite errno while it clears away the temporary.
    const int error = errno;
    ::unlinkat(dir.get(), tempName.c_str(), 0);
    return Failure(error, target);
}

FileFailure RemoveAdminRule(const fs::path& root, const std::string& name)
{
    FileFailure failure;
    // With create false, missing folders are not made and come back as a failure with ENOENT. A
    // missing rule file inside an existing folder counts as removed.
    Fd dir(OpenAdminFolder(root, false, failure));
    if (!dir.valid())
        return failure;
    const fs::path target = root / kAdminRulesDir / name;
    int code = 0;
    switch (WhatIsThere(dir.get(), name, code)) {
    case Present::Absent: return {};
    case Present::Foreign: return {0, true, target};
    case Present::Unreadable: return Failure(code, target);
    case Present::Ours: break;
    }
    if (::unlinkat(dir.get(), name.c_str(), 0) != 0)
        return Failure(errno, target);
    ::fsync(dir.get());
    return {};
}

} // namespace usbprep
