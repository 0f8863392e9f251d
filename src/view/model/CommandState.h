#pragma once
// The state the command gate reads, taken from a report window's parts: its report, its table,
// its engine's state and buttons. The window and the tests read it the same way.
#include "view/model/CommandEnabling.h"

class CCorvaneDoc;
class TableState;
struct EngineState;
struct ButtonModel;

TableCommandInput CommandStateOf(const CCorvaneDoc& doc, const TableState& table, const EngineState& state,
                                 const ButtonModel& buttons, bool editorVisible);
