/*
 * Carries search options and port settings between the settings file and the switchboard;
 * QSettings needs the application's names set beforehand.
 */
#include "shell/HardwareSettings.h"

#include <QSettings>

#include "shell/SettingsFile.h"

void LoadHardwareSettings(CSwitchBoard& board)
{
    QSettings settings;
    HardwareSettingsValues values = ReadHardwareSettings(settings, board.GetSearchOptions());
    board.SetSearchOptions(values.search);
    // With nothing saved, the board keeps the port settings it already has.
    if (!values.ports.empty())
        board.SetSavedPortSettings(std::move(values.ports));
}

void SaveSearchOptions(const SearchOptions& options)
{
    QSettings settings;
    WriteSearchOptions(settings, options);
}

void SavePortSettings(const std::vector<structMeterInfo>& ports)
{
    QSettings settings;
    WritePortSettings(settings, ports);
}
