// The pointed record is held by its id: every rebuild of the display list (sort, delete, new
// records, edits) finds its row again, and a record that is gone leaves nothing pointed.
#include <gtest/gtest.h>

#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "view/model/TableState.h"

namespace
{

// Records 1..n with depths n..1: the depth order reverses the acquisition order.
void Fill(CCorvaneDoc& doc, int n)
{
    for (int i = 1; i <= n; ++i) {
        CMeasurement m;
        m.sampleId = u"S" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        m.rawValue = CGreat(1.0 * i);
        m.value = CGreat(1.0 * i);
        m.timestamp.year = 2026;
        m.timestamp.second = static_cast<uint16_t>(i);
        m.SetDepth(CGreat(0.5 * (n + 1 - i)));
        doc.store.AddRecord(m);
    }
}

// The record the table shows pointed (its flag) is the one at the pointed row.
void ExpectOneTruth(const CCorvaneDoc& doc, const TableState& t)
{
    const int64_t atRow = t.IdAt(t.cursor.pointedRow);
    EXPECT_EQ(atRow, t.PointedId());
    for (int64_t id : t.cursor.displayList)
        EXPECT_EQ(doc.store.Lookup(id)->pointed, id == atRow) << "record " << id;
}

TEST(PointedRecord, FollowsItsRecordThroughEveryOrder)
{
    CCorvaneDoc doc;
    Fill(doc, 5);
    TableState t;
    t.Refresh(doc.store);
    t.Click(doc, 1, false, false); // record 2
    ASSERT_EQ(t.PointedId(), 2);
    // Depth ascending (5..1), descending (1..5), acquisition order again.
    const int64_t rows[] = {3, 1, 1};
    for (int64_t row : rows) {
        t.HeaderClick(doc.store, ColDepth);
        EXPECT_EQ(t.cursor.pointedRow, row);
        ExpectOneTruth(doc, t);
    }
}

TEST(PointedRecord, KeysActOnTheRecordShownPointedAfterASort)
{
    CCorvaneDoc doc;
    Fill(doc, 5);
    TableState t;
    t.Refresh(doc.store);
    t.Click(doc, 1, false, false);      // record 2
    t.HeaderClick(doc.store, ColDepth); // ascending depth: 5 4 3 2 1, record 2 at row 3
    // Enter selects the pointed record, not the one now at its old row.
    t.Key(doc, TableKey::Enter, 10);
    EXPECT_TRUE(doc.store.Lookup(2)->selected);
    EXPECT_FALSE(doc.store.Lookup(4)->selected);
    // Up points the row above the record shown pointed: record 3.
    t.Key(doc, TableKey::Up, 10);
    EXPECT_EQ(t.PointedId(), 3);
    ExpectOneTruth(doc, t);
    t.Key(doc, TableKey::Down, 10);
    t.Key(doc, TableKey::Down, 10);
    EXPECT_EQ(t.PointedId(), 1);
    ExpectOneTruth(doc, t);
}

TEST(PointedRecord, GoneRecordLeavesNothingPointedAndOthersKeepTheirRow)
{
    CCorvaneDoc doc;
    Fill(doc, 4);
    TableState t;
    t.Refresh(doc.store);
    t.Click(doc, 2, false, false); // record 3
    // A record before it goes: it stays pointed, one row up.
    ASSERT_EQ(doc.store.RemoveRecord(1), CMeasurementStore::kOk);
    t.Refresh(doc.store);
    EXPECT_EQ(t.cursor.pointedRow, 1);
    EXPECT_EQ(t.PointedId(), 3);
    // The pointed record goes: nothing is pointed, even when its id is given out again.
    ASSERT_EQ(doc.store.RemoveRecord(3), CMeasurementStore::kOk);
    t.Refresh(doc.store);
    EXPECT_EQ(t.cursor.pointedRow, -1);
    EXPECT_EQ(t.PointedId(), -1);
    CMeasurement fresh;
    fresh.sampleId = u"new";
    doc.store.AddRecord(fresh);
    doc.store.AddRecord(fresh);
    t.Refresh(doc.store);
    EXPECT_EQ(t.cursor.pointedRow, -1);
    EXPECT_EQ(t.PointedId(), -1);
}

TEST(PointedRecord, CommandThatClearedThePointedRowClearsTheRecord)
{
    CCorvaneDoc doc;
    Fill(doc, 3);
    TableState t;
    t.Refresh(doc.store);
    t.Click(doc, 0, false, false);
    // As the deletes leave the cursor: the row cleared, the record still stored.
    t.cursor.pointedRow = -1;
    t.AfterCursorCommand(doc);
    EXPECT_EQ(t.PointedId(), -1);
    EXPECT_FALSE(doc.store.Lookup(1)->pointed);
    // A command that left a stale row: the record is found at its place in the list read again.
    t.Click(doc, 2, false, false);
    t.cursor.pointedRow = 0;
    t.AfterCursorCommand(doc);
    EXPECT_EQ(t.cursor.pointedRow, 2);
    EXPECT_EQ(t.PointedId(), 3);
}

TEST(PointedRecord, EditedCellKeepsThePointedRecord)
{
    CCorvaneDoc doc;
    Fill(doc, 3);
    TableState t;
    t.HeaderClick(doc.store, ColSampleId);
    t.Click(doc, 0, false, false); // record 1, "S1"
    ASSERT_TRUE(t.BeginEdit(0, ColSampleId));
    ASSERT_TRUE(t.CommitEdit(doc, u"Z9")); // now sorts last
    EXPECT_EQ(t.cursor.pointedRow, 2);
    ExpectOneTruth(doc, t);
}

} // namespace
