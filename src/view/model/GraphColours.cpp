/*
 * Splits packed report colours into channels, sums the channel differences between two of them,
 * and spends a given number of steps from one towards the other, one channel at a time.
 */
#include "view/model/GraphColours.h"

#include <algorithm>
#include <cstdlib>

Rgb RgbOf(uint32_t colour)
{
    return Rgb{static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
               static_cast<int>((colour >> 16) & 0xFF)};
}

int64_t ColourSteps(uint32_t lowest, uint32_t highest)
{
    const Rgb low = RgbOf(lowest);
    const Rgb high = RgbOf(highest);
    return std::abs(high.r - low.r) + std::abs(high.g - low.g) + std::abs(high.b - low.b);
}

Rgb RampColour(uint32_t lowest, uint32_t highest, int64_t step)
{
    if (step < 0)
        return Rgb{255, 255, 255};
    Rgb colour = RgbOf(lowest);
    const Rgb high = RgbOf(highest);
    // Both arrays use the same order, so index i pairs a channel with its own target; they must be
    // reordered together.
    int* channels[] = {&colour.b, &colour.r, &colour.g};
    const int targets[] = {high.b, high.r, high.g};
    for (int i = 0; i < 3 && step > 0; ++i) {
        if (targets[i] <= *channels[i])
            continue;
        // From black to white, step 300 gives blue 255, leaves 45 for red and nothing for green.
        const int64_t spent = std::min<int64_t>(step, 255 - *channels[i]);
        *channels[i] += static_cast<int>(spent);
        step -= spent;
    }
    for (int i = 0; i < 3 && step > 0; ++i) {
        if (targets[i] >= *channels[i])
            continue;
        const int64_t spent = std::min<int64_t>(step, *channels[i]);
        *channels[i] -= static_cast<int>(spent);
        step -= spent;
    }
    return colour;
}
