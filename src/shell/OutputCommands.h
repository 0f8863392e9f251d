#pragma once
// The main window's commands that take a report out of its window: "Export As", printing and
// the full statistics. Each acts on the active report window.
#include <QList>

#include <functional>

class CReportWindow;
class QAction;
class QMenu;

using ActiveReportFn = std::function<CReportWindow*()>;

// Adds "&Export As" and the print commands to `fileMenu`; the actions come back in `added`.
void AddFileOutputCommands(QMenu* fileMenu, const ActiveReportFn& active, QList<QAction*>& added);
// Adds "&Full Statistics..." to `reportMenu`.
void AddReportOutputCommands(QMenu* reportMenu, const ActiveReportFn& active, QList<QAction*>& added);
