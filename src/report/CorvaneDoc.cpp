// The report document: construction, the new-report step, saving with its write check, and the
// texts of the page header.
#include "report/CorvaneDoc.h"

#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "core/Archive.h"
#include "core/DateTimeText.h"
#include "core/TableColumn.h"
#include "report/ReportFile.h"
#include "report/RunJournal.h"
#include "report/WizardResult.h"
#include "runtime/Dialogs.h"

namespace {

constexpr char16_t kFileTypeError[] =
    u"File can only be saved with '.rpx' extension. To creat a file in a different format, "
    u"please try 'File->Export As' from the File menu. ";
constexpr char16_t kFileTypeCaption[] = u"FILE TYPE ERROR!";
constexpr char16_t kNotSaved[] = u"The file has not been saved.";
constexpr size_t kFolderTextLimit = 33;

// Paths are UTF-8 on this platform; the header shows them as wide text.
std::u16string Utf8ToWide(const std::string& s)
{
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b >> 5) == 0x6 || (b >> 4) == 0xE || (b >> 3) == 0x1E) {
            len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
            if (i + len <= s.size()) {
                cp = b & (0x3F >> (len - 1));
                for (size_t k = 1; k < len; ++k) {
                    const auto c = static_cast<unsigned char>(s[i + k]);
                    if ((c >> 6) != 0x2) {
                        cp = 0xFFFD;
                        len = k;
                        break;
                    }
                    cp = (cp << 6) | (c & 0x3F);
                }
            } else {
                len = s.size() - i;
            }
        }
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(cp > 0x10FFFF ? char16_t{0xFFFD} : static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

} // namespace

CCorvaneDoc::CCorvaneDoc()
{
    physicalQuantity = 1;
    blankNoteShown = false;
    finalBlankNoteShown = false;
    createdTime = SystemTime::NowUtc();
    modifiedTime = createdTime;
}

CCorvaneDoc::~CCorvaneDoc() = default;

bool CCorvaneDoc::CreateFromWizard(const std::optional<WizardResult>& answers)
{
    if (!answers)
        return false;
    const WizardResult& w = *answers;

    protocolMode = w.protocolMode;
    cycles = w.cycles;
    plannedCount = w.plannedCount;
    protocol = w.protocol;
    if (w.driftCorrection)
        AppendFinalBlank(protocol);

    meterName = w.meterName;
    createdTime = SystemTime::NowUtc();
    author = w.author;
    note = w.note;

    reportFamily = w.reportFamily;
    physicalQuantity = w.physicalQuantity;
    sensorKind = w.sensorKind;
    storedMeterIndex = w.storedMeterIndex;
    fdCalculation = w.fdCalculation;
    specificKind = w.specificKind;
    driftCorrection = w.driftCorrection;
    sameSampleValue = w.sameSampleValue;
    containerCorrection = w.containerCorrection;

    specificReference = CGreat(w.specificReference);
    constantSampleValue = CGreat(w.constantSampleValue);
    containerSusceptibility =
        containerCorrection ? CGreat(w.containerSusceptibility) : CGreat(0);
    depthStart = CGreat(w.depthStart);
    depthIncrement = CGreat(w.depthIncrement);
    maxDepth = CGreat(w.maxDepth);
    gridIncrementX = CGreat(w.gridIncrementX);
    gridIncrementY = CGreat(w.gridIncrementY);
    gridStartX = CGreat(w.gridStartX);
    gridStartY = CGreat(w.gridStartY);
    gridSizeX = CGreat(w.gridSizeX);
    gridSizeY = CGreat(w.gridSizeY);

    gridColumns = w.gridColumns;
    gridRows = w.gridRows;
    autoDepth = w.autoDepth;
    depthInterruption = w.depthInterruption;
    autoGrid = w.autoGrid;
    positionReserve = w.positionReserve;

    tableColumns = w.tableColumns;
    if (autoGrid)
        tableColumns |= ColPosition;
    if (autoDepth)
        tableColumns |= ColDepth;

    graphKind = w.graphKind;
    graphBackgroundColour = w.graphBackgroundColour;
    graphAxisColour = w.graphAxisColour;
    graphPlotColour = w.graphPlotColour;
    gridLowestColour = w.gridLowestColour;
    gridHighestColour = w.gridHighestColour;
    notationExponent = w.notationExponent;
    notationDigits = w.notationDigits;
    notationStyle = w.notationStyle;
    unitTable = w.unitTable;

    storedMeterInfo = w.meterInfo;

    // The framework's new-document step: no path yet. A new report starts modified, so closing
    // it unsaved asks whether to save.
    pathName_.clear();
    SetModified(true);
    return true;
}

bool CCorvaneDoc::Serialize(Archive& ar)
{
    if (ar.IsStoring()) {
        WriteReport(ar, *this);
        return ar.ok();
    }
    return ReadReport(ar, *this).ok();
}

bool CCorvaneDoc::SaveReport(const std::string& path, Dialogs& dialogs)
{
    lastSaveError_.clear();
    if (path.find(".rpx") == std::string::npos) {
        dialogs.MessageBox(kFileTypeError, kFileTypeCaption, MB_ICONWARNING, MB_OK, 0);
        return false;
    }
    fileVersion = 5;
    filePlatform = 1;

    // One serialisation, streamed straight into the hidden temporary file; the check then reads
    // those very bytes back from it while the disk is already writing them, and only then is
    // the file put in place.
    AtomicFileWriter file(path, saveFault_);
    Archive out =
        Archive::ForStreaming([&file](const uint8_t* data, size_t size) { return file.Write(data, size); });
    WriteReport(out, *this);
    out.Flush();
    if (file.ok()) {
        file.StartFlush();
        const AtomicFileWriter::Content written = file.Written();
        // A second thread for the check pays off only for a large report.
        constexpr size_t kTwoThreadsFrom = size_t{4} << 20;
        const size_t indicesAt = written.size() >= kTwoThreadsFrom ? store.WrittenIndicesAt() : 0;
        fileCheckFailed = !written.ok() || CheckBytes(written.data(), written.size(), indicesAt) < 0;
    }
    const AtomicWriteResult result = file.Commit();
    if (!result.ok()) {
        lastSaveError_ = result.message;
        return false;
    }
    SetPathName(path);
    SetModified(false);
    if (journal_)
        journal_->End(IdentifyReportFile(pathName_));
    return true;
}

void CCorvaneDoc::SetModified(bool flag)
{
    modified_ = flag;
    // A setting written after the journal began goes to it too.
    if (flag && journal_)
        journal_->SettingsMayHaveChanged();
}

void CCorvaneDoc::EnableJournal()
{
    if (journal_)
        return;
    journal_ = std::make_unique<RunJournal>(*this, IdentifyReportFile(pathName_));
    store.AddObserver(journal_.get());
}

void CCorvaneDoc::EndJournal()
{
    if (!journal_)
        return;
    // For good: what the report does on its way out (a kept cycle corrected as its window
    // closes) must not begin another.
    journal_->End({});
    store.RemoveObserver(journal_.get());
    journal_.reset();
}

void CCorvaneDoc::AdoptJournal(std::unique_ptr<RunJournal> journal)
{
    journal_ = std::move(journal); // the one it replaces stops watching as it goes
    store.AddObserver(journal_.get());
}

int32_t CCorvaneDoc::WriteCheck(const std::vector<uint8_t>& bytes, size_t indicesAt)
{
    return CheckBytes(bytes.data(), bytes.size(), indicesAt);
}

int32_t CCorvaneDoc::CheckBytes(const uint8_t* data, size_t size, size_t indicesAt)
{
    // The scratch report is constructed like any report (program-wide values included); the
    // physical quantity its read sets, or a failed read leaves half set, is put back.
    const int64_t quantity = physicalQuantity;
    auto scratch = std::make_unique<CCorvaneDoc>();
    CMeasurementStore::CheckedIds records;
    CMeasurementStore::CheckedIds indices;
    // The bytes are read where they are (a large report is tens of megabytes), and what was
    // read is written again and compared as it goes.
    auto checkHead = [&](size_t end) {
        Archive in = Archive::ForLoadingView(data, end);
        Archive again = Archive::ForComparing(data, end);
        if (!CheckWrittenReportHead(in, again, *scratch, records))
            return false;
        if (end < size)
            return again.Matches();
        return CMeasurementStore::CheckWrittenIndices(in, again, indices) && again.Matches();
    };
    bool ok = false;
    std::optional<std::thread> second;
    bool indicesOk = false;
    if (indicesAt != 0 && indicesAt < size) {
        try {
            // The indices are about as large as the records: they are checked beside them.
            second.emplace([&] {
                Archive in = Archive::ForLoadingView(data + indicesAt, size - indicesAt);
                Archive again = Archive::ForComparing(data + indicesAt, size - indicesAt);
                indicesOk = CMeasurementStore::CheckWrittenIndices(in, again, indices) && again.Matches();
            });
        } catch (const std::system_error&) {
            second.reset(); // no thread to be had: one after the other
        }
    }
    if (second) {
        ok = checkHead(indicesAt);
        second->join();
        ok = ok && indicesOk;
    } else {
        ok = checkHead(size);
    }
    physicalQuantity = quantity;
    return ok && CMeasurementStore::SameIds(records, indices) ? 0 : kReportFail;
}

void CCorvaneDoc::SetPathName(const std::string& path)
{
    pathName_ = path;
    const size_t slash = path.find_last_of('/');
    title_ = Utf8ToWide(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::u16string CCorvaneDoc::CreatedText() const
{
    return LongDateText(createdTime);
}

std::u16string CCorvaneDoc::ModifiedText() const
{
    return LongDateText(modifiedTime);
}

std::u16string CCorvaneDoc::TitleWithoutExtension() const
{
    if (title_.find(u'.') == std::u16string::npos)
        return title_;
    return title_.substr(0, title_.size() >= 4 ? title_.size() - 4 : 0);
}

std::u16string CCorvaneDoc::FolderText() const
{
    // The folder ends at the last separator: the title may occur in the folder's names too.
    const std::u16string full = Utf8ToWide(pathName_);
    const size_t separator = full.rfind(u'/');
    const std::u16string folder = separator == std::u16string::npos ? std::u16string() : full.substr(0, separator + 1);
    if (folder.empty())
        return kNotSaved;
    if (folder.size() > kFolderTextLimit)
        return u"..." + folder.substr(folder.size() - kFolderTextLimit);
    return folder;
}

CMeasurement CCorvaneDoc::GetRecordCopy(int64_t id, int& code) const
{
    CMeasurement copy;
    code = store.Lookup(id, copy) ? 0 : CMeasurementStore::kNoSuchRecord;
    if (code != 0)
        copy = CMeasurement();
    return copy;
}

bool CCorvaneDoc::UpdateRecordInReport(const CMeasurement& record, int64_t id)
{
    store.UpdateRecord(record, id);
    SetModified(true);
    return true;
}

void CCorvaneDoc::SetAllSelected(bool flag)
{
    // Selection is in no index and not saved, so it is set in place: going through a copy
    // would re-check the validity that a loaded record keeps as it was saved.
    for (int64_t id : store.Ids()) {
        if (const CMeasurement* record = store.Lookup(id))
            const_cast<CMeasurement*>(record)->selected = flag;
    }
}

void CCorvaneDoc::SetSelected(int64_t id, bool flag)
{
    if (const CMeasurement* record = store.Lookup(id))
        const_cast<CMeasurement*>(record)->selected = flag;
}

void CCorvaneDoc::PointRecord(int64_t id)
{
    if (pointedIndex != 0xFFFF) {
        if (const CMeasurement* previous = store.Lookup(pointedIndex))
            const_cast<CMeasurement*>(previous)->pointed = false;
    }
    pointedIndex = 0xFFFF;
    if (const CMeasurement* record = store.Lookup(id)) {
        const_cast<CMeasurement*>(record)->pointed = true;
        pointedIndex = static_cast<uint16_t>(id);
    }
}
