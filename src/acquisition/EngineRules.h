#pragma once
// EngineRules: the corrections, positions, record names and repeat groups the engine calls
// while it runs. They work on the same report and engine state; the engine reaches them
// through this seam so that it can be tested on its own flow.
#include <cstdint>
#include <optional>
#include <string>

#include "runtime/DialogRequests.h"

class CGreat;
class CMeasurement;

class EngineRules {
public:
    virtual ~EngineRules() = default;

    // Corrections of the cycle in the state's pendingList (the frequency-dependent variant
    // when `fd`); answers the blank that closed the cycle, when there is one.
    virtual std::optional<CMeasurement> CorrectCycle(bool fd) = 0;

    // Positions.
    virtual void NextPosition(CMeasurement& record) = 0;
    virtual bool DepthLimitReached(const CGreat& depth) = 0;

    // Names.
    virtual void NameRecord(CMeasurement& record) = 0; // temporary or repeat name
    virtual bool NameExists(const std::u16string& name) = 0;
    virtual std::u16string NextNumberedName(const std::u16string& name) = 0;
    virtual int64_t HighestNumber(const std::u16string& base) = 0;
    // Re-asks with `dialog` when the name exists; answers the dialog's result (1 when the name
    // is new) and leaves the name to use in `name`.
    virtual int NameCheck(NextMeasPrompt& dialog, std::u16string& name) = 0;

    // Repeat groups.
    virtual void StartGroup() = 0;
    virtual void JoinGroup(CMeasurement& record) = 0; // after the record was stored
    virtual bool GroupsHaveMembers() = 0;
    virtual void ResolveRepeatsDialog(bool endOfProgram) = 0;
    virtual void RebuildGroups() = 0;
    virtual void CleanGroups() = 0;
    virtual void RefreshLastRecords() = 0;
};
