/*
 * Groups repeated readings and resolves the groups by averaging or by dropping an extreme.
 * Membership is held in the id lists of state.repeatGroups and in each record's repeatOf, and a
 * record may also have a copy in state.pendingList, so a change goes to the store and then to that
 * copy. StartGroup opens a group and JoinGroup extends it. Removing an extreme leaves its id in
 * the list until CleanGroups runs; RefreshLastRecords comes after that, because lastRecord and
 * lastSample are copies too.
 */
#include "acquisition/RepeatGroups.h"

#include <algorithm>
#include <vector>

#include "acquisition/EngineState.h"
#include "core/Measurement.h"
#include "report/CorvaneDoc.h"
#include "report/Protocol.h"
#include "runtime/Dialogs.h"

const char16_t* const kResolveRepeatsMessage =
    u"Please resolve repeated measurements, before you continue.\r\n 1) Select and remove "
    u"unwanted measurements (if any)\r\n 2) If multiple groups of repeated measurements are to "
    u"be averaged, then select at least one record from each group, before you right-click and "
    u"select: 'Merge Repeated Measures For All Selected Groups' from the pop-up menu.";

namespace
{

// Pads to at least two digits; from 100 on the number simply grows longer.
std::u16string TwoDigits(size_t n)
{
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n != 0);
    if (digits.size() < 2)
        digits.insert(digits.begin(), u'0');
    return digits;
}

std::u16string MemberName(const std::u16string& name, size_t memberNumber)
{
    return name + u"*" + TwoDigits(memberNumber);
}

// Blanks in the list do not match even if their id is equal, so group changes and removals leave
// them alone.
bool InPending(const CMeasurement& pending, int64_t id)
{
    return id > 0 && pending.measurementId == id && !IsBlankLike(pending.protocolCode);
}

// The pointer refers into pendingList itself, so use it before anything is erased from that list.
CMeasurement* PendingCopy(EngineState& state, int64_t id)
{
    for (CMeasurement& pending : state.pendingList)
        if (InPending(pending, id))
            return &pending;
    return nullptr;
}

void RemoveFromPending(EngineState& state, int64_t id)
{
    std::erase_if(state.pendingList, [id](const CMeasurement& m) { return InPending(m, id); });
}

void RemoveStored(CCorvaneDoc& doc, EngineState& state, int64_t id)
{
    // The report is marked modified only when RemoveRecord returns 0, but the pending copy is
    // dropped in both cases.
    if (doc.store.RemoveRecord(id) == 0)
        doc.SetModified(true);
    // A stale copy left in the cycle would later be written over a new record that reuses
    // the id.
    RemoveFromPending(state, id);
}

// Takes a record out of its group in the store and in the cycle's copy.
void LeaveGroup(CCorvaneDoc& doc, EngineState& state, int64_t id)
{
    CMeasurement record;
    if (doc.store.Lookup(id, record)) {
        // -1 means "in no group"; RebuildGroups skips such records. The name keeps its star and
        // number.
        record.repeatOf = -1;
        doc.store.UpdateRecord(record, id);
        doc.SetModified(true);
    }
    if (CMeasurement* pending = PendingCopy(state, id))
        pending->repeatOf = -1;
}

void MergeGroup(CCorvaneDoc& doc, EngineState& state, int64_t key, const std::vector<int64_t>& members)
{
    std::vector<int64_t> stored;
    CGreat sum(0);
    for (const int64_t id : members) {
        // Only members still stored are summed and counted, so the divisor fits the sum: with raw
        // values 10 and 14 left of three members, the mean is 24 / 2 = 12.
        if (const CMeasurement* record = doc.store.Lookup(id)) {
            sum = sum.Add(record->rawValue);
            stored.push_back(id);
        }
    }
    if (stored.empty())
        return;
    // The mean goes to the group's first record; when that one was deleted, to the first
    // member still stored, so that merging never loses the whole group.
    const int64_t keeper =
        std::find(stored.begin(), stored.end(), key) != stored.end() ? key : stored.front();
    CMeasurement first;
    doc.store.Lookup(keeper, first);
    const CGreat mean = sum.Divide(static_cast<int64_t>(stored.size()));
    first.SetRawValue(mean, first.quantity, first.unit, first.entryState);
    // A corrected record keeps its correction: value = (raw + offset) x factor.
    first.RecomputeValue();
    // Without this, RebuildGroups would put the merged record back into a group.
    first.repeatOf = -1;
    doc.store.UpdateRecord(first, keeper);
    doc.SetModified(true);
    // The cycle's copy takes the mean too: the corrections write that copy back at the end of
    // the cycle, which would otherwise restore the first reading over the merge.
    if (CMeasurement* pending = PendingCopy(state, keeper))
        *pending = first;
    // The other readings go last, when their values are already in the stored mean.
    for (const int64_t id : stored)
        if (id != keeper)
            RemoveStored(doc, state, id);
}

void RemoveExtreme(CCorvaneDoc& doc, EngineState& state, int which, const std::vector<int64_t>& members)
{
    int64_t chosen = -1;
    CGreat chosenRaw;
    int64_t storedMembers = 0;
    for (const int64_t id : members) {
        const CMeasurement* record = doc.store.Lookup(id);
        if (!record)
            continue;
        // Counts records found in the store, not ids in the list, so a list of three ids with one
        // record left is not touched.
        ++storedMembers;
        const bool better =
            which == kRemoveLargest ? record->rawValue.Greater(chosenRaw) : record->rawValue.Less(chosenRaw);
        // The first stored member is taken whatever the comparison says, because chosenRaw holds
        // no reading yet. For 5, 9, 7 and kRemoveLargest, the choice moves from 5 to 9 and stays
        // there.
        if (chosen == -1 || better) {
            chosen = id;
            chosenRaw = record->rawValue;
        }
    }
    // The only reading of a group is not an extreme of anything.
    if (storedMembers < 2)
        return;
    // Any other value of `which` took the "smallest" comparison above, so it has to be stopped
    // here before something is removed.
    if (chosen != -1 && (which == kRemoveLargest || which == kRemoveSmallest))
        RemoveStored(doc, state, chosen);
}

} // namespace

void RebuildGroups(const CCorvaneDoc& doc, EngineState& state)
{
    state.repeatGroups.clear();
    for (const int64_t id : doc.store.Ids()) {
        const CMeasurement* record = doc.store.Lookup(id);
        // A group rebuilt here may have a single member; GroupOf, CountSelectedGroups and the
        // merge of all groups pass over those.
        if (record && record->repeatOf != -1)
            state.repeatGroups[record->repeatOf].push_back(id);
    }
}

void StartGroup(CCorvaneDoc& doc, EngineState& state)
{
    CMeasurement& last = state.lastRecord;
    const int64_t id = last.measurementId;
    // The naming mode is tested as a bit and must already be set when this is called. Blanks and
    // records without a positive id cannot start a group, as there is no stored record to serve as
    // key.
    if (!(state.namingMode & kNamingRepeatFirst) || IsBlankLike(last.protocolCode) || id <= 0)
        return;
    // The stored record is the truth: its name may be final already (its cycle was corrected)
    // or edited by the user. A record deleted meanwhile starts no group.
    CMeasurement stored;
    if (!doc.store.Lookup(id, stored))
        return;
    // The index operator creates the group if the key is new. The id is appended before the name
    // is made, so the size is the member number: 1 gives "Core*01".
    std::vector<int64_t>& group = state.repeatGroups[id];
    group.push_back(id);
    stored.repeatOf = id;
    if (stored.sampleId.find(u'*') == std::u16string::npos)
        stored.sampleId = MemberName(stored.sampleId, group.size());
    doc.store.UpdateRecord(stored, id);
    doc.SetModified(true);
    last.repeatOf = id;
    last.sampleId = stored.sampleId;
    // The pending copy needs the key as well, since the corrections write it back at the end of
    // the cycle. Its name is left as it is.
    if (CMeasurement* pending = PendingCopy(state, id))
        pending->repeatOf = id;
}

void JoinGroup(CCorvaneDoc& doc, EngineState& state, CMeasurement& record)
{
    // The key must already be in the record; without a positive key and id nothing is changed. The
    // caller's record itself receives the new name, for example "Core*02" when the list grows to
    // two.
    const int64_t key = record.repeatOf;
    if (key <= 0 || record.measurementId <= 0)
        return;
    std::vector<int64_t>& group = state.repeatGroups[key];
    group.push_back(record.measurementId);
    if (record.sampleId.find(u'*') == std::u16string::npos)
        record.sampleId = MemberName(record.sampleId, group.size());
    doc.store.ReplaceRecord(1, record, record.measurementId);
    doc.SetModified(true);
}

bool GroupsHaveMembers(const EngineState& state)
{
    // One member is enough here, whereas GroupOf requires two.
    return std::any_of(state.repeatGroups.begin(), state.repeatGroups.end(),
                       [](const auto& group) { return !group.second.empty(); });
}

int64_t GroupOf(const EngineState& state, int64_t id)
{
    for (const auto& [key, members] : state.repeatGroups)
        if (members.size() >= 2 && std::find(members.begin(), members.end(), id) != members.end())
            return key;
    return -1;
}

int64_t CountSelectedGroups(const CCorvaneDoc& doc, const EngineState& state)
{
    int64_t count = 0;
    for (const auto& [key, members] : state.repeatGroups) {
        if (members.size() < 2)
            continue;
        // Members the store no longer finds count as not selected.
        const bool anySelected = std::any_of(members.begin(), members.end(), [&](int64_t id) {
            const CMeasurement* record = doc.store.Lookup(id);
            return record && record->selected;
        });
        if (anySelected)
            ++count;
    }
    return count;
}

void ResolveRepeatsDialog(CCorvaneDoc& doc, Dialogs& dialogs, bool endOfProgram)
{
    ResolveRepeatsRequest request;
    request.message = kResolveRepeatsMessage;
    request.laterEnabled = !endOfProgram;
    dialogs.ResolveRepeats(request);
    // The answer is overwritten each time the dialog is shown, so an earlier "later" does not
    // carry over.
    doc.resolveRepeatsLater = request.laterChecked ? 1 : 0;
}

void MergeGroups(CCorvaneDoc& doc, EngineState& state, int64_t pointedId)
{
    // Keys are collected first because the loop below erases groups, which must not happen while
    // the map is being walked. If the pointed record is in no group of two or more, nothing is
    // merged.
    std::vector<int64_t> keys;
    if (pointedId != -1) {
        const int64_t key = GroupOf(state, pointedId);
        if (key != -1)
            keys.push_back(key);
    } else {
        // Every group of two or more, also one whose first record was deleted meanwhile.
        for (const auto& [key, members] : state.repeatGroups)
            if (members.size() >= 2)
                keys.push_back(key);
    }
    for (const int64_t key : keys) {
        const std::vector<int64_t> members = state.repeatGroups[key];
        MergeGroup(doc, state, key, members);
        state.repeatGroups.erase(key);
    }
    // A merge may have removed or changed the record that lastRecord or lastSample copies.
    RefreshLastRecords(doc, state);
}

void ShowResumeNotice(const EngineState& state, Dialogs& dialogs)
{
    // The button pressed is ignored; the box only informs.
    if (state.sequencer.cyclesLeft > 0)
        dialogs.MessageBox(u"To resume with the program of measurements, click 'Start Measurement'.",
                           u"RESUME MEASUREMENT", MB_ICONNONE, MB_OKCANCEL);
}

void RemoveExtremes(CCorvaneDoc& doc, EngineState& state, int which, int64_t pointedId)
{
    if (pointedId != -1) {
        const int64_t key = GroupOf(state, pointedId);
        if (key == -1)
            return;
        RemoveExtreme(doc, state, which, state.repeatGroups[key]);
    } else {
        // Removal touches the store and the pending list but not the map, so walking the map here
        // stays valid. The ids left behind are dropped by CleanGroups below.
        for (const auto& [key, members] : state.repeatGroups)
            RemoveExtreme(doc, state, which, members);
    }
    CleanGroups(doc, state);
    RefreshLastRecords(doc, state);
}

void CleanGroups(CCorvaneDoc& doc, EngineState& state)
{
    // Ids without a record go first, so that the sizes tested in the second loop count stored
    // records only.
    for (auto& [key, members] : state.repeatGroups)
        std::erase_if(members, [&](int64_t id) { return doc.store.Lookup(id) == nullptr; });
    for (auto it = state.repeatGroups.begin(); it != state.repeatGroups.end();) {
        if (it->second.size() >= 2) {
            ++it;
            continue;
        }
        // A lone survivor must also lose its repeatOf, or RebuildGroups would bring the group
        // back. After one of two readings is removed, the other becomes an ordinary record.
        if (it->second.size() == 1)
            LeaveGroup(doc, state, it->second.front());
        // erase returns the next position, which is why the loop header does not advance.
        it = state.repeatGroups.erase(it);
    }
}

void RefreshLastRecords(const CCorvaneDoc& doc, EngineState& state)
{
    for (CMeasurement* last : {&state.lastRecord, &state.lastSample}) {
        // A blank is never stored; it stays the last record as it was.
        if (IsBlankLike(last->protocolCode))
            continue;
        if (doc.store.Lookup(last->measurementId, *last))
            continue;
        // If the record is gone, the one whose id equals the record count takes its place; if that
        // is not found either, the copy becomes an empty record.
        if (!doc.store.Lookup(doc.store.Count(), *last))
            *last = EmptyRecord();
    }
}
