#pragma once
// The engine's host inside a report window: the loop host with the window's repaint,
// bring-to-front and width.
#include "acquisition/EngineLoopHost.h"

class CReportWindow;

class ReportEngineHost : public EngineLoopHost
{
public:
    ReportEngineHost(UiLoop& loop, WindowRegistry& windows, CSwitchBoard& board, CReportWindow& window)
        : EngineLoopHost(loop, windows, board), window_(window)
    {
    }
    void Repaint(RepaintArea area) override;
    void BringToFront() override;
    int ViewWidth() const override;

private:
    CReportWindow& window_;
};
