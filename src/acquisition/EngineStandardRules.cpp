/*
 * Forwards the engine's rule calls to the free functions of the acquisition layer, handing each
 * the report, engine state or dialogs it needs. The class keeps only references, so those three
 * objects must outlive it. Most methods share their name with the function they call; the leading
 * :: is needed there, because plain lookup would stop at the member.
 */
#include "acquisition/EngineStandardRules.h"

#include "acquisition/Corrections.h"
#include "acquisition/EngineState.h"
#include "acquisition/Positions.h"
#include "acquisition/RecordNames.h"
#include "acquisition/RepeatGroups.h"
#include "report/CorvaneDoc.h"

std::optional<CMeasurement> EngineStandardRules::CorrectCycle(bool)
{
    // The corrections choose the frequency-dependent variant from the report themselves.
    CMeasurement closing = Corrections(doc_, state_, dialogs_).ProcessCycle();
    // The corrections hand back a measurement in either case, so its code decides: anything not
    // blank-like becomes nullopt, and the engine cannot mistake a sample for the closing blank.
    if (!IsBlankLike(closing.protocolCode))
        return std::nullopt;
    return closing;
}

void EngineStandardRules::NextPosition(CMeasurement& record)
{
    ::NextPosition(doc_, state_, record);
}

bool EngineStandardRules::DepthLimitReached(const CGreat& depth)
{
    return ::DepthLimitReached(doc_, depth);
}

void EngineStandardRules::NameRecord(CMeasurement& record)
{
    ::NameRecord(state_, doc_.store, record);
}

bool EngineStandardRules::NameExists(const std::u16string& name)
{
    return ::NameExists(doc_.store, name);
}

std::u16string EngineStandardRules::NextNumberedName(const std::u16string& name)
{
    return ::NextNumberedName(doc_.store, name);
}

int64_t EngineStandardRules::HighestNumber(const std::u16string& base)
{
    return ::HighestNumber(doc_.store, base);
}

int EngineStandardRules::NameCheck(NextMeasPrompt& dialog, std::u16string& name)
{
    return ::NameCheck(doc_.store, dialogs_, dialog, name);
}

void EngineStandardRules::StartGroup()
{
    ::StartGroup(doc_, state_);
}

void EngineStandardRules::JoinGroup(CMeasurement& record)
{
    ::JoinGroup(doc_, state_, record);
}

bool EngineStandardRules::GroupsHaveMembers()
{
    return ::GroupsHaveMembers(state_);
}

// No engine state is passed, so callers look to the report afterwards, as PromptBeforeCommand does
// with resolveRepeatsLater.
void EngineStandardRules::ResolveRepeatsDialog(bool endOfProgram)
{
    ::ResolveRepeatsDialog(doc_, dialogs_, endOfProgram);
}

void EngineStandardRules::RebuildGroups()
{
    ::RebuildGroups(doc_, state_);
}

void EngineStandardRules::CleanGroups()
{
    ::CleanGroups(doc_, state_);
}

void EngineStandardRules::RefreshLastRecords()
{
    ::RefreshLastRecords(doc_, state_);
}
