// Reading the settings file back: every value out of range keeps its default, whatever the user
// or a damaged file put there. Qt Core only, no window.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "shell/SettingsFile.h"

namespace
{

using namespace std::string_literals;

// Defaults that differ from what the files below hold, so a value kept is told from one read.
const SearchOptions kDefaults{1, false, true, 7};

// Builds an expected entry. The defaulted arguments are what a missing or refused key should read
// back as, so Port(1) stands for an entry whose file gives nothing usable but its port.
structMeterInfo Port(int64_t port, int64_t status = -1, uint32_t baud = structMeterInfo::kDefaultBaudMask,
                     uint16_t dataBits = structMeterInfo::kDefaultDataBitsMask,
                     uint16_t parity = structMeterInfo::kDefaultParityMask,
                     uint16_t stopBits = structMeterInfo::kDefaultStopBitsMask)
{
    structMeterInfo entry;
    entry.link = 0;
    entry.port = port;
    entry.status = status;
    entry.baudMask = baud;
    entry.dataBitsMask = dataBits;
    entry.parityMask = parity;
    entry.stopBitsMask = stopBits;
    return entry;
}

// A settings file of its own per case: QSettings keeps what it read of a path.
class IniFile
{
public:
    explicit IniFile(const std::string& text) : path_(dir_.filePath(QStringLiteral("corvane.conf")))
    {
        QFile file(path_);
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Written by size and not as a C string, so a text with a NUL inside reaches the file
        // whole. The file is closed when the constructor ends, before a QSettings is opened on it.
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    const QString& Path() const { return path_; }

private:
    // Must stay declared before path_, which is initialised from it. The directory is deleted with
    // this object, so the IniFile has to outlive the QSettings that reads it.
    QTemporaryDir dir_;
    QString path_;
};

// QSettings answers a read of a file it has just written from memory: the copy makes the reader
// parse the text that was written.
QString CopyOf(const QTemporaryDir& dir, const QString& path)
{
    // QFile::copy does not overwrite, so a second call for the same directory would fail.
    const QString copy = dir.filePath(QStringLiteral("copy.conf"));
    EXPECT_TRUE(QFile::copy(path, copy));
    return copy;
}

struct HardwareCase {
    // Becomes part of the gtest test name, so it has to be unique in its suite and hold only
    // letters and digits.
    const char* name;
    std::string ini;
    SearchOptions search;
    std::vector<structMeterInfo> ports;
};

// gtest finds this by the argument's type, so it has to stay in the namespace of HardwareCase. A
// failure then shows the case's name and not a dump of its bytes.
void PrintTo(const HardwareCase& c, std::ostream* os)
{
    *os << c.name;
}

// The parameterised cases are registered as Cases/HardwareSettingsFile, which keeps them apart
// from the plain TEST further down that uses the same suite name.
class HardwareSettingsFile : public ::testing::TestWithParam<HardwareCase>
{
};

TEST_P(HardwareSettingsFile, ReadsWhatIsInRangeAndKeepsDefaultsForTheRest)
{
    const HardwareCase& c = GetParam();
    IniFile file(c.ini);
    QSettings settings(file.Path(), QSettings::IniFormat);
    const HardwareSettingsValues values = ReadHardwareSettings(settings, kDefaults);
    // A refused value is no format error: QSettings must still have parsed the whole file.
    EXPECT_EQ(settings.status(), QSettings::NoError);
    EXPECT_EQ(values.search.rs232Kind, c.search.rs232Kind);
    EXPECT_EQ(values.search.searchUsb, c.search.searchUsb);
    EXPECT_EQ(values.search.searchRs232, c.search.searchRs232);
    EXPECT_EQ(values.search.portLimit, c.search.portLimit);
    EXPECT_EQ(values.ports, c.ports);
}

// The layout of a QSettings array: entries count from 1, "size" holds their number and %20 is a
// space in a key. Masks stand in decimal, so Baud=2048 is expected as 0x800 and Parity=1024 as
// 0x400.
const char* const kAsWritten =
    "[Port%20Settings]\n"
    "1\\Baud=2048\n1\\DataBits=8\n1\\Parity=256\n1\\Port=3\n1\\Status=0\n1\\StopBits=4\n"
    "2\\Baud=64\n2\\DataBits=4\n2\\Parity=1024\n2\\Port=15\n2\\Status=-1\n2\\StopBits=1\n"
    "size=2\n\n"
    "[Search%20Options]\n"
    "IncludeRs232=false\nIncludeUsb=true\nPortLimit=0\nRs232Kind=0\n";

// Gives consecutive ports to entries numbered from 1: Entries(20, 1) writes 1\Port=1 up to
// 20\Port=20, then size=20.
std::string Entries(int count, int firstPort)
{
    std::string ini = "[Port%20Settings]\n";
    for (int i = 1; i <= count; ++i)
        ini += std::to_string(i) + "\\Port=" + std::to_string(firstPort + i - 1) + "\n";
    return ini + "size=" + std::to_string(count) + "\n";
}

// Some numbers would fit if they were narrowed before the range check: PortLimit=65539 is 65536 +
// 3, Port=4294967298 is 2^32 + 2 and DataBits=65544 is 65536 + 8. They must count as out of range,
// not as 3, 2 and 8. A bad port drops its whole entry, while a bad mask or status falls back
// alone: port 6 loses three masks but keeps StopBits=2. In the huge-size case entry 16 holds a
// valid port, so its absence shows that reading stops at fifteen.
INSTANTIATE_TEST_SUITE_P(
    Cases, HardwareSettingsFile,
    ::testing::Values(
        HardwareCase{"AsTheProgramWritesIt",
                     kAsWritten,
                     {0, true, false, 0},
                     {Port(3, 0, 0x800, 8, 0x100, 4), Port(15, -1, 0x40, 4, 0x400, 1)}},
        HardwareCase{"Empty", "", kDefaults, {}},
        HardwareCase{"SearchOptionsOutOfRange",
                     "[Search%20Options]\nIncludeRs232=maybe\nIncludeUsb=2\nPortLimit=16\nRs232Kind=2\n",
                     kDefaults,
                     {}},
        HardwareCase{
            "SearchOptionsNegative", "[Search%20Options]\nPortLimit=-1\nRs232Kind=-1\n", kDefaults, {}},
        HardwareCase{"SearchOptionsAtTheirLimits",
                     "[Search%20Options]\nIncludeRs232=0\nIncludeUsb=1\nPortLimit=15\nRs232Kind=0\n",
                     {0, true, false, 15},
                     {}},
        HardwareCase{"NumbersWithJunkOrAsLists",
                     "[Search%20Options]\nPortLimit=3x\nRs232Kind=\"0, 1\"\nIncludeUsb=true, false\n",
                     kDefaults,
                     {}},
        HardwareCase{"APortLimitBeyondSixteenBits", "[Search%20Options]\nPortLimit=65539\n", kDefaults, {}},
        HardwareCase{
            "PortsOutOfRangeAreLeftOut",
            "[Port%20Settings]\n1\\Port=0\n2\\Port=16\n3\\Port=abc\n4\\Status=0\n5\\Port=4294967298\n"
            "6\\Port=1\nsize=6\n",
            kDefaults,
            {Port(1)}},
        HardwareCase{"TheFirstEntryOfAPortCounts",
                     "[Port%20Settings]\n1\\Port=5\n1\\Baud=2048\n2\\Port=5\n2\\Baud=256\nsize=2\n",
                     kDefaults,
                     {Port(5, -1, 0x800)}},
        HardwareCase{
            "MasksTheLineDoesNotKnowKeepTheirDefaults",
            "[Port%20Settings]\n1\\Port=2\n1\\Baud=3\n1\\DataBits=65544\n1\\Parity=512\n1\\StopBits=-4\n"
            "2\\Port=6\n2\\Baud=4294967360\n2\\DataBits=0\n2\\Parity=257\n2\\StopBits=2\nsize=2\n",
            kDefaults,
            {Port(2, -1, 0x40, 4, 0x200, 4), Port(6, -1, 0x40, 4, 0x100, 2)}},
        HardwareCase{"StatusOutOfRangeIsNone",
                     "[Port%20Settings]\n1\\Port=1\n1\\Status=256\n2\\Port=2\n2\\Status=254\n3\\Port=3\n"
                     "3\\Status=-2\nsize=3\n",
                     kDefaults,
                     {Port(1), Port(2, 254), Port(3)}},
        HardwareCase{"OnlyTheFirstFifteenEntriesAreRead",
                     Entries(20, 1),
                     kDefaults,
                     {Port(1), Port(2), Port(3), Port(4), Port(5), Port(6), Port(7), Port(8), Port(9),
                      Port(10), Port(11), Port(12), Port(13), Port(14), Port(15)}},
        HardwareCase{"AHugeSizeReadsFifteenAtMost",
                     "[Port%20Settings]\n1\\Port=9\n16\\Port=10\nsize=2147483647\n",
                     kDefaults,
                     {Port(9)}},
        HardwareCase{"ANegativeSizeReadsNone", "[Port%20Settings]\n1\\Port=9\nsize=-3\n", kDefaults, {}}),
    [](const ::testing::TestParamInfo<HardwareCase>& info) { return std::string(info.param.name); });

TEST(HardwareSettingsFile, WhatIsWrittenReadsBackTheSame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("corvane.conf"));
    const SearchOptions options{1, false, true, 12};
    // Port 12 stands before port 1 to show that the order is kept and not sorted. The baud masks
    // 0x20000 and 0x40000 need more than sixteen bits.
    const std::vector<structMeterInfo> ports = {Port(12, 0, 0x20000, 8, 0x400, 1),
                                                Port(1, 254, 0x40000, 0x10, 0x1000, 2)};
    {
        // The block has to end before the copy is made: QSettings may hold its changes back until
        // its destructor writes them out.
        QSettings settings(path, QSettings::IniFormat);
        WriteSearchOptions(settings, options);
        WritePortSettings(settings, ports);
    }
    QSettings settings(CopyOf(dir, path), QSettings::IniFormat);
    // kDefaults would not do as the fallback here: it equals the written options in all but the
    // port limit, so a lost key could pass unnoticed.
    const HardwareSettingsValues values = ReadHardwareSettings(settings, SearchOptions{});
    EXPECT_EQ(values.search.rs232Kind, options.rs232Kind);
    EXPECT_EQ(values.search.searchUsb, options.searchUsb);
    EXPECT_EQ(values.search.searchRs232, options.searchRs232);
    EXPECT_EQ(values.search.portLimit, options.portLimit);
    EXPECT_EQ(values.ports, ports);
}

struct RecentCase {
    const char* name;
    std::string ini;
    // The expected paths in the order of the file, since the lists are compared element by
    // element.
    QStringList files;
};

void PrintTo(const RecentCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecentFilesSettings : public ::testing::TestWithParam<RecentCase>
{
};

TEST_P(RecentFilesSettings, ReadsAtMostFourAbsolutePathsOnce)
{
    const RecentCase& c = GetParam();
    IniFile file(c.ini);
    QSettings settings(file.Path(), QSettings::IniFormat);
    EXPECT_EQ(ReadRecentFiles(settings), c.files);
}

// The limit of four counts accepted paths, not positions: /srv/c.rpx is sixth in its list and is
// still read, after a relative, an empty, a repeated and another relative name are passed over.
// The NUL case needs its s suffix, as a plain literal would end at the NUL. \xdb6d is a high
// surrogate with no low one after it. An @Rect value is no string list and reads as no files.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecentFilesSettings,
    ::testing::Values(
        RecentCase{"AsTheProgramWritesIt",
                   "[General]\nRecent%20File%20List=/srv/a.rpx, /srv/b c.rpx\n",
                   {"/srv/a.rpx", "/srv/b c.rpx"}},
        RecentCase{"OneFile", "[General]\nRecent%20File%20List=/srv/a.rpx\n", {"/srv/a.rpx"}},
        RecentCase{"None", "", {}},
        RecentCase{"MoreThanFour",
                   "[General]\nRecent%20File%20List=/1, /2, /3, /4, /5, /6\n",
                   {"/1", "/2", "/3", "/4"}},
        RecentCase{"RelativeEmptyAndRepeatedAreLeftOut",
                   "[General]\nRecent%20File%20List=a.rpx, , /srv/a.rpx, /srv/a.rpx, ../b.rpx, /srv/c.rpx\n",
                   {"/srv/a.rpx", "/srv/c.rpx"}},
        RecentCase{"ANameWithANulIsLeftOut",
                   "[General]\nRecent%20File%20List=/srv/a\0b.rpx, /srv/c.rpx\n"s,
                   {"/srv/c.rpx"}},
        RecentCase{"ANameWithHalfASurrogatePairIsLeftOut",
                   "[General]\nRecent%20File%20List=/srv/a\\xdb6d.rpx, /srv/c.rpx\n",
                   {"/srv/c.rpx"}},
        RecentCase{"NotText", "[General]\nRecent%20File%20List=@Rect(1 2 3 4)\n", {}}),
    [](const ::testing::TestParamInfo<RecentCase>& info) { return std::string(info.param.name); });

TEST(RecentFilesSettings, WhatIsWrittenReadsBackTheSame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("corvane.conf"));
    // Commas separate list items and quotes delimit them in the ini format, so these names come
    // back whole only if the writer escapes them. The umlauts test characters outside ASCII.
    const QStringList files = {"/srv/a, b.rpx", "/srv/\"quoted\".rpx", "/srv/ä ö.rpx"};
    {
        QSettings settings(path, QSettings::IniFormat);
        WriteRecentFiles(settings, files);
    }
    QSettings settings(CopyOf(dir, path), QSettings::IniFormat);
    EXPECT_EQ(ReadRecentFiles(settings), files);
}

} // namespace
