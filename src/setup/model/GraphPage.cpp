/*
 * Keeps two exclusive graph choices, each with its own colours, and translates them to and from a
 * graphKind of 0, 1 or 2. ShowForFamily or ShowReport fills the page, the Tick methods clear the
 * other box when one is ticked, and Result merges the choice into the settings passed to it.
 */
#include "setup/model/GraphPage.h"

#include "core/Vocabulary.h"

void GraphPage::ShowForFamily(int64_t family)
{
    twoD = grid = false;
    // A drift check enables both boxes but starts with 2D ticked; a sample study enables 2D and
    // ticks nothing.
    twoDEnabled = family == ReportSampleStudy || family == ReportLinearStudy || family == ReportDriftCheck;
    gridEnabled = family == ReportSurfaceStudy || family == ReportDriftCheck;
    twoD = family == ReportLinearStudy || family == ReportDriftCheck;
    grid = family == ReportSurfaceStudy;
}

void GraphPage::ShowReport(const GraphSettings& report)
{
    twoDEnabled = gridEnabled = true;
    twoD = report.graphKind == 1;
    grid = report.graphKind == 2;
    // The report has one background and one axis colour, so both kinds start from the same values
    // and can then differ.
    twoDBackground = gridBackground = report.background;
    twoDAxis = gridAxis = report.axis;
    twoDPlot = report.plot;
    gridLowest = report.lowest;
    gridHighest = report.highest;
}

void GraphPage::TickTwoD(bool on)
{
    twoD = on;
    if (on)
        grid = false;
}

void GraphPage::TickGrid(bool on)
{
    grid = on;
    if (on)
        twoD = false;
}

GraphSettings GraphPage::Result(GraphSettings from) const
{
    if (grid) {
        from.graphKind = 2;
        from.background = gridBackground;
        from.axis = gridAxis;
        from.lowest = gridLowest;
        from.highest = gridHighest;
    } else if (twoD) {
        from.graphKind = 1;
        from.background = twoDBackground;
        from.axis = twoDAxis;
        from.plot = twoDPlot;
    } else {
        from.graphKind = 0;
    }
    return from;
}
