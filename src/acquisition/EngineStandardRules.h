#pragma once
// EngineStandardRules: the engine's rules as the report view uses them: the corrections,
// positions, record names and repeat groups of the acquisition layer, bound to one report,
// one engine state and one Dialogs.
#include "acquisition/EngineRules.h"

class CCorvaneDoc;
class Dialogs;
struct EngineState;

class EngineStandardRules : public EngineRules {
public:
    EngineStandardRules(CCorvaneDoc& doc, EngineState& state, Dialogs& dialogs)
        : doc_(doc), state_(state), dialogs_(dialogs)
    {
    }

    std::optional<CMeasurement> CorrectCycle(bool fd) override;
    void NextPosition(CMeasurement& record) override;
    bool DepthLimitReached(const CGreat& depth) override;
    void NameRecord(CMeasurement& record) override;
    bool NameExists(const std::u16string& name) override;
    std::u16string NextNumberedName(const std::u16string& name) override;
    int64_t HighestNumber(const std::u16string& base) override;
    int NameCheck(NextMeasPrompt& dialog, std::u16string& name) override;
    void StartGroup() override;
    void JoinGroup(CMeasurement& record) override;
    bool GroupsHaveMembers() override;
    void ResolveRepeatsDialog(bool endOfProgram) override;
    void RebuildGroups() override;
    void CleanGroups() override;
    void RefreshLastRecords() override;

private:
    CCorvaneDoc& doc_;
    EngineState& state_;
    Dialogs& dialogs_;
};
