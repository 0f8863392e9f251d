#pragma once
// The run journal: every change of a report's records since its last save, on disk as it
// happens, so that a killed program, a flat battery or a pulled cable loses no reading.
//
// A journal is a file of entries, each with its length and a checksum, each flushed to disk
// (fdatasync) before the change is shown. Its first entry names the saved file it continues
// (size, modification time, inode) and holds the report's settings; a report that has no saved
// file to continue gets its whole image there instead, so it can be rebuilt from the journal
// alone. The other entries replay the store's own operations, so a recovered store equals the
// one that was lost, indices included.
//
// Where: ".NAME.rpx.journal" beside a saved report, or under JournalStateFolder() for a report
// never saved; that folder also holds a link to every journal beside a report, so start-up
// finds them all. A running program holds its journals locked: an unlocked journal is one a
// killed program left. A successful save ends the journal (the file goes); so does the user's
// "No" to saving. Declined journals are renamed aside, never deleted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MeasurementStore.h"

class CCorvaneDoc;

// The saved report file a journal continues, as it was when the journal began.
struct JournalBase {
    bool present = false;
    uint64_t size = 0;
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
    uint64_t inode = 0;
    bool operator==(const JournalBase&) const = default;
};
// The identity of the file at `path` now; not present when it cannot be found.
JournalBase IdentifyReportFile(const std::string& path);

// ".NAME.rpx.journal" in the report's folder.
std::string JournalPathFor(const std::string& reportPath);
// $XDG_STATE_HOME/corvane, by default ~/.local/state/corvane.
std::string JournalStateFolder();

// ---- The file's content, read without touching any file.

enum class JournalEntryKind : uint8_t {
    Header = 1,
    Settings = 2, // the report's settings changed: a settings image (ReportSettingsImage)
    Added = 3,    // AddRecord: the id it gave, the stored record
    Updated = 4,  // UpdateRecord: id, record
    Replaced = 5, // ReplaceRecord: column, id, record
    Removed = 6,  // RemoveRecord or RemoveSelected: the ids
    Cleared = 7,  // ClearAll
};

struct JournalEntryView {
    JournalEntryKind kind = JournalEntryKind::Header;
    const uint8_t* data = nullptr; // the entry's payload after its kind byte
    size_t size = 0;
};

struct JournalHeader {
    JournalBase base;         // not present: `image` is the whole report
    std::string reportPath;   // the report's file when the journal began; empty: never saved
    std::u16string title;     // the report's title then
    std::vector<uint8_t> image; // the whole report, or (with a base) its settings
};

struct ParsedJournal {
    bool valid = false; // a journal with a whole header entry
    std::string error;  // why not
    JournalHeader header;
    std::vector<JournalEntryView> entries; // the whole entries after the header, in order
    size_t wholeLength = 0; // bytes up to the end of the last whole entry
    bool tornTail = false;  // bytes after it that are not a whole entry (a write cut short)
    bool damaged = false;   // an entry with a wrong checksum before the end: nothing after it counts
};
// Views into `data`, which must outlive the result.
ParsedJournal ParseJournal(const uint8_t* data, size_t size);

struct JournalApplied {
    size_t applied = 0;
    std::string error; // empty when every entry applied
};
// Replays entries on a report that holds what the journal began with; stops at the first entry
// that does not apply.
JournalApplied ApplyJournalEntries(const std::vector<JournalEntryView>& entries, CCorvaneDoc& doc);

// How many measurements a journal holds that were not saved: the records its entries touch and,
// for a never-saved report, those of its image.
int64_t UnsavedMeasurements(const ParsedJournal& journal);

// ---- The writer.

class RunJournal final : public StoreObserver {
public:
    // Nothing is written until the first change of the records.
    RunJournal(CCorvaneDoc& doc, JournalBase base);
    ~RunJournal() override; // closes the file and keeps it
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Removes the file (the changes were saved, or dropped by the user); the next change begins
    // a new journal on `base`.
    void End(JournalBase base);
    // The journal's file while one is open, else empty.
    const std::string& Path() const { return path_; }
    bool Active() const { return fd_ >= 0; }
    // Why the journal stopped keeping changes (it could not be written); empty while it works.
    const std::string& Error() const { return error_; }
    // Writes the settings when they differ from those the journal holds.
    void SettingsMayHaveChanged();

    void RecordAdded(const CMeasurement& stored) override;
    void RecordUpdated(const CMeasurement& stored, int64_t id) override;
    void RecordReplaced(int64_t column, const CMeasurement& stored, int64_t id) override;
    void RecordsRemoved(const std::vector<int64_t>& ids) override;
    void StoreCleared() override;

private:
    friend struct JournalRecovery;
    // Continues a recovered journal: `fd` is open, locked and positioned at its end.
    RunJournal(CCorvaneDoc& doc, int fd, std::string path);
    // Creates the file with its header; true when the header already holds the change just
    // made (a whole image).
    bool Begin(bool& covered);
    void Append(JournalEntryKind kind, const std::vector<uint8_t>& payload);
    void Change(JournalEntryKind kind, const std::vector<uint8_t>& payload);
    void Close();

    CCorvaneDoc& doc_;
    JournalBase base_;
    int fd_ = -1;
    std::string path_;
    std::string link_; // its link in the state folder, for a journal beside a report
    std::vector<uint8_t> settings_; // the settings the journal holds
    size_t settingsEnd_ = 0;        // where their empty store begins
    std::string error_;
};

// What the user is told when a report's journal stopped keeping its changes: its title and
// why, and that only a save keeps what was measured since.
inline constexpr const char16_t* kJournalErrorTitle = u"JOURNAL ERROR!";
std::u16string JournalErrorText(const CCorvaneDoc& doc);

// ---- Recovery.

enum class RecoveryStatus {
    Ok,
    InUse,            // a running program holds the journal
    Unreadable,       // not a journal, or it cannot be read
    Mismatch,         // the report was saved or replaced since: the journal is not its own
    ReportUnreadable, // the saved report it continues cannot be read
};

struct JournalRecovery {
    RecoveryStatus status = RecoveryStatus::Unreadable;
    std::string message; // for the user, when not Ok: names the file and the reason
    std::string journalPath;
    std::u16string title;     // the report's title, for the question
    int64_t measurements = 0; // the measurements not saved
    bool tornTail = false;    // a last change cut short was left out (expected after a crash)
    bool damaged = false;     // changes after a damaged entry were left out
    // The recovered report, marked modified; it keeps the journal (locked) for what follows.
    std::unique_ptr<CCorvaneDoc> doc;

    JournalRecovery();
    ~JournalRecovery();
    JournalRecovery(JournalRecovery&&) noexcept;
    JournalRecovery& operator=(JournalRecovery&&) noexcept;

    // Hands the journal to the recovered report, which goes on writing it.
    std::unique_ptr<CCorvaneDoc> Accept();

private:
    friend JournalRecovery RecoverJournal(const std::string& journalPath);
    int fd_ = -1;
    size_t wholeLength_ = 0;
};

// Rebuilds the report of a journal that no running program holds.
JournalRecovery RecoverJournal(const std::string& journalPath);
// Whether a running program holds the journal.
bool JournalInUse(const std::string& journalPath);
// The journals no running program holds, found through the state folder: those of never-saved
// reports and those beside reports. Links to journals that are gone are removed.
std::vector<std::string> FindLeftJournals();
// Renames a journal aside (".declined-YYYYMMDDTHHMMSS" added) and drops its link; the new name,
// or empty when it could not be renamed.
std::string SetJournalAside(const std::string& journalPath);
