// Fuzzes the reading of the settings file at start (search options, the serial settings saved
// per port, the recent files). The input is the file's text, read through QSettings from a file
// as the program reads its own.
//
// Whatever the text, every value read is in its range: a search for ASCII or multi-frequency
// meters on RS232, a port limit of 0 to 15, at most one saved entry per port 1 to 15, masks the
// serial line has a setting for, at most four recent files, each absolute and named once. A
// search option either comes from the file or is the caller's default, and what was read,
// written again by the program's own writers, reads back the same.
//
// Qt's libraries have no frame pointers, so AddressSanitizer keeps a new allocation stack for
// nearly every input; for runs of more than a few minutes set
// ASAN_OPTIONS=malloc_context_size=0, or the memory limit ends the run.
#include <QSettings>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "link/SerialMasks.h"
#include "shell/SettingsFile.h"

namespace
{

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A folder of this process's own, with a file name never used before for every file.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "corvane-fuzz-settings-XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr);
        folder_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string NextFile() { return (folder_ / (std::to_string(++count_) + ".conf")).string(); }

private:
    std::filesystem::path folder_;
    uint64_t count_ = 0;
};

// QSettings keeps what it parsed of a file after the last QSettings on it is gone, unless the
// file was gone at its last sync: each file is removed and synced before its QSettings ends, so
// no input leaves state behind for the next (nor looks like a leak to the fuzzer).
void RemoveAndForget(QSettings& settings, const std::string& path)
{
    std::filesystem::remove(path);
    settings.sync();
}

bool SameSearch(const SearchOptions& a, const SearchOptions& b)
{
    return a.rs232Kind == b.rs232Kind && a.searchUsb == b.searchUsb && a.searchRs232 == b.searchRs232 &&
           a.portLimit == b.portLimit;
}

void CheckRanges(const HardwareSettingsValues& values)
{
    Check(values.search.rs232Kind == 0 || values.search.rs232Kind == 1);
    Check(values.search.portLimit <= CSwitchBoard::kMaxPort);
    Check(values.ports.size() <= static_cast<size_t>(CSwitchBoard::kMaxPort));
    std::set<int64_t> ports;
    for (const structMeterInfo& entry : values.ports) {
        Check(entry.link == 0 && entry.port >= 1 && entry.port <= CSwitchBoard::kMaxPort);
        Check(ports.insert(entry.port).second);
        Check(entry.status >= -1 && entry.status <= 255);
        Check(BaudRateFromMask(entry.baudMask) && DataBitsFromMask(entry.dataBitsMask) &&
              ParityFromMask(entry.parityMask) && StopBitsFromMask(entry.stopBitsMask));
    }
}

void CheckRecentFiles(const QStringList& files)
{
    Check(files.size() <= kRecentFileCount);
    for (const QString& file : files) {
        Check(file.startsWith(u'/'));
        Check(files.count(file) == 1);
    }
}

// Each search option is the file's (the same whatever the default) or the default.
template <typename Field>
void CheckFromFileOrDefault(Field read1, Field default1, Field read2, Field default2)
{
    Check(read1 == read2 || (read1 == default1 && read2 == default2));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScratchFolder scratch;
    const std::string path = scratch.NextFile();
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const SearchOptions low{0, false, false, 0};
    const SearchOptions high{1, true, true, static_cast<uint16_t>(CSwitchBoard::kMaxPort)};
    HardwareSettingsValues values;
    QStringList recent;
    {
        QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
        values = ReadHardwareSettings(settings, low);
        const HardwareSettingsValues other = ReadHardwareSettings(settings, high);
        recent = ReadRecentFiles(settings);
        RemoveAndForget(settings, path);
        CheckRanges(values);
        CheckRanges(other);
        CheckRecentFiles(recent);
        CheckFromFileOrDefault(values.search.rs232Kind, low.rs232Kind, other.search.rs232Kind,
                               high.rs232Kind);
        CheckFromFileOrDefault(values.search.searchUsb, low.searchUsb, other.search.searchUsb,
                               high.searchUsb);
        CheckFromFileOrDefault(values.search.searchRs232, low.searchRs232, other.search.searchRs232,
                               high.searchRs232);
        CheckFromFileOrDefault(values.search.portLimit, low.portLimit, other.search.portLimit,
                               high.portLimit);
        Check(other.ports == values.ports);
    }

    // Written, then read from a copy under another name: QSettings would answer a read of the
    // same name from what it wrote, not from the text in the file.
    const std::string written = scratch.NextFile();
    const std::string copy = scratch.NextFile();
    {
        QSettings settings(QString::fromStdString(written), QSettings::IniFormat);
        WriteSearchOptions(settings, values.search);
        WritePortSettings(settings, values.ports);
        WriteRecentFiles(settings, recent);
        settings.sync();
        Check(settings.status() == QSettings::NoError);
        std::filesystem::copy_file(written, copy);
        RemoveAndForget(settings, written);
    }
    {
        QSettings settings(QString::fromStdString(copy), QSettings::IniFormat);
        const HardwareSettingsValues reread = ReadHardwareSettings(settings, high);
        const QStringList recentAgain = ReadRecentFiles(settings);
        RemoveAndForget(settings, copy);
        Check(SameSearch(reread.search, values.search));
        Check(reread.ports == values.ports);
        Check(recentAgain == recent);
    }
    return 0;
}
