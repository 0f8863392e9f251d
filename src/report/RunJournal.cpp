// The run journal: writing it entry by entry, reading it back, replaying it on a report.
#include "report/RunJournal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Archive.h"
#include "core/Utf8Text.h"
#include "report/AtomicFile.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"

namespace {

// On disk the journal is these eight bytes followed by entries. An entry is a 4-byte length, a
// 4-byte checksum, one kind byte and the payload, the two numbers in little-endian order. The
// length counts the kind byte and the payload but not the 8 bytes before them, so an 8-byte
// payload has length 9 and takes 17 bytes in the file. Append() writes this and ParseJournal()
// reads it; change them together.
constexpr char kMagic[8] = {'C', 'V', 'J', 'O', 'U', 'R', 'N', '1'};
// Stands first in the header entry, so that ParseHeader() can refuse another layout before it
// reads any field that depends on it.
constexpr uint32_t kFormat = 1;
constexpr int kRecordVersion = 5; // records as a version-5 PC report file holds them
// An entry's length is checked against what the file holds; this only rules out nonsense.
constexpr uint32_t kMaxEntry = uint32_t{1} << 30;
constexpr char kJournalSuffix[] = ".journal";
constexpr char kLinkSuffix[] = ".link";

uint32_t Crc32(const uint8_t* data, size_t size)
{
    // Built on the first call and then shared; the language makes the initialisation of a
    // function-local static safe between threads.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

uint32_t ReadLe32(const uint8_t* p)
{
    // Puts the number together byte by byte, so the result depends neither on the machine's byte
    // order nor on the alignment of p. The caller must have made sure that four bytes are there.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string FolderOf(const std::string& path)
{
    // "/data/a.rpx" gives "/data", "/a.rpx" gives "/", and a bare "a.rpx" gives ".", so the result
    // can always be opened as a folder.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void SyncFolder(const std::string& folder)
{
    // Syncing a file does not make its name durable: a created, renamed or removed entry is
    // certain only once the folder itself is synced. Failures are ignored, since the callers have
    // already done their work and this only strengthens it.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool MakeFolders(const std::string& folder)
{
    std::string partial;
    size_t at = 0;
    while (at != std::string::npos) {
        // The search starts one past the last slash, so the leading slash of an absolute path is
        // skipped. "/a/b" makes "/a", then "/a/b"; at the end find() gives npos, and substr() then
        // takes the whole path.
        at = folder.find('/', at + 1);
        partial = folder.substr(0, at);
        if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST above also covers a plain file of that name, so the last word is whether the full
    // path now is a folder.
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name of the link in the state folder for a journal beside a report.
std::string LinkNameFor(const std::string& journalPath)
{
    // The name is computed from the journal's path alone, so Begin(), Accept() and
    // SetJournalAside() arrive at the same link without storing its name anywhere. Changing the
    // calculation would orphan links that already exist.
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : journalPath)
        h = (h ^ c) * 1099511628211ull;
    char text[40];
    std::snprintf(text, sizeof text, "report-%016llx", static_cast<unsigned long long>(h));
    return text + std::string(kLinkSuffix);
}

std::string TimeStamp()
{
    // UTC, so stamps sort by time whatever the local zone does. The resolution is one second,
    // which is why the callers add a counter or number of their own.
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &tm);
    return text;
}

std::vector<uint8_t> RecordPayload(const std::vector<int64_t>& leading, const CMeasurement& record)
{
    // The leading numbers (id, or column and id) come before the record, each as 64 bits.
    // ApplyJournalEntries() must read them in the same order and expects the record to end exactly
    // where the payload ends.
    Archive ar = Archive::ForStoring();
    for (int64_t v : leading)
        ar.WriteUInt64(static_cast<uint64_t>(v));
    // Serialize() serves loading and storing alike and so is not const; the cast lets a const
    // record through on a storing archive.
    const_cast<CMeasurement&>(record).Serialize(ar, kRecordVersion, kPlatformPC);
    return ar.TakeBytes();
}

void WriteBytes(Archive& ar, const std::string& bytes)
{
    ar.WriteUInt32(static_cast<uint32_t>(bytes.size()));
    ar.WriteRaw(bytes.data(), bytes.size());
}

bool ReadBytes(Archive& ar, std::string& bytes)
{
    const uint32_t size = ar.ReadUInt32();
    // The size is checked against what is left before the string is allocated, so a nonsense
    // length cannot ask for gigabytes.
    if (!ar.ok() || size > ar.remaining())
        return false;
    bytes.assign(size, '\0');
    return ar.ReadRaw(bytes.data(), size);
}

bool ParseHeader(const uint8_t* data, size_t size, JournalHeader& header)
{
    // The fields must be read in the order in which Begin() writes them: format, the four parts of
    // the base after its flag, report path, title, image size, image.
    Archive ar = Archive::ForLoadingView(data, size);
    if (ar.ReadUInt32() != kFormat || !ar.ok())
        return false;
    header.base.present = ar.ReadFlag();
    header.base.size = ar.ReadUInt64();
    header.base.mtimeSec = static_cast<int64_t>(ar.ReadUInt64());
    header.base.mtimeNsec = static_cast<int64_t>(ar.ReadUInt64());
    header.base.inode = ar.ReadUInt64();
    if (!ReadBytes(ar, header.reportPath))
        return false;
    header.title = ar.ReadText();
    const uint64_t imageSize = ar.ReadUInt64();
    // The image must fill the rest of the entry exactly; bytes left over mean the header is not
    // what it claims to be.
    if (!ar.ok() || imageSize != ar.remaining())
        return false;
    // Copied, so the header stays usable on its own. The entries that ParseJournal() lists are
    // different: they point into the caller's buffer.
    header.image.assign(data + ar.position(), data + size);
    return true;
}

bool AllZero(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (data[i] != 0)
            return false;
    return true;
}

// An open journal file locked for this process, or -1 (errno EWOULDBLOCK when another holds it).
int OpenLocked(const std::string& path, int flags)
{
    // O_NOFOLLOW refuses a symbolic link in the last part of the path, so what is locked, and
    // later cut or appended to, is the file of that very name.
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // The lock belongs to the open file and lasts until its descriptor is closed, also when the
    // process dies. That is how a journal left by a crash is told from one still in use. LOCK_NB
    // makes a held lock fail at once instead of waiting.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may change errno, and RecoverJournal() relies on it to tell a held journal from
        // one that cannot be opened.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool ReadWhole(int fd, std::vector<uint8_t>& bytes)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        // pread() takes its position from `done` and leaves the file offset alone. A call may
        // return fewer bytes than asked, hence the loop.
        const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return true;
}

} // namespace

JournalBase IdentifyReportFile(const std::string& path)
{
    JournalBase base;
    struct stat st {};
    // A missing path, or anything but a regular file, gives the default base, which RunJournal
    // takes to mean that there is no file on disk to build on.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return base;
    base.present = true;
    base.size = static_cast<uint64_t>(st.st_size);
    base.mtimeSec = st.st_mtim.tv_sec;
    base.mtimeNsec = st.st_mtim.tv_nsec;
    // With the inode, a report replaced by another file is noticed even if size and time happen to
    // agree.
    base.inode = st.st_ino;
    return base;
}

std::string JournalPathFor(const std::string& reportPath)
{
    const size_t slash = reportPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : reportPath.substr(0, slash + 1);
    // "/data/a.rpx" gives "/data/.a.rpx.journal". RecoverJournal() undoes this to find the report
    // again, so the leading dot and the suffix must stay in step with it.
    return folder + "." + NameOf(reportPath) + kJournalSuffix;
}

std::string JournalStateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is passed over, as it would mean another folder for each working
    // directory and start-up would miss journals.
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/corvane";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/state/corvane";
}

// ---- Reading

ParsedJournal ParseJournal(const uint8_t* data, size_t size)
{
    // Reads up to the first thing that does not hold together and keeps the whole entries before
    // it. tornTail means the end looks like an interrupted write and can be cut off; damaged means
    // there may be real data after the fault. The entries point into `data`, which must outlive
    // the result.
    ParsedJournal result;
    if (size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        result.error = "not a Corvane journal";
        return result;
    }
    size_t at = sizeof kMagic;
    bool headerSeen = false;
    while (at < size) {
        const size_t left = size - at;
        if (left < 8) {
            result.tornTail = true;
            break;
        }
        const uint32_t length = ReadLe32(data + at);
        const uint32_t crc = ReadLe32(data + at + 4);
        // A length of 0 is impossible, because the kind byte is counted. `left` is at least 8
        // here, so left - 8 cannot wrap.
        if (length == 0 || length > kMaxEntry || length > left - 8) {
            // A length past the end is a write cut short; so are zeros a lost write left.
            if (length > left - 8 || AllZero(data + at, left))
                result.tornTail = true;
            else
                result.damaged = true;
            break;
        }
        const uint8_t* payload = data + at + 8;
        if (Crc32(payload, length) != crc) {
            // Only the last entry can be a write that was cut short. With 28 bytes left, a length
            // of 20 ends exactly at the end of the file (8 + 20) and counts as torn; with 60 left,
            // more follows it and the journal is damaged.
            if (at + 8 + length == size)
                result.tornTail = true; // the last entry, not all of it reached the disk
            else
                result.damaged = true;
            break;
        }
        const auto kind = static_cast<JournalEntryKind>(payload[0]);
        if (!headerSeen) {
            // The first entry must be the header, since the others mean nothing without the report
            // they start from.
            if (kind != JournalEntryKind::Header || !ParseHeader(payload + 1, length - 1, result.header)) {
                result.error = "the journal's header does not read";
                return result;
            }
            headerSeen = true;
        } else if (payload[0] < static_cast<uint8_t>(JournalEntryKind::Settings) ||
                   payload[0] > static_cast<uint8_t>(JournalEntryKind::Cleared)) {
            // A second header lands here too. The entry has a good checksum but no meaning for a
            // replay, so nothing after it can be applied either.
            result.damaged = true;
            break;
        } else {
            result.entries.push_back({kind, payload + 1, length - 1});
        }
        // The limit of kMaxEntry keeps 8 + length within 32 bits.
        at += 8 + length;
        // Moves on only past entries that were accepted. Accept() cuts a torn journal to this
        // length, so it must never include a partial entry.
        result.wholeLength = at;
    }
    if (!headerSeen) {
        result.error = "the journal has no header";
        result.entries.clear();
        return result;
    }
    result.valid = true;
    return result;
}

JournalApplied ApplyJournalEntries(const std::vector<JournalEntryView>& entries, CCorvaneDoc& doc)
{
    // Replays in file order, since an entry relies on the state the earlier ones left: an update
    // needs its record to have been added. It stops at the first entry that fails; the changes
    // before it stay in the report and `applied` counts them.
    JournalApplied result;
    CMeasurementStore& store = doc.store;
    for (const JournalEntryView& entry : entries) {
        Archive ar = Archive::ForLoadingView(entry.data, entry.size);
        bool ok = true;
        auto readRecord = [&](CMeasurement& record) {
            // Bytes left after the record mean that the payload is not of this kind, even if the
            // record itself could be read.
            return record.Serialize(ar, kRecordVersion, kPlatformPC) && ar.remaining() == 0;
        };
        switch (entry.kind) {
        case JournalEntryKind::Settings: {
            // Reading the settings may set these two from the image, which is in the current
            // layout. They describe the file the report came from, so they are put back.
            const int64_t version = doc.fileVersion;
            const int64_t platform = doc.filePlatform;
            ok = ReadReportSettings(entry.data, entry.size, doc);
            doc.fileVersion = version;
            doc.filePlatform = platform;
            break;
        }
        case JournalEntryKind::Added: {
            const auto id = static_cast<int64_t>(ar.ReadUInt64());
            CMeasurement record;
            // The store hands out the id itself. It must come out as it did when the change was
            // recorded, or later entries would update or remove the wrong record.
            ok = ar.ok() && readRecord(record) && store.AddRecord(record) == id;
            break;
        }
        case JournalEntryKind::Updated: {
            const auto id = static_cast<int64_t>(ar.ReadUInt64());
            CMeasurement record;
            ok = ar.ok() && readRecord(record) && store.UpdateRecord(record, id) == CMeasurementStore::kOk;
            break;
        }
        case JournalEntryKind::Replaced: {
            const auto column = static_cast<int64_t>(ar.ReadUInt64());
            const auto id = static_cast<int64_t>(ar.ReadUInt64());
            CMeasurement record;
            ok = ar.ok() && readRecord(record) &&
                 store.ReplaceRecord(column, record, id) == CMeasurementStore::kOk;
            break;
        }
        case JournalEntryKind::Removed: {
            const uint32_t count = ar.ReadUInt32();
            // The ids must fill the payload exactly: a count of 3 needs 24 bytes. The product is
            // taken as size_t, so a large count does not wrap in 32 bits.
            ok = ar.ok() && ar.remaining() == size_t{count} * 8;
            for (uint32_t i = 0; ok && i < count; ++i)
                ok = store.RemoveRecord(static_cast<int64_t>(ar.ReadUInt64())) == CMeasurementStore::kOk;
            break;
        }
        case JournalEntryKind::Cleared:
            store.ClearAll();
            ok = entry.size == 0;
            break;
        default:
            ok = false;
            break;
        }
        if (!ok) {
            result.error = "change " + std::to_string(result.applied + 1) + " of the journal does not apply";
            return result;
        }
        ++result.applied;
    }
    return result;
}

int64_t UnsavedMeasurements(const ParsedJournal& journal)
{
    // Collects the ids touched rather than counting changes: a record added, updated twice and
    // removed counts once. Removed ids count as well, while clearing the store adds none.
    std::set<int64_t> ids;
    // Without a base file the image is the only copy of the report, so all its records are unsaved
    // and count along with those in the entries.
    if (!journal.header.base.present) {
        CCorvaneDoc scratch;
        // ReadReport() sets the global physicalQuantity. This is only a count, so the value in use
        // is put back afterwards.
        const int64_t quantity = physicalQuantity;
        Archive ar = Archive::ForLoadingView(journal.header.image.data(), journal.header.image.size());
        if (ReadReport(ar, scratch).loaded())
            for (int64_t id : scratch.store.Ids())
                ids.insert(id);
        physicalQuantity = quantity;
    }
    for (const JournalEntryView& entry : journal.entries) {
        Archive ar = Archive::ForLoadingView(entry.data, entry.size);
        switch (entry.kind) {
        case JournalEntryKind::Added:
        case JournalEntryKind::Updated:
            ids.insert(static_cast<int64_t>(ar.ReadUInt64()));
            break;
        case JournalEntryKind::Replaced:
            // Skips the column, which stands before the id in a Replaced entry.
            ar.ReadUInt64();
            ids.insert(static_cast<int64_t>(ar.ReadUInt64()));
            break;
        case JournalEntryKind::Removed: {
            const uint32_t count = ar.ReadUInt32();
            for (uint32_t i = 0; i < count && ar.remaining() >= 8; ++i)
                ids.insert(static_cast<int64_t>(ar.ReadUInt64()));
            break;
        }
        default:
            break;
        }
    }
    return static_cast<int64_t>(ids.size());
}

// ---- Writing

RunJournal::RunJournal(CCorvaneDoc& doc, JournalBase base) : doc_(doc), base_(base) {}

RunJournal::RunJournal(CCorvaneDoc& doc, int fd, std::string path)
    : doc_(doc), fd_(fd), path_(std::move(path))
{
    // Continues a journal that is already open and locked, and takes over its descriptor. The
    // report must already have the journal's changes replayed, because its present settings become
    // the ones later changes are compared with.
    settings_ = ReportSettingsImage(doc_, &settingsEnd_);
}

RunJournal::~RunJournal()
{
    // The store must stop notifying this object before it goes; otherwise its next change would
    // call into a destroyed observer.
    doc_.store.RemoveObserver(this);
    Close();
}

void RunJournal::Close()
{
    if (fd_ >= 0)
        close(fd_); // the lock goes with it; the file stays for a recovery
    fd_ = -1;
    path_.clear();
    link_.clear();
}

void RunJournal::End(JournalBase base)
{
    // Called when the journal is no longer needed. The file is removed while still locked, so no
    // other process can take it for a left one in between, and before Close(), which clears the
    // path and link names used here.
    if (fd_ >= 0) {
        unlink(path_.c_str());
        if (!link_.empty())
            unlink(link_.c_str());
        SyncFolder(FolderOf(path_));
    }
    Close();
    // The next change starts a new journal on this base. Clearing the error matters as well, since
    // Begin() refuses to run while one is set.
    base_ = base;
    error_.clear();
    settings_.clear();
    settingsEnd_ = 0;
}

bool RunJournal::Begin(bool& covered)
{
    // Creates the journal at the first change, not when the report is opened. `covered` tells
    // Change() that the header already holds the change that led here, so it must not be appended
    // a second time.
    covered = false;
    // After a failure the journal stays off until End(): one started again midway would lack the
    // changes made in between.
    if (!error_.empty())
        return false;
    const std::string& report = doc_.PathName();
    const std::string state = JournalStateFolder();
    std::string path;
    if (!report.empty()) {
        path = JournalPathFor(report);
    } else {
        if (!MakeFolders(state)) {
            error_ = "cannot create " + state + ": " + std::strerror(errno);
            return false;
        }
        static int counter = 0;
        // Time, process id and counter together keep the names apart, even for several unsaved
        // reports begun within the same second.
        path = state + "/unsaved-" + TimeStamp() + "-" + std::to_string(getpid()) + "-" +
               std::to_string(++counter) + kJournalSuffix;
    }
    // A journal left there that nobody recovered is kept aside, never written over.
    if (access(path.c_str(), F_OK) == 0 && SetJournalAside(path).empty()) {
        error_ = "cannot set aside the journal " + path + ": " + std::strerror(errno);
        return false;
    }
    // O_EXCL makes the creation fail if a file of that name has turned up since the check above,
    // so nothing is overwritten.
    const int fd = OpenLocked(path, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0) {
        error_ = "cannot create the journal " + path + ": " + std::strerror(errno);
        return false;
    }
    fd_ = fd;
    path_ = path;
    if (!base_.present) {
        // Nothing on disk to continue: the journal begins with the whole report.
        covered = true;
    }
    Archive header = Archive::ForStoring();
    header.WriteUInt32(kFormat);
    header.WriteFlag(base_.present);
    header.WriteUInt64(base_.size);
    header.WriteUInt64(static_cast<uint64_t>(base_.mtimeSec));
    header.WriteUInt64(static_cast<uint64_t>(base_.mtimeNsec));
    header.WriteUInt64(base_.inode);
    WriteBytes(header, report);
    header.WriteText(doc_.Title());
    // Kept as the state the journal starts from; SettingsMayHaveChanged() writes an entry only
    // when the report differs from it.
    settings_ = ReportSettingsImage(doc_, &settingsEnd_);
    std::vector<uint8_t> image;
    // With a base file the records are read from that file again, so the settings are enough.
    // Without one the image has to be the whole report.
    if (base_.present) {
        image = settings_;
    } else {
        Archive whole = Archive::ForStoring();
        WriteReportAsIs(whole, doc_);
        image = whole.TakeBytes();
    }
    header.WriteUInt64(image.size());
    header.WriteRaw(image.data(), image.size());

    const bool magicWritten = WriteAll(fd_, reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic);
    if (!magicWritten) {
        error_ = "cannot write the journal " + path_ + ": " + std::strerror(errno);
        unlink(path_.c_str());
        Close();
        return false;
    }
    // Append() reports failure by closing the file, which is what the test of fd_ after it looks
    // for.
    Append(JournalEntryKind::Header, header.TakeBytes());
    if (fd_ < 0)
        return false;
    // Makes the new file's name durable; without it a crash could lose the journal although its
    // contents were synced.
    SyncFolder(FolderOf(path_));
    // An unsaved report's journal lies in the state folder itself and needs no link. A link that
    // cannot be made is no failure: the journal works, but FindLeftJournals() will not list it.
    if (!report.empty() && MakeFolders(state)) {
        // Start-up finds the journals beside reports through their links.
        const std::string link = state + "/" + LinkNameFor(path_);
        // symlink() fails if the name exists, so a link left from an earlier journal of the same
        // report is removed first.
        unlink(link.c_str());
        if (symlink(path_.c_str(), link.c_str()) == 0)
            link_ = link;
    }
    return true;
}

void RunJournal::Append(JournalEntryKind kind, const std::vector<uint8_t>& payload)
{
    if (fd_ < 0)
        return;
    std::vector<uint8_t> entry;
    entry.reserve(payload.size() + 9);
    // The extra byte is the kind. It lies under the checksum too, so a flipped kind is noticed
    // like any other damage.
    const auto length = static_cast<uint32_t>(payload.size() + 1);
    PutLe32(entry, length);
    // Holds the place of the checksum, which can be worked out only once kind and payload follow
    // it; it is filled in below at offset 4.
    PutLe32(entry, 0);
    entry.push_back(static_cast<uint8_t>(kind));
    entry.insert(entry.end(), payload.begin(), payload.end());
    const uint32_t crc = Crc32(entry.data() + 8, length);
    for (int i = 0; i < 4; ++i)
        entry[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    const off_t before = lseek(fd_, 0, SEEK_END);
    // The entry counts as kept only after fdatasync(), so when this returns with the file open,
    // the change survives a crash of the program or the system.
    if (!WriteAll(fd_, entry.data(), entry.size()) || fdatasync(fd_) != 0) {
        // What the disk did not take must not sit between entries: the journal keeps what it
        // had and stops here.
        error_ = "cannot write the journal " + path_ + ": " + std::strerror(errno);
        if (before >= 0 && ftruncate(fd_, before) == 0)
            fdatasync(fd_);
        // With the file closed and error_ set, later changes are dropped rather than written after
        // a gap, where a replay would apply them to the wrong state.
        close(fd_);
        fd_ = -1;
    }
}

void RunJournal::Change(JournalEntryKind kind, const std::vector<uint8_t>& payload)
{
    if (fd_ < 0) {
        bool covered = false;
        // If Begin() wrote the whole report, the store already held this change, and appending it
        // would apply it twice on recovery.
        if (!Begin(covered) || covered)
            return;
    }
    // Settings go first, so a replay has them in place, as they were at this change, before it
    // applies the record.
    SettingsMayHaveChanged();
    Append(kind, payload);
}

void RunJournal::SettingsMayHaveChanged()
{
    // A change of settings alone does not start a journal; it is written along with the next
    // change to the records.
    if (fd_ < 0)
        return;
    size_t end = 0;
    std::vector<uint8_t> now = ReportSettingsImage(doc_, &end);
    // Only the first `end` bytes are compared, so a difference after them makes no entry. The ends
    // are compared first, which keeps std::equal within settings_.
    if (end == settingsEnd_ && std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(end),
                                          settings_.begin()))
        return;
    settings_ = std::move(now);
    settingsEnd_ = end;
    Append(JournalEntryKind::Settings, settings_);
}

void RunJournal::RecordAdded(const CMeasurement& stored)
{
    // The id the store gave is written in front of the record so that the replay can check it gets
    // the same one.
    Change(JournalEntryKind::Added, RecordPayload({stored.measurementId}, stored));
}

void RunJournal::RecordUpdated(const CMeasurement& stored, int64_t id)
{
    Change(JournalEntryKind::Updated, RecordPayload({id}, stored));
}

void RunJournal::RecordReplaced(int64_t column, const CMeasurement& stored, int64_t id)
{
    Change(JournalEntryKind::Replaced, RecordPayload({column, id}, stored));
}

void RunJournal::RecordsRemoved(const std::vector<int64_t>& ids)
{
    // Nothing was removed, so no entry is written and no journal is begun for it.
    if (ids.empty())
        return;
    Archive ar = Archive::ForStoring();
    ar.WriteUInt32(static_cast<uint32_t>(ids.size()));
    for (int64_t id : ids)
        ar.WriteUInt64(static_cast<uint64_t>(id));
    // One entry holds the whole group under one checksum, so a write cut short loses the removal
    // as a whole and never leaves half of it.
    Change(JournalEntryKind::Removed, ar.TakeBytes());
}

void RunJournal::StoreCleared()
{
    Change(JournalEntryKind::Cleared, {});
}

// ---- Recovery

JournalRecovery::JournalRecovery() = default;

JournalRecovery::~JournalRecovery()
{
    // A recovery that was not accepted only releases the lock; the journal stays where it is and
    // can be offered again.
    if (fd_ >= 0)
        close(fd_);
}

JournalRecovery::JournalRecovery(JournalRecovery&& other) noexcept
{
    *this = std::move(other);
}

JournalRecovery& JournalRecovery::operator=(JournalRecovery&& other) noexcept
{
    if (this != &other) {
        // The journal this object held is released first. Below, `other` gives up its descriptor,
        // so that only one of the two closes it.
        if (fd_ >= 0)
            close(fd_);
        status = other.status;
        message = std::move(other.message);
        journalPath = std::move(other.journalPath);
        title = std::move(other.title);
        measurements = other.measurements;
        tornTail = other.tornTail;
        damaged = other.damaged;
        doc = std::move(other.doc);
        fd_ = other.fd_;
        wholeLength_ = other.wholeLength_;
        other.fd_ = -1;
    }
    return *this;
}

std::unique_ptr<CCorvaneDoc> JournalRecovery::Accept()
{
    // Also covers a second call: the first one moves the report out, and `doc` is then null.
    if (!doc || status != RecoveryStatus::Ok)
        return nullptr;
    std::unique_ptr<RunJournal> journal;
    if (damaged) {
        // What follows the damage is kept aside as it is; the report goes on in a journal of its
        // own that holds it whole.
        SetJournalAside(journalPath);
        close(fd_);
        fd_ = -1;
        // The empty base makes Begin() write the whole report into the new journal, which
        // therefore does not need the damaged one or the file on disk.
        journal = std::make_unique<RunJournal>(*doc, JournalBase{});
        bool covered = false;
        // The result is not needed here: a failure stays in the journal's Error(), where
        // JournalErrorText() finds it once the report has adopted the journal.
        journal->Begin(covered);
    } else {
        // A change cut short is no change: it goes, so the next one follows the last whole one.
        if (ftruncate(fd_, static_cast<off_t>(wholeLength_)) == 0)
            fdatasync(fd_);
        lseek(fd_, 0, SEEK_END);
        journal.reset(new RunJournal(*doc, fd_, journalPath));
        // The new journal owns the descriptor now. It is handed over and not reopened, so the lock
        // is held without a break from recovery on.
        fd_ = -1;
        if (!doc->PathName().empty()) {
            const std::string state = JournalStateFolder();
            if (MakeFolders(state)) {
                // The folder may have been moved since the journal was begun. The link is made
                // anew from the present path, so that the next start-up finds it.
                const std::string link = state + "/" + LinkNameFor(journalPath);
                unlink(link.c_str());
                if (symlink(journalPath.c_str(), link.c_str()) == 0)
                    journal->link_ = link;
            }
        }
    }
    doc->AdoptJournal(std::move(journal));
    return std::move(doc);
}

std::u16string JournalErrorText(const CCorvaneDoc& doc)
{
    // A report without a journal gives an empty reason; the rest of the message stays the same.
    const RunJournal* journal = doc.Journal();
    const std::string why = journal ? journal->Error() : std::string();
    return u"Corvane can no longer keep the unsaved measurements of '" + doc.Title() +
           u"' on disk (" + FromUtf8(why) +
           u"). If the program stops before the report is saved, they are lost: save it now.";
}

JournalRecovery RecoverJournal(const std::string& journalPath)
{
    JournalRecovery result;
    result.journalPath = journalPath;
    const int fd = OpenLocked(journalPath, O_RDWR);
    if (fd < 0) {
        const bool held = errno == EWOULDBLOCK;
        result.status = held ? RecoveryStatus::InUse : RecoveryStatus::Unreadable;
        result.message = held ? journalPath + ": a running Corvane is using this journal"
                              : journalPath + ": " + std::strerror(errno);
        return result;
    }
    // Given to the result at once, so the returns below release the lock with the result and need
    // no close() of their own.
    result.fd_ = fd;
    std::vector<uint8_t> bytes;
    if (!ReadWhole(fd, bytes)) {
        result.message = journalPath + ": " + std::strerror(errno);
        return result;
    }
    // The entries point into `bytes`, which must stay unchanged until they have been applied
    // below.
    const ParsedJournal parsed = ParseJournal(bytes.data(), bytes.size());
    if (!parsed.valid) {
        result.message = journalPath + ": " + parsed.error;
        return result;
    }
    const JournalHeader& header = parsed.header;
    result.tornTail = parsed.tornTail;
    result.damaged = parsed.damaged;
    result.measurements = UnsavedMeasurements(parsed);
    result.wholeLength_ = parsed.wholeLength;

    // The report beside the journal is the one it belongs to, wherever that folder now is.
    std::string reportPath = header.reportPath;
    const std::string name = NameOf(journalPath);
    // 9 is the dot plus ".journal", so a longer name leaves at least one character for the report:
    // "/new/.a.rpx.journal" gives "/new/a.rpx" even if the header still names the old folder. An
    // empty path in the header means the report never had a file, and stays empty.
    if (!reportPath.empty() && name.size() > 9 && name[0] == '.' && EndsWith(name, kJournalSuffix)) {
        const std::string folder = FolderOf(journalPath);
        reportPath = folder + "/" + name.substr(1, name.size() - 1 - std::strlen(kJournalSuffix));
    }

    auto doc = std::make_unique<CCorvaneDoc>();
    // Reading a report changes the global physicalQuantity. It is put back when the report does
    // not load, and keeps the recovered report's value when it does.
    const int64_t quantity = physicalQuantity;
    if (header.base.present) {
        const std::string shown = reportPath;
        // The entries name records by id and are only right on the very file they were made
        // against; on another one they could change unrelated measurements. So nothing is loaded
        // or applied on a mismatch.
        if (IdentifyReportFile(reportPath) != header.base) {
            result.status = RecoveryStatus::Mismatch;
            result.message = "The measurements of '" + shown +
                             "' that were not saved cannot be recovered: the report was saved "
                             "or replaced since, and the journal " + journalPath +
                             " does not belong to it any more.";
            return result;
        }
        const ReportReadResult read = LoadReport(reportPath, *doc);
        if (!read.loaded()) {
            physicalQuantity = quantity;
            result.status = RecoveryStatus::ReportUnreadable;
            result.message = reportPath + ": " + read.Describe();
            return result;
        }
        // Lays the settings from the start of the journal over those in the file, as they may have
        // been changed before the first change to a record. The entries must come after this.
        ReadReportSettings(header.image.data(), header.image.size(), *doc);
    } else {
        Archive ar = Archive::ForLoadingView(header.image.data(), header.image.size());
        if (!ReadReport(ar, *doc).loaded()) {
            physicalQuantity = quantity;
            result.message = journalPath + ": the report in the journal does not read";
            return result;
        }
        // The image is in the current file layout, so reading it sets a version and platform. No
        // such file exists on disk, hence the values for "no header".
        doc->fileVersion = -1;
        doc->filePlatform = -1;
        // A report can have a path and still no base: Accept() begins such a journal after damage.
        if (!reportPath.empty())
            doc->SetPathName(reportPath);
        else
            doc->SetTitle(header.title);
    }
    const JournalApplied applied = ApplyJournalEntries(parsed.entries, *doc);
    if (!applied.error.empty()) {
        // What applied stands; the rest is kept in the journal, which is set aside on Accept.
        result.damaged = true;
    }
    // Comes last because LoadReport() clears the flag, and the recovered changes are not in any
    // report file yet.
    doc->SetModified(true);
    result.title = doc->Title();
    result.doc = std::move(doc);
    result.status = RecoveryStatus::Ok;
    return result;
}

bool JournalInUse(const std::string& journalPath)
{
    const int fd = open(journalPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // Asks for a shared lock, which fails while a running program holds its exclusive one. Only
    // EWOULDBLOCK counts as held; a journal that cannot be opened counts as not in use, and
    // RecoverJournal() then says why. Closing the file drops the lock again.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

std::vector<std::string> FindLeftJournals()
{
    std::vector<std::string> found;
    const std::string state = JournalStateFolder();
    DIR* dir = opendir(state.c_str());
    if (dir == nullptr)
        return found;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    // readdir() gives no particular order. Sorted, the journals of unsaved reports come in the
    // order they were begun, as their names start with the time.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = state + "/" + name;
        struct stat st {};
        // lstat() looks at the link itself; stat() would follow it, and the test for a link below
        // could never succeed.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        std::string journal;
        if (S_ISREG(st.st_mode) && EndsWith(name, kJournalSuffix)) {
            journal = path;
        } else if (S_ISLNK(st.st_mode) && EndsWith(name, kLinkSuffix)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
            if (n <= 0)
                continue;
            // readlink() does not end the text with a zero, so the length has to come from its
            // result.
            journal.assign(target, static_cast<size_t>(n));
            struct stat js {};
            if (lstat(journal.c_str(), &js) != 0 || !S_ISREG(js.st_mode)) {
                unlink(path.c_str()); // its journal ended or was set aside
                continue;
            }
        } else {
            continue;
        }
        if (!JournalInUse(journal))
            found.push_back(journal);
    }
    return found;
}

std::string SetJournalAside(const std::string& journalPath)
{
    // The name no longer ends in ".journal", so FindLeftJournals() passes over it and start-up
    // does not offer it again, while its contents stay on disk.
    const std::string aside = journalPath + ".declined-" + TimeStamp();
    std::string target = aside;
    // Tries "-2", "-3" and so on when a journal was already set aside within the same second,
    // because rename() would silently replace that one.
    for (int n = 2; access(target.c_str(), F_OK) == 0 && n < 1000; ++n)
        target = aside + "-" + std::to_string(n);
    if (rename(journalPath.c_str(), target.c_str()) != 0)
        return {};
    // A link that stayed would lead to a journal that is gone. For an unsaved report there is
    // none, and the failed unlink() does no harm.
    unlink((JournalStateFolder() + "/" + LinkNameFor(journalPath)).c_str());
    SyncFolder(FolderOf(journalPath));
    return target;
}
