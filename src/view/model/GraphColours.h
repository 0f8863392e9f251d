#pragma once
// Colours of the graphs. Reports keep colours as 0x00BBGGRR values; the grid map spends a number
// of colour steps walking from its lowest colour to its highest one.
#include <cstdint>

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb&) const = default;
};

// A report colour (0x00BBGGRR) as channels: 0x0000FF is red.
Rgb RgbOf(uint32_t colour);

// |R high - R low| + |G high - G low| + |B high - B low|.
int64_t ColourSteps(uint32_t lowest, uint32_t highest);

// The colour of a step of the ramp from `lowest` towards `highest`: the steps go first to the
// channels that rise (blue, red, green, each up to 255), then to those that fall (blue, red,
// green, each down to 0). Step -1 is white; steps past the end stay at the highest colour.
Rgb RampColour(uint32_t lowest, uint32_t highest, int64_t step);
