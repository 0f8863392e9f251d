#pragma once
// What the program keeps in its settings file across runs: the search options, the serial
// settings saved for each port and the recent files. The file is the user's to edit, so every
// value read back is checked, and one that is missing or out of range keeps its default. Qt
// Core only, so that the reading can be tried without a screen.
#include <QStringList>

#include <vector>

#include "core/MeterInfo.h"
#include "meters/SwitchBoard.h"

class QSettings;

struct HardwareSettingsValues {
    SearchOptions search;
    // At most one entry per port 1 to CSwitchBoard::kMaxPort, RS232, with masks the serial line
    // knows.
    std::vector<structMeterInfo> ports;
};

// `defaults` stands for each search option the file has no usable value for; a port entry
// without a usable port is left out, and of two entries for one port the first counts (it is
// the one the switchboard would use).
HardwareSettingsValues ReadHardwareSettings(QSettings& settings, const SearchOptions& defaults);
void WriteSearchOptions(QSettings& settings, const SearchOptions& options);
void WritePortSettings(QSettings& settings, const std::vector<structMeterInfo>& ports);

inline constexpr int kRecentFileCount = 4;
// At most kRecentFileCount absolute paths that a file can have (no NUL, valid UTF-16), newest
// first, none twice.
QStringList ReadRecentFiles(QSettings& settings);
void WriteRecentFiles(QSettings& settings, const QStringList& files);
