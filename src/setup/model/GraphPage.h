#pragma once
// The graph page of the wizard and the graph settings dialog: the two exclusive boxes, their
// colour lists and what leaving the page or OK gives.
#include <cstdint>

// A report's graph settings.
struct GraphSettings {
    int64_t graphKind = 0; // 0 none, 1 2D graph, 2 grid map
    uint32_t background = 0xFFFFFF;
    uint32_t axis = 0x000000;
    uint32_t plot = 0x0000FF;
    uint32_t lowest = 0xFFFFFF;
    uint32_t highest = 0x000000;
};

class GraphPage
{
public:
    // The wizard's page after the family changed.
    void ShowForFamily(int64_t family);
    // The settings dialog: both boxes enabled, the report's kind ticked and its colours chosen.
    void ShowReport(const GraphSettings& report);
    void TickTwoD(bool on);
    void TickGrid(bool on);
    // The kind and colours the page leaves; colours of the kind not chosen stay as they were.
    GraphSettings Result(GraphSettings from) const;

    bool twoD = false;
    bool grid = false;
    bool twoDEnabled = false;
    bool gridEnabled = false;
    uint32_t twoDBackground = 0xFFFFFF; // White
    uint32_t twoDAxis = 0x000000;       // Black
    uint32_t twoDPlot = 0x0000FF;       // Red
    uint32_t gridBackground = 0xFFFFFF; // White
    uint32_t gridAxis = 0x000000;       // Black
    uint32_t gridLowest = 0xFF0000;     // Blue
    uint32_t gridHighest = 0x0000FF;    // Red
};
