/*
 * Turns the sequencer's counters into two whole percentages. The command bar scales ticks by the
 * engine's tick length for the period; the run bar compares planned time with the whole protocol
 * times its cycles. An inactive run leaves both at 0.
 */
#include "view/model/RunProgress.h"

#include <algorithm>
#include <cmath>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineState.h"

namespace
{

int Percent(double part, double whole)
{
    // Rejects a zero, negative or NaN whole, so the integer cast below never sees a non-finite
    // number.
    if (!(whole > 0.0) || !std::isfinite(part / whole))
        return 0;
    return static_cast<int>(std::clamp(part / whole * 100.0, 0.0, 100.0));
}

} // namespace

RunProgress RunProgressOf(const Protocol& protocol, int64_t cycles, const EngineState& state)
{
    RunProgress progress;
    if (!state.runActive)
        return progress;
    const Sequencer& s = state.sequencer;
    if (s.commandIndex >= 0 && s.commandIndex < static_cast<int64_t>(protocol.size())) {
        const double period = protocol[static_cast<size_t>(s.commandIndex)].period;
        const double tick = static_cast<double>(AcquisitionEngine::ProgressTickMs(period));
        progress.command = Percent(static_cast<double>(s.tickCount) * tick, period);
    }
    double total = 0.0;
    for (const structCommand& entry : protocol)
        total += entry.period;
    // Fewer than one cycle counts as one. Two periods of 1000 over 3 cycles make 6000, so a
    // planned time of 1500 shows 25.
    progress.run = Percent(static_cast<double>(s.plannedTime),
                           total * static_cast<double>(std::max<int64_t>(cycles, 1)));
    return progress;
}
