#pragma once
// Replacing a file so that a crash, a full disk or any failure part-way never destroys the
// previous file: the bytes go to a temporary file in the target's folder, are flushed to disk,
// and the temporary file is renamed over the target.
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// A step at which tests make the write fail.
enum class AtomicWriteFault { None, Write, Flush, Rename };

// The seam of the file layer for tests: the `nth` call of `step` (write(), fsync() or
// rename()) fails with `error` (0: ENOSPC for a write, EIO for a flush, EACCES for a rename),
// as a full disk, a failing disk or a changed folder would make it fail.
struct AtomicWriteFaultPlan {
    AtomicWriteFaultPlan(AtomicWriteFault failing = AtomicWriteFault::None, int nthCall = 1, int errorNumber = 0)
        : step(failing), nth(nthCall), error(errorNumber)
    {
    }
    AtomicWriteFault step;
    int nth;
    int error;
};

// What is done when the target exists and is not a regular file (a FIFO, a device, a socket,
// a folder): a report is refused (replacing it would destroy what it is); other content is
// written into it directly, as a shell's redirection would.
enum class NonRegularTarget { Refuse, WriteDirectly };

struct AtomicWriteResult {
    int error = 0;       // 0, or the system's error number of the failing step
    std::string message; // what failed, for the user: "cannot write /x/y.rpx: No space left..."
    bool ok() const { return error == 0; }
};

// Writes `size` bytes as the new content of `path` through the hidden temporary file
// ".NAME.XXXXXX" in the same folder (written, flushed to disk, renamed over NAME, folder flushed).
// On failure the previous file (if any) is unchanged and no temporary file is left. Temporary
// files of that same pattern left by a replacement that was killed part-way are removed first
// (those that no running replacement holds locked and that carry our mark); no other file is
// touched. A new file gets the usual permissions (0666 less the umask); a replaced file keeps its
// own. A symbolic link, dangling or not, is followed to the file it names. A file without write
// permission is refused ("FILE is read-only"), as a read-only folder is.
// Writes all `size` bytes to `fd`, through interrupted and short writes; false on an error
// (errno set).
bool WriteAll(int fd, const uint8_t* data, size_t size);

AtomicWriteResult WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                                      AtomicWriteFaultPlan fault = {},
                                      NonRegularTarget nonRegular = NonRegularTarget::WriteDirectly);

// The same replacement in steps, for content that is produced piece by piece: construct (the
// stale temporary files are removed, the new one is created and locked), Write() the pieces,
// then Commit(). A writer that is destroyed without a successful Commit() removes its temporary
// file and leaves the target as it was.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const std::string& path, AtomicWriteFaultPlan fault = {},
                              NonRegularTarget nonRegular = NonRegularTarget::Refuse);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Whether every step so far succeeded; result() says what failed.
    bool ok() const { return result_.ok(); }
    const AtomicWriteResult& result() const { return result_; }

    // Appends to the temporary file; false (and nothing more is written) once a step failed.
    bool Write(const uint8_t* data, size_t size);
    // Starts flushing what was written so far to disk without waiting for it, so that it goes
    // on while the caller does other work (reading the bytes back included) before Commit().
    // Nothing more may be written after it.
    void StartFlush();
    // Flushes to disk, renames over the target, flushes the folder; the result of the whole.
    AtomicWriteResult Commit();

    // What has been written so far, read back from the temporary file (mapped where the file
    // system allows, else read into memory). Valid while it and the writer live.
    class Content
    {
    public:
        ~Content();
        Content(Content&& other) noexcept;
        Content& operator=(Content&&) = delete;
        const uint8_t* data() const { return data_; }
        size_t size() const { return size_; }
        bool ok() const { return ok_; } // false when the file could not be read back

    private:
        friend class AtomicFileWriter;
        Content() = default;
        const uint8_t* data_ = nullptr;
        size_t size_ = 0;
        bool mapped_ = false;
        bool ok_ = false;
        std::vector<uint8_t> copy_;
    };
    Content Written() const;

private:
    void Abandon(int error, const char* what);
    bool JoinFlush(); // false when no flush was running
    bool Faulted(AtomicWriteFault step, int& calls, int& error) const;

    std::string target_;
    std::string folder_;
    std::string temporary_;
    int fd_ = -1;
    size_t written_ = 0;
    std::thread flusher_;
    int flushError_ = 0; // of the flush on flusher_, read after joining it
    AtomicWriteFaultPlan fault_;
    int writeCalls_ = 0;
    int flushCalls_ = 0;
    int renameCalls_ = 0;
    bool direct_ = false; // writing into a FIFO or device itself: no temporary, no rename
    bool committed_ = false;
    AtomicWriteResult result_;
};
