#pragma once
// The switchboard's list of usable meters as it is broadcast to windows: an immutable snapshot
// that every listener may read for as long as it keeps the pointer.
#include "core/MeterInfo.h"

#include <memory>
#include <vector>

using MeterInfoList = std::vector<structMeterInfo>;
using MeterInfoSnapshot = std::shared_ptr<const MeterInfoList>;
