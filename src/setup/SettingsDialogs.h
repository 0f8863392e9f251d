#pragma once
// The settings dialogs of an open report (table, graph, protocol, number format, position):
// each starts from the report's values and writes them back only on OK.
#include "runtime/DialogRequests.h"

class CReportWindow;
class Dialogs;
class QWidget;

// Table, graph and protocol settings of a report window; true on OK (the report is then
// modified and its page laid out again).
bool RunTableSettings(CReportWindow& report);
bool RunGraphSettings(CReportWindow& report);
bool RunProtocolSettings(CReportWindow& report);

// The number notation and position dialogs answer the view's requests (ViewCommands writes the
// result back). `messages` shows their refusals.
bool EditNumberFormatDialog(QWidget* parent, Dialogs& messages, NumberFormatRequest& request);
bool EditPositionSettingsDialog(QWidget* parent, Dialogs& messages, PositionSettingsRequest& request);

// Makes the report windows' Dialogs use the two dialogs above.
void InstallSettingsDialogs();
