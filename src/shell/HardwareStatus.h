#pragma once
// What the hardware status bar shows for a meter list: colour state and text.
#include <QString>

#include "meters/MeterInfoList.h"

struct HardwareStatus {
    enum State { Idle = 0, Scanning = 1, Red = 2, Yellow = 3, Green = 4 };
    State state = Idle;
    int count = 0;
    QString text;
};

// The status a finished search's list gives: no meter red; a usable list green; a list whose
// deciding status has an error bit and no good meter red; otherwise yellow.
HardwareStatus StatusOfMeterList(const MeterInfoList& meters);
HardwareStatus ScanningStatus();
