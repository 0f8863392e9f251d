// A seeded random walk over a report's table and its commands, without widgets: clicks, header
// clicks, keys, the deletes through their gate with OK or Cancel, readings that arrive, edits
// and runs that start and end. After every step: the record shown pointed is the one the next
// delete or More Info acts on, a delete removes exactly what the user pointed at or selected,
// a closed gate leaves the report alone, and the display list lists every stored record once.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "../../acquisition/FakeSwitchboard.h"
#include "WalkRunner.h"
#include "acquisition/ViewCommands.h"
#include "core/TableColumn.h"
#include "view/model/CommandState.h"
#include "view/model/TableState.h"

namespace
{

// The order has to match kKindNames, which is indexed by these values. kKinds stays last, as it is
// the number of kinds handed to the walk.
enum Kind {
    kClick,
    kCtrlClick,
    kShiftClick,
    kHeader,
    kKey,
    kDeleteKey,
    kDeleteSelected,
    kDeleteAll,
    kCut,
    kReading,
    kEditCell,
    kRun,
    kKinds
};

const char* const kKindNames[] = {"click", "ctrl-click", "shift-click",     "header",
                                  "key",   "Delete key", "Delete Selected", "Delete All",
                                  "Cut",   "reading",    "edit cell",       "run on/off"};
const int64_t kColumns[] = {ColSampleId, ColDepth, ColMeas, ColComment};
const TableKey kKeys[] = {TableKey::Enter, TableKey::Escape, TableKey::PageUp, TableKey::PageDown,
                          TableKey::Home,  TableKey::End,    TableKey::Up,     TableKey::Down};

std::string Name(const walk::Step& s)
{
    std::string text = kKindNames[s.kind];
    text += " a=" + std::to_string(s.a) + " b=" + std::to_string(s.b);
    return text;
}

// Runs steps on a real document, table and command object and keeps its own idea of the pointed
// record in expected. Do applies one step and moves expected as the user would see it. Check then
// compares the table with it, so a wrong record shows up at the step that caused it.
class World : public EngineFixtureBase
{
public:
    World()
    {
        Prepare({ProtocolStep(100)});
        // The factor spreads the seeds: reading 1 has seed 7919, which gives raw value 1 + 62 =
        // 63, name RP and depth 0.5 * 2 = 1.0. Depth order therefore differs from the order of
        // arrival.
        for (int i = 0; i < 12; ++i)
            AddReading(static_cast<uint32_t>(i * 7919));
        table.Refresh(doc.store);
    }

    std::optional<walk::Failure> Do(const walk::Step& s)
    {
        const int64_t rows = table.RowCount();
        // The drawn number is folded into the present rows: 17 with 12 rows gives row 5. An empty
        // table gives -1, which the cases that need a row skip.
        const int64_t row = rows > 0 ? static_cast<int64_t>(s.a % static_cast<uint64_t>(rows)) : -1;
        // Every other question is answered Cancel.
        dialogs.SetDefaultAnswer(s.b % 2 ? IDOK : IDCANCEL);
        switch (s.kind) {
        case kClick:
        case kCtrlClick:
        case kShiftClick:
            if (row < 0)
                break;
            // The id is read before the click, so the expectation comes from what was on screen
            // and not from what the click did.
            expected = table.IdAt(row); // the user points what the table shows
            table.Click(doc, row, s.kind == kShiftClick, s.kind == kCtrlClick);
            break;
        case kHeader:
            // expected is left alone: sorting moves rows, but the pointed record must stay the
            // same one.
            table.HeaderClick(doc.store, kColumns[s.a % std::size(kColumns)]);
            break;
        case kKey:
            return Key(kKeys[s.a % std::size(kKeys)]);
        case kDeleteKey:
        case kDeleteSelected:
        case kDeleteAll:
        case kCut:
            return Delete(s.kind);
        case kReading:
            AddReading(s.a);
            // The table does not see the new record until it is refreshed; without this, Check
            // would find an id in the store that is not listed.
            table.Refresh(doc.store);
            break;
        case kEditCell:
            if (row >= 0 && table.BeginEdit(row, s.b % 2 ? ColSampleId : ColComment))
                table.CommitEdit(doc, u"e" + std::u16string(1, static_cast<char16_t>(u'a' + s.a % 26)));
            break;
        case kRun:
            // Only the flag in the engine state changes. Delete reads it through CommandStateOf,
            // so the gate follows from the next step on.
            engine.State().runActive = engine.State().runActive ? 0 : 1;
            break;
        }
        return std::nullopt;
    }

    std::optional<walk::Failure> Check() const
    {
        // The display list lists every stored record once.
        std::vector<int64_t> listed = table.cursor.displayList;
        std::vector<int64_t> stored = doc.store.Ids();
        // Both lists are sorted because the display follows the chosen column. Comparing vectors
        // and not sets also catches a record listed twice: 1, 1, 2 is not 1, 2.
        std::sort(listed.begin(), listed.end());
        std::sort(stored.begin(), stored.end());
        if (listed != stored)
            return walk::Failure{0, "the display list does not list the store"};
        // One truth: the record flagged pointed, the pointed row and the pointed id agree, and
        // are the record the user pointed at last (when it is still there).
        int64_t flagged = -1;
        for (int64_t id : table.cursor.displayList)
            if (doc.store.Lookup(id)->pointed) {
                if (flagged >= 0)
                    return walk::Failure{0, "two records flagged pointed"};
                flagged = id;
            }
        // With nothing pointed, all three values have to be -1, so the check also needs IdAt to
        // return -1 for row -1.
        const int64_t atRow = table.IdAt(table.cursor.pointedRow);
        if (atRow != table.PointedId() || flagged != atRow)
            return walk::Failure{0, "pointed row shows record " + std::to_string(atRow) +
                                        ", the table flags " + std::to_string(flagged) + ", the id held is " +
                                        std::to_string(table.PointedId())};
        // Agreement inside the table is not enough, since all three could have moved to the same
        // wrong record. expected is kept apart from the table's own pointer to catch that.
        if (table.PointedId() != expected)
            return walk::Failure{0, "the user pointed at record " + std::to_string(expected) +
                                        ", the table holds " + std::to_string(table.PointedId())};
        return std::nullopt;
    }

private:
    void AddReading(uint32_t seed)
    {
        CMeasurement m;
        m.SetRawValue(CGreat(1.0 + seed % 97), 1, 0, 0);
        m.protocolCode = 1;
        m.sampleId = u"R" + std::u16string(1, static_cast<char16_t>(u'A' + seed % 26));
        m.SetDepth(CGreat(0.5 * (seed % 13)));
        m.timestamp.year = 2026;
        // The remainder keeps the second valid when the store grows past 59 records; times then
        // repeat, so the order may not rest on the time alone.
        m.timestamp.second = static_cast<uint16_t>(doc.store.Count() % 60);
        doc.store.AddRecord(m);
    }

    std::optional<walk::Failure> Key(TableKey key)
    {
        // Row and count are read before the key runs, since the new pointed record is worked out
        // from the old position.
        const int64_t shownRow = table.RowOf(expected);
        const int64_t count = table.RowCount();
        std::set<int64_t> selectedBefore = Selected();
        table.Key(doc, key, 5);
        // Up on the first row and Down on the last change nothing. PageUp and PageDown go to the
        // ends of the list whatever the page size. The remaining keys have no branch, so they must
        // keep the pointed record.
        if (key == TableKey::Up && shownRow > 0)
            expected = table.IdAt(shownRow - 1);
        else if (key == TableKey::Down && shownRow >= 0 && shownRow + 1 < count)
            expected = table.IdAt(shownRow + 1);
        else if (key == TableKey::PageUp && expected >= 0)
            expected = table.IdAt(0);
        else if (key == TableKey::PageDown && expected >= 0)
            expected = table.IdAt(count - 1);
        if (key == TableKey::Enter && expected >= 0) {
            // Enter toggles the record shown pointed, and only that one.
            if (selectedBefore.count(expected))
                selectedBefore.erase(expected);
            else
                selectedBefore.insert(expected);
            if (Selected() != selectedBefore)
                return walk::Failure{0, "Enter toggled another record than the pointed " +
                                            std::to_string(expected)};
        }
        return std::nullopt;
    }

    std::optional<walk::Failure> Delete(int kind)
    {
        const int id = kind == kDeleteKey        ? cmd::kDeleteKey
                       : kind == kDeleteSelected ? cmd::kDeleteSelected
                       : kind == kDeleteAll      ? cmd::kDeleteAll
                                                 : cmd::kCutSelected;
        const TableCommandInput in = CommandStateOf(doc, table, engine.State(), engine.Buttons(), false);
        if (!GateOf(id, in).enabled)
            return std::nullopt; // the door does not run a closed command (the widget walk checks it)
        // Ids and selection are copied before the command runs, because both may be gone
        // afterwards.
        const std::vector<int64_t> idsBefore = doc.store.Ids();
        const std::set<int64_t> before(idsBefore.begin(), idsBefore.end());
        const std::set<int64_t> selected = Selected();
        const size_t asked = dialogs.Count();
        bool done = false;
        switch (kind) {
        case kDeleteKey:
            done = commands.DeleteKey(table.cursor);
            break;
        case kDeleteSelected:
            done = commands.DeleteSelected(table.cursor);
            break;
        case kDeleteAll:
            done = commands.DeleteAll(table.cursor);
            break;
        default:
            done = commands.CutSelected(table.cursor, {});
            break;
        }
        // The question must come exactly once whether the answer is OK or Cancel, so this is
        // checked before looking at what was removed.
        if (dialogs.Count() != asked + 1)
            return walk::Failure{0, std::string(kKindNames[kind]) + ": an open gate must ask once"};
        // The command works on the cursor alone, so the table is told afterwards. A cancelled
        // command returns false and leaves nothing to follow up.
        if (done)
            table.AfterCursorCommand(doc);
        const std::vector<int64_t> ids = doc.store.Ids();
        const std::set<int64_t> after(ids.begin(), ids.end());
        std::set<int64_t> removed;
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                            std::inserter(removed, removed.end()));
        std::set<int64_t> wanted;
        // After Cancel, wanted stays empty and any removed record is a failure. The Delete key
        // takes the pointed record while at most one is selected: with record 4 pointed and only
        // record 7 selected, 4 goes. From two selected records on, it takes the selection.
        if (done) {
            if (kind == kDeleteAll)
                wanted = before;
            else if (kind == kDeleteKey && selected.size() <= 1)
                wanted = {expected}; // the record shown pointed
            else
                wanted = selected;
        }
        if (removed != wanted)
            return walk::Failure{
                0, std::string(kKindNames[kind]) + " removed " + std::to_string(removed.size()) +
                       " records, not the " + std::to_string(wanted.size()) + " the user meant" +
                       (kind == kDeleteKey ? " (pointed " + std::to_string(expected) + ")" : "")};
        // A record that is gone cannot stay expected. An expected value of -1 is never among the
        // ids and so stays -1.
        if (removed.count(expected) || !after.count(expected))
            expected = -1;
        else if (table.PointedId() == -1)
            expected = -1; // a delete may clear the pointed row with the selection's end
        return std::nullopt;
    }

    std::set<int64_t> Selected() const
    {
        std::set<int64_t> ids;
        for (int64_t id : doc.store.Ids())
            if (doc.store.Lookup(id)->selected)
                ids.insert(id);
        return ids;
    }

    // Built from engine, which the base class constructs first. It lives as long as the World, so
    // every step uses the same command object.
    ViewCommands commands{engine};
    TableState table;
    // The id of the record the user pointed at last, or -1 for none. It is an id and not a row, so
    // sorting and new readings do not disturb it.
    int64_t expected = -1;
};

// Each call starts with a fresh World, so the same steps give the same result. Shrinking depends
// on this, as it runs shortened lists again from the start.
std::optional<walk::Failure> Walk(const std::vector<walk::Step>& steps)
{
    World world;
    for (size_t i = 0; i < steps.size(); ++i) {
        auto failure = world.Do(steps[i]);
        if (!failure)
            failure = world.Check();
        if (failure) {
            // Do and Check do not know their place in the walk and report step 0; the real index
            // is filled in here.
            failure->step = i;
            return failure;
        }
    }
    return std::nullopt;
}

TEST(TableWalk, RandomWalksKeepThePointedRecordAndTheGate)
{
    walk::Run({1, 2, 3, 20261218}, 1500, kKinds, Walk, Name);
}

TEST(TableWalk, ShrinkingFindsTheShortestFailingSteps)
{
    // A walk that fails once a Delete All and then a header click have happened, in that order.
    const walk::Runner run = [](const std::vector<walk::Step>& steps) -> std::optional<walk::Failure> {
        // Local to the call, so no run is affected by the one before it.
        bool deleted = false;
        for (size_t i = 0; i < steps.size(); ++i) {
            deleted = deleted || steps[i].kind == kDeleteAll;
            if (deleted && steps[i].kind == kHeader)
                return walk::Failure{i, "header after delete all"};
        }
        return std::nullopt;
    };
    const std::vector<walk::Step> drawn = walk::Draw(7, 400, kKinds);
    // The drawn steps have to fail to begin with, otherwise there is nothing to shrink.
    ASSERT_TRUE(run(drawn));
    const std::vector<walk::Step> shortest = walk::Shrink(drawn, run);
    // Two is the least possible, since one step has one kind and the failure needs both, with the
    // delete first.
    ASSERT_EQ(shortest.size(), 2u);
    EXPECT_EQ(shortest[0].kind, kDeleteAll);
    EXPECT_EQ(shortest[1].kind, kHeader);
}

} // namespace
