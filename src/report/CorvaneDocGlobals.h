#pragma once
// Program-wide values of the report documents: one for the whole program, not one per report.
// Only the user-interface thread touches them.
#include <cstdint>

// Physical quantity of measurements: 1 susceptibility, 2 time period. The report created,
// opened or read last decides it for all open reports.
inline int64_t physicalQuantity = 1;
// One-shot flags of the protocol notes; constructing any report clears both.
inline bool blankNoteShown = false;
inline bool finalBlankNoteShown = false;
