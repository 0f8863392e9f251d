#pragma once
// The two progress bars beside a report view's buttons: how far the current command is, and how
// far the run is. Percentages, 0 to 100.
#include <cstdint>

#include "report/Protocol.h"

struct EngineState;

struct RunProgress {
    int command = 0; // ticks of the current command × tick length ÷ its period
    int run = 0;     // planned time ÷ (sum of the protocol's periods × cycles)
};

// Both bars are empty while no run is active.
RunProgress RunProgressOf(const Protocol& protocol, int64_t cycles, const EngineState& state);
