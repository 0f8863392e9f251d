#pragma once
// CCorvaneDoc: one report — its settings, protocol, times and measurements — and what the
// report adds to the document life cycle: building a new report from the wizard's answers,
// saving under ".rpx" only with a write-and-read-back check, and the texts of its header.
//
// The document framework (windows, file dialogs, the close question) belongs to the GUI; this
// class keeps the path, title and modified flag that such a framework needs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Great.h"
#include "core/Measurement.h"
#include "core/MeasurementStore.h"
#include "core/MeterInfo.h"
#include "core/SystemTime.h"
#include "report/AtomicFile.h"
#include "report/CorvaneDocGlobals.h"
#include "report/CorvaneDocTypes.h"
#include "report/Protocol.h"

class Archive;
class Dialogs;
struct WizardResult;

// E_FAIL of the behaviour: the generic failure code.
inline constexpr int32_t kReportFail = static_cast<int32_t>(0x80004005u);

class CCorvaneDoc {
public:
    // Construction sets physicalQuantity to 1 and clears both protocol note flags.
    CCorvaneDoc();
    CCorvaneDoc(const CCorvaneDoc&) = delete;
    CCorvaneDoc& operator=(const CCorvaneDoc&) = delete;
    ~CCorvaneDoc();

    // Builds a new report from the wizard's answers; nullopt (the wizard was cancelled) creates
    // nothing and answers false. A new report starts modified.
    bool CreateFromWizard(const std::optional<WizardResult>& answers);

    // Reads or writes the whole report as the archive's direction says; false when a read
    // fails (see ReadReport for why).
    bool Serialize(Archive& ar);

    // Saves under `path` when it contains ".rpx" (else "FILE TYPE ERROR!" through `dialogs`,
    // nothing written). The report is serialised once, into the hidden temporary file of an
    // atomic replacement; those bytes are checked (WriteCheck, the outcome in fileCheckFailed,
    // which does not stop the save) before the file is put in place. No other file is created or touched,
    // apart from removing hidden temporary files that an interrupted save of the same file
    // left. True when the file was written; the modified flag is then cleared.
    bool SaveReport(const std::string& path, Dialogs& dialogs);
    // Why the last SaveReport failed to write (empty after a success or a refused path).
    const std::string& LastSaveError() const { return lastSaveError_; }
    // Tests make the next saves' atomic write fail at a chosen step.
    void InjectSaveFault(AtomicWriteFaultPlan fault) { saveFault_ = fault; }

    // The write-and-read-back check of a save, on the bytes about to be written: they must read
    // as a report and write back the very same bytes. 0 when they do, kReportFail otherwise.
    // With `indicesAt`, where the store's indices begin (as the writer found it), the records
    // and the indices are checked at the same time on two threads; the verdict is the same.
    static int32_t WriteCheck(const std::vector<uint8_t>& bytes, size_t indicesAt = 0);

    // What the user should be told about how the report was read ("inconsistent indices
    // rebuilt"); empty when it was read as written or never read. Set by LoadReport.
    const std::string& LoadNotice() const { return loadNotice_; }
    void SetLoadNotice(std::string notice) { loadNotice_ = std::move(notice); }

    bool IsModified() const { return modified_; }
    void SetModified(bool flag) { modified_ = flag; }

    // The framework's path and title. SetPathName also makes the title the file's name.
    const std::string& PathName() const { return pathName_; }
    void SetPathName(const std::string& path);
    const std::u16string& Title() const { return title_; }
    void SetTitle(std::u16string title) { title_ = std::move(title); }

    std::u16string MeterName() const { return meterName; }
    std::u16string Author() const { return author; }
    std::u16string Note() const { return note; }
    // Long date forms of the two times, for the page header.
    std::u16string CreatedText() const;
    std::u16string ModifiedText() const;
    // The title without its extension: when it holds a "." anywhere, its last 4 characters go.
    std::u16string TitleWithoutExtension() const;
    // The file's folder for the page header ("The file has not been saved." when unknown;
    // "..." and the last 33 characters when longer than 33).
    std::u16string FolderText() const;

    // A copy of the stored record with that id; code 0, or 1169 and a fresh record.
    CMeasurement GetRecordCopy(int64_t id, int& code) const;
    // The store's UpdateRecord(record, id), then SetModified(1); answers true.
    bool UpdateRecordInReport(const CMeasurement& record, int64_t id);
    // Selects or deselects every record; not a change of the report.
    void SetAllSelected(bool flag);
    // Selects or deselects one record (no change of the report); unknown ids are ignored.
    void SetSelected(int64_t id, bool flag);
    // Makes that record the pointed one (-1: none), clearing the previous one's flag.
    void PointRecord(int64_t id);

    // ---- Settings (read and written directly by the view, the engine and the dialogs; a
    // writer calls SetModified(1) afterwards). Construction values as listed.
    std::u16string meterName;
    Protocol protocol;
    int64_t plannedCount = 0;
    int64_t cycles = 0;
    bool protocolMode = false;
    structMeterInfo storedMeterInfo; // only `link` is saved
    std::u16string author;
    std::u16string note;
    int64_t reportFamily = 0;
    int64_t sensorKind = 0;
    int64_t storedMeterIndex = -1; // -1 none, -2 manual entry; not saved
    int64_t fileVersion = -1;      // from the header; 5 once saved
    int64_t filePlatform = -1;     // 1 PC, 2 CE
    int64_t specificKind = 0;
    int32_t driftCorrection = 0;
    int32_t sameSampleValue = 0;
    int32_t containerCorrection = 0;
    int32_t fdCalculation = 0;
    CGreat specificReference;
    CGreat constantSampleValue;
    CGreat containerSusceptibility; // negated
    CGreat depthStart;
    CGreat depthIncrement;
    CGreat maxDepth;
    CGreat gridIncrementX;
    CGreat gridIncrementY;
    CGreat gridStartX;
    CGreat gridStartY;
    CGreat gridSizeX; // not saved
    CGreat gridSizeY; // not saved
    int32_t gridColumns = 0;
    int32_t gridRows = 0;
    int32_t autoDepth = 0;
    int32_t depthInterruption = 0;
    int32_t autoGrid = 0;
    int32_t positionReserve = 0;
    int32_t resolveRepeatsLater = 0; // not saved
    SystemTime createdTime;          // UTC
    SystemTime modifiedTime;         // UTC; now at every save
    int64_t graphKind = 0;           // 0 none, 1 2D graph, 2 grid map
    uint32_t graphBackgroundColour = 0;
    uint32_t graphAxisColour = 0;
    uint32_t graphPlotColour = 0;
    uint32_t gridLowestColour = 0;
    uint32_t gridHighestColour = 0;
    int64_t notationExponent = 0;
    int64_t notationDigits = 0;
    int64_t notationStyle = 0;
    std::vector<structMeasureUnit> unitTable{{1, 0}, {2, 3}};
    int64_t tableColumns = 0; // TableColumn bits
    CMeasurementStore store;
    uint16_t pointedIndex = 0xFFFF; // kept by the view; not saved
    bool fileCheckFailed = false;   // the last save's write check failed

private:
    // WriteCheck on bytes that stay where they are.
    static int32_t CheckBytes(const uint8_t* data, size_t size, size_t indicesAt);

    std::string pathName_;
    std::u16string title_;
    bool modified_ = false;
    std::string lastSaveError_;
    std::string loadNotice_;
    AtomicWriteFaultPlan saveFault_;
};
