#pragma once
// One measuring or delay job and its results. The requesting window creates it, hands it to the
// switchboard (which passes it on to the meter) and gets it back in the reply with the readings
// the meter appended. It travels as an owned message payload, so it is never shared.
#include "core/Measurement.h"
#include "runtime/WindowHandle.h"

#include <cstdint>
#include <vector>

struct MeasureRequest {
    // Command codes a requester puts in `command`.
    static constexpr int64_t kDelay = 99;
    static constexpr int64_t kBlank = 100; // zero the meter
    static constexpr int64_t kSusceptibility = 1;
    static constexpr int64_t kTimePeriod = 2;

    WindowHandle requester;                 // where the reply goes
    std::vector<CMeasurement> measurements; // appended by the meter, one per reading
    int64_t command = kSusceptibility;      // 99 delay; 100 blank; 101, 102 blank with quantity; 1, 2 sample
    int64_t durationMs = 1000;              // measuring period
    int64_t repeatCount = 1;                // number of readings
    int64_t auxA = 0;                       // sent as 0
    int64_t auxB = 26;                      // sent as 26
    int64_t result = -1;                    // -1 success / not finished; else an error code
};
