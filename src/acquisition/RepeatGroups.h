#pragma once
// Repeated measurements: the readings of one sample taken with "Repeat last measurement" form
// a group (Core*01, Core*02…) keyed by the id of its first record. The user resolves groups by
// merging them into one averaged record or by removing their smallest or largest reading.
//
// Groups live in the engine state; membership is also in the records (repeatOf), which report
// files keep, so the groups can be rebuilt from a store.
#include <cstdint>
#include <string>

class CCorvaneDoc;
class CMeasurement;
class Dialogs;
struct EngineState;

// The resolve-repeats dialog's message.
extern const char16_t* const kResolveRepeatsMessage;

// The repeat commands: merge a group, or take away its smallest or largest reading (the two
// kinds RemoveExtremes takes).
inline constexpr int kMergeRepeats = 0;
inline constexpr int kRemoveSmallest = 1;
inline constexpr int kRemoveLargest = 2;

// Rebuilds the groups from the stored records, in the store's id order.
void RebuildGroups(const CCorvaneDoc& doc, EngineState& state);

// The last record becomes the first member of a group (named like Core*01). Called when a
// prompt answered "repeat" and the next command is issued.
void StartGroup(CCorvaneDoc& doc, EngineState& state);
// A new reading of a repeat series, already stored with its group key, repeat name and
// position: appends it to its group and gives it its member number (Core*02, Core*03…).
void JoinGroup(CCorvaneDoc& doc, EngineState& state, CMeasurement& record);

// Some group has a member.
bool GroupsHaveMembers(const EngineState& state);
// The key of the first group (in key order) with at least two members that holds `id`; -1.
int64_t GroupOf(const EngineState& state, int64_t id);
// Groups with two or more members of which at least one is selected.
int64_t CountSelectedGroups(const CCorvaneDoc& doc, const EngineState& state);

// Shows the resolve-repeats dialog (the "later" choice only mid-run) and keeps its answer in
// the report's resolveRepeatsLater.
void ResolveRepeatsDialog(CCorvaneDoc& doc, Dialogs& dialogs, bool endOfProgram);

// Merges the group of `pointedId` (-1: every group) into its first record with the mean raw
// value; the other members are removed.
void MergeGroups(CCorvaneDoc& doc, EngineState& state, int64_t pointedId);
// After a merge from the menu while cycles remain: tells the user how to resume.
void ShowResumeNotice(const EngineState& state, Dialogs& dialogs);
// Removes the smallest (1) or largest (2) reading of the group of `pointedId` (-1: of every
// group), then cleans the groups.
void RemoveExtremes(CCorvaneDoc& doc, EngineState& state, int which, int64_t pointedId);
// Drops members the store no longer holds and groups left with fewer than two members.
void CleanGroups(CCorvaneDoc& doc, EngineState& state);
// Re-reads lastRecord and lastSample from the store.
void RefreshLastRecords(const CCorvaneDoc& doc, EngineState& state);
