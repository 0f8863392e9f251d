#include "shell/HardwareSettings.h"

#include <QSettings>

namespace
{

const QString kSearchGroup = QStringLiteral("Search Options");
const QString kPortsArray = QStringLiteral("Port Settings");

} // namespace

void LoadHardwareSettings(CSwitchBoard& board)
{
    QSettings settings;
    SearchOptions options = board.GetSearchOptions();
    settings.beginGroup(kSearchGroup);
    options.searchUsb = settings.value(QStringLiteral("IncludeUsb"), options.searchUsb).toBool();
    options.searchRs232 = settings.value(QStringLiteral("IncludeRs232"), options.searchRs232).toBool();
    const int kind = settings.value(QStringLiteral("Rs232Kind"), static_cast<int>(options.rs232Kind)).toInt();
    if (kind == 0 || kind == 1)
        options.rs232Kind = kind;
    const int port = settings.value(QStringLiteral("PortLimit"), options.portLimit).toInt();
    if (port >= 0 && port <= CSwitchBoard::kMaxPort)
        options.portLimit = static_cast<uint16_t>(port);
    settings.endGroup();
    board.SetSearchOptions(options);

    std::vector<structMeterInfo> ports;
    const int count = settings.beginReadArray(kPortsArray);
    for (int i = 0; i < count && i < CSwitchBoard::kMaxPort; ++i) {
        settings.setArrayIndex(i);
        structMeterInfo entry;
        entry.link = 0;
        entry.port = settings.value(QStringLiteral("Port")).toInt();
        entry.status = settings.value(QStringLiteral("Status"), -1).toInt();
        entry.baudMask = settings.value(QStringLiteral("Baud"), entry.baudMask).toUInt();
        entry.dataBitsMask =
            static_cast<uint16_t>(settings.value(QStringLiteral("DataBits"), entry.dataBitsMask).toUInt());
        entry.parityMask =
            static_cast<uint16_t>(settings.value(QStringLiteral("Parity"), entry.parityMask).toUInt());
        entry.stopBitsMask =
            static_cast<uint16_t>(settings.value(QStringLiteral("StopBits"), entry.stopBitsMask).toUInt());
        if (entry.port >= 1 && entry.port <= CSwitchBoard::kMaxPort)
            ports.push_back(entry);
    }
    settings.endArray();
    if (!ports.empty())
        board.SetSavedPortSettings(std::move(ports));
}

void SaveSearchOptions(const SearchOptions& options)
{
    QSettings settings;
    settings.beginGroup(kSearchGroup);
    settings.setValue(QStringLiteral("IncludeUsb"), options.searchUsb);
    settings.setValue(QStringLiteral("IncludeRs232"), options.searchRs232);
    settings.setValue(QStringLiteral("Rs232Kind"), static_cast<int>(options.rs232Kind));
    settings.setValue(QStringLiteral("PortLimit"), options.portLimit);
    settings.endGroup();
}

void SavePortSettings(const std::vector<structMeterInfo>& ports)
{
    QSettings settings;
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
