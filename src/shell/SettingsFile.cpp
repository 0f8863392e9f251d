#include "shell/SettingsFile.h"

#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "link/SerialMasks.h"

namespace
{

const QString kSearchGroup = QStringLiteral("Search Options");
const QString kPortsArray = QStringLiteral("Port Settings");
const QString kRecentKey = QStringLiteral("Recent File List");

// The INI file gives text; a value set in this run is still the type it was set as. Anything
// else (a list, a serialised variant of some other type) is no value of ours.
std::optional<int64_t> ReadInteger(const QVariant& value)
{
    bool ok = false;
    int64_t number = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        number = value.toLongLong(&ok);
        break;
    case QMetaType::QString:
        number = value.toString().toLongLong(&ok);
        break;
    default:
        break;
    }
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<bool> ReadBool(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return std::nullopt;
}

std::optional<int64_t> ReadInRange(const QSettings& settings, const QString& key, int64_t low, int64_t high)
{
    const std::optional<int64_t> number = ReadInteger(settings.value(key));
    if (!number || *number < low || *number > high)
        return std::nullopt;
    return number;
}

// A mask the serial line has no setting for would make the port unusable: the default stays.
template <typename Mask, typename Translation>
Mask ReadMask(const QSettings& settings, const QString& key, Mask fallback, Translation translate)
{
    const std::optional<int64_t> mask = ReadInRange(settings, key, 0, UINT32_MAX);
    if (!mask || !translate(static_cast<uint32_t>(*mask)))
        return fallback;
    return static_cast<Mask>(*mask);
}

SearchOptions ReadSearchOptions(QSettings& settings, const SearchOptions& defaults)
{
    SearchOptions options = defaults;
    settings.beginGroup(kSearchGroup);
    options.searchUsb = ReadBool(settings.value(QStringLiteral("IncludeUsb"))).value_or(options.searchUsb);
    options.searchRs232 =
        ReadBool(settings.value(QStringLiteral("IncludeRs232"))).value_or(options.searchRs232);
    options.rs232Kind = ReadInRange(settings, QStringLiteral("Rs232Kind"), 0, 1).value_or(options.rs232Kind);
    if (const auto port = ReadInRange(settings, QStringLiteral("PortLimit"), 0, CSwitchBoard::kMaxPort))
        options.portLimit = static_cast<uint16_t>(*port);
    settings.endGroup();
    return options;
}

// The status byte a meter had when its settings were saved; -1 when none was.
constexpr int64_t kNoStatus = -1;
constexpr int64_t kHighestStatus = 255;

std::vector<structMeterInfo> ReadPortSettings(QSettings& settings)
{
    std::vector<structMeterInfo> ports;
    const int count = settings.beginReadArray(kPortsArray);
    // Only ports 1 to kMaxPort can be saved, one entry each.
    for (int i = 0; i < count && i < CSwitchBoard::kMaxPort; ++i) {
        settings.setArrayIndex(i);
        const std::optional<int64_t> port =
            ReadInRange(settings, QStringLiteral("Port"), 1, CSwitchBoard::kMaxPort);
        if (!port || std::any_of(ports.begin(), ports.end(),
                                 [&](const structMeterInfo& entry) { return entry.port == *port; }))
            continue;
        structMeterInfo entry;
        entry.link = 0;
        entry.port = *port;
        entry.status =
            ReadInRange(settings, QStringLiteral("Status"), kNoStatus, kHighestStatus).value_or(kNoStatus);
        entry.baudMask = ReadMask(settings, QStringLiteral("Baud"), entry.baudMask, BaudRateFromMask);
        entry.dataBitsMask =
            ReadMask(settings, QStringLiteral("DataBits"), entry.dataBitsMask, DataBitsFromMask);
        entry.parityMask = ReadMask(settings, QStringLiteral("Parity"), entry.parityMask, ParityFromMask);
        entry.stopBitsMask =
            ReadMask(settings, QStringLiteral("StopBits"), entry.stopBitsMask, StopBitsFromMask);
        ports.push_back(entry);
    }
    settings.endArray();
    return ports;
}

} // namespace

HardwareSettingsValues ReadHardwareSettings(QSettings& settings, const SearchOptions& defaults)
{
    return {ReadSearchOptions(settings, defaults), ReadPortSettings(settings)};
}

void WriteSearchOptions(QSettings& settings, const SearchOptions& options)
{
    settings.beginGroup(kSearchGroup);
    settings.setValue(QStringLiteral("IncludeUsb"), options.searchUsb);
    settings.setValue(QStringLiteral("IncludeRs232"), options.searchRs232);
    settings.setValue(QStringLiteral("Rs232Kind"), static_cast<int>(options.rs232Kind));
    settings.setValue(QStringLiteral("PortLimit"), options.portLimit);
    settings.endGroup();
}

void WritePortSettings(QSettings& settings, const std::vector<structMeterInfo>& ports)
{
    settings.remove(kPortsArray);
    settings.beginWriteArray(kPortsArray, static_cast<int>(ports.size()));
    int i = 0;
    for (const structMeterInfo& entry : ports) {
        settings.setArrayIndex(i++);
        settings.setValue(QStringLiteral("Port"), static_cast<int>(entry.port));
        settings.setValue(QStringLiteral("Status"), static_cast<int>(entry.status));
        settings.setValue(QStringLiteral("Baud"), entry.baudMask);
        settings.setValue(QStringLiteral("DataBits"), entry.dataBitsMask);
        settings.setValue(QStringLiteral("Parity"), entry.parityMask);
        settings.setValue(QStringLiteral("StopBits"), entry.stopBitsMask);
    }
    settings.endArray();
}

QStringList ReadRecentFiles(QSettings& settings)
{
    const QVariant value = settings.value(kRecentKey);
    // One file reads back as a plain string, several as a list.
    QStringList stored;
    if (value.typeId() == QMetaType::QStringList)
        stored = value.toStringList();
    else if (value.typeId() == QMetaType::QString)
        stored << value.toString();
    QStringList files;
    for (const QString& file : stored) {
        if (files.size() == kRecentFileCount)
            break;
        // A file name from the root only: Qt would take ":/name" for one of its resources. No
        // file name holds a NUL or half of a surrogate pair, and the list would not read back
        // the same once written with either.
        if (file.startsWith(u'/') && !file.contains(QChar(u'\0')) && file.isValidUtf16() &&
            !files.contains(file))
            files << file;
    }
    return files;
}

void WriteRecentFiles(QSettings& settings, const QStringList& files)
{
    settings.setValue(kRecentKey, files);
}
