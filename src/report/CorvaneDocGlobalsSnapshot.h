#pragma once
// The program-wide values of the report documents as they stand now, to be put back when
// reading a report fails or is refused: constructing its document and reading its file write
// them.
#include "report/CorvaneDocGlobals.h"

struct CorvaneDocGlobalsSnapshot {
    int64_t quantity = physicalQuantity;
    bool blankNote = blankNoteShown;
    bool finalBlankNote = finalBlankNoteShown;

    void Restore() const
    {
        physicalQuantity = quantity;
        blankNoteShown = blankNote;
        finalBlankNoteShown = finalBlankNote;
    }
};
