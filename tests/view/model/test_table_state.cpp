// Table state: the header's three-click cycle, selection by mouse and keyboard, scrolling,
// in-place edits, the visible rows' texts, and which commands are on.
#include <gtest/gtest.h>

#include "FixedMetrics.h"
#include "core/NumberFormat.h"
#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "report/TableFormat.h"
#include "view/model/CommandEnabling.h"
#include "view/model/PageRows.h"
#include "view/model/TableState.h"

namespace
{

using Ids = std::vector<int64_t>;

// Records 1..n with depths n..1 (so depth order reverses acquisition order).
void Fill(CCorvaneDoc& doc, int n)
{
    // Records are added in counting order and the tests rely on record i getting id i. The sample
    // name keeps only the last digit, so record 10 is S0.
    for (int i = 1; i <= n; ++i) {
        CMeasurement m;
        m.sampleId = u"S" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        m.rawValue = CGreat(1.0 * i);
        m.value = CGreat(1.0 * i);
        m.timestamp.year = 2026;
        m.timestamp.month = 1;
        m.timestamp.day = 2;
        // The second is the only part of the timestamp that differs between records, so n has to
        // stay below 60 for valid times.
        m.timestamp.second = static_cast<uint16_t>(i);
        // With n = 4, record 1 gets 0.5 * 4 = 2.0 and record 4 gets 0.5, so an ascending depth
        // sort shows 4, 3, 2, 1.
        m.SetDepth(CGreat(0.5 * (n + 1 - i)));
        doc.store.AddRecord(m);
    }
}

// The flags come in display order, so index i is table row i and not record id i. The Lookup
// result is dereferenced unchecked: each listed id must still be in the store.
std::vector<bool> Selected(const CCorvaneDoc& doc, const TableState& t)
{
    std::vector<bool> flags;
    for (int64_t id : t.cursor.displayList)
        flags.push_back(doc.store.Lookup(id)->selected);
    return flags;
}

TEST(TableState, HeaderClicksCycleAscendingDescendingDefault)
{
    CCorvaneDoc doc;
    Fill(doc, 4);
    TableState t;
    t.Refresh(doc.store);
    EXPECT_EQ(t.cursor.displayList, (Ids{1, 2, 3, 4}));

    struct Step {
        int64_t click;
        int64_t sortColumn;
        bool descending;
        Ids rows;
    };
    // The steps build on one another, because the same table takes all the clicks. The third click
    // on a column brings sortColumn back to 0, which stands for the default order.
    const Step steps[] = {
        {ColDepth, ColDepth, false, {4, 3, 2, 1}},
        {ColDepth, ColDepth, true, {1, 2, 3, 4}},
        {ColDepth, 0, false, {1, 2, 3, 4}},
        {ColDepth, ColDepth, false, {4, 3, 2, 1}},       // the cycle starts again
        {ColSampleId, ColSampleId, false, {1, 2, 3, 4}}, // another column resets the count
        {ColDepth, ColDepth, false, {4, 3, 2, 1}},
    };
    for (const Step& s : steps) {
        t.HeaderClick(doc.store, s.click);
        EXPECT_EQ(t.sortColumn, s.sortColumn);
        EXPECT_EQ(t.Descending(doc.store), s.descending);
        EXPECT_EQ(t.cursor.displayList, s.rows);
    }
}

TEST(TableState, EmptyReportResetsTheOrder)
{
    CCorvaneDoc doc;
    TableState t;
    // Without records the click must not leave ColDepth behind as the sort column, so the count of
    // clicks does not start here.
    t.HeaderClick(doc.store, ColDepth);
    EXPECT_TRUE(t.cursor.displayList.empty());
    EXPECT_EQ(t.sortColumn, 0);
}

TEST(TableState, ClickShiftAndCtrlSelection)
{
    CCorvaneDoc doc;
    Fill(doc, 6);
    TableState t;
    t.Refresh(doc.store);

    // Rows count from 0 and ids from 1, so row 1 holds record 2. A plain click points at the
    // record and sets the anchor but selects nothing.
    t.Click(doc, 1, false, false); // anchor
    EXPECT_EQ(t.cursor.pointedRow, 1);
    EXPECT_EQ(t.cursor.selectionAnchor, 1);
    EXPECT_EQ(doc.pointedIndex, 2);
    EXPECT_TRUE(doc.store.Lookup(2)->pointed);
    EXPECT_EQ(Selected(doc, t), (std::vector<bool>{0, 0, 0, 0, 0, 0}));

    t.Click(doc, 3, true, false); // range 1..3
    EXPECT_EQ(Selected(doc, t), (std::vector<bool>{0, 1, 1, 1, 0, 0}));
    EXPECT_FALSE(doc.store.Lookup(2)->pointed);
    EXPECT_EQ(t.cursor.selectionEnd, 3);

    t.Click(doc, 5, false, true); // ctrl toggles on, anchor stays
    EXPECT_EQ(Selected(doc, t), (std::vector<bool>{0, 1, 1, 1, 0, 1}));
    EXPECT_EQ(t.lastCtrlSelectedRow, 5);
    EXPECT_EQ(t.cursor.selectionAnchor, 1);

    // Row 2 is switched off inside the earlier range, which leaves a gap that the later shift
    // click has to fill.
    t.Click(doc, 2, false, true); // ctrl toggles off; the last ctrl-selected row is kept
    EXPECT_EQ(Selected(doc, t), (std::vector<bool>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(t.lastCtrlSelectedRow, 5);

    t.Click(doc, 0, true, true); // ctrl+shift changes no selection
    EXPECT_EQ(Selected(doc, t), (std::vector<bool>{0, 1, 0, 1, 0, 1}));

    // The range 1..4 is switched on as a whole, so row 2 comes back, while row 5 keeps its
    // selection from the ctrl click although it lies outside.
    t.Click(doc, 4, true, false); // shift from the anchor (1) leaves other rows as they are
    EXPECT_EQ(Selected(doc, t), (std::vector<bool>{0, 1, 1, 1, 1, 1}));

    t.ClearPointed(doc);
    // No pointed record is 0xFFFF in the document but -1 as a row in the table, and ClearPointed
    // has to reset both.
    EXPECT_EQ(doc.pointedIndex, 0xFFFF);
    EXPECT_EQ(t.cursor.pointedRow, -1);
}

TEST(TableState, KeyboardTable)
{
    CCorvaneDoc doc;
    Fill(doc, 30);
    TableState t;
    t.Refresh(doc.store);
    // With 30 records and 10 visible rows, the first visible row can be at most 30 - 10 = 20.
    const int64_t page = 10;

    struct Step {
        TableKey key;
        int64_t pointed;
        int64_t first;
        int64_t selected;
    };
    t.Click(doc, 0, false, false);
    // Each row gives the state after its key, starting from the previous row. PageDown and PageUp
    // go to the last and first record, not one page on. Home selects all 30 records and End clears
    // them, and neither moves the pointed row. Escape clears the selection and also leaves the
    // pointed row at 0.
    const Step steps[] = {
        {TableKey::Down, 1, 0, 0},       {TableKey::Enter, 1, 0, 1},  {TableKey::Enter, 1, 0, 0},
        {TableKey::PageDown, 29, 20, 0}, {TableKey::Down, 29, 20, 0}, {TableKey::Home, 29, 20, 30},
        {TableKey::End, 29, 20, 0},      {TableKey::PageUp, 0, 0, 0}, {TableKey::Up, 0, 0, 0},
        {TableKey::Home, 0, 0, 30},      {TableKey::Escape, 0, 0, 0},
    };
    for (const Step& s : steps) {
        // Key returns true for a key it handles, even when nothing moves, as for Down on the last
        // row.
        EXPECT_TRUE(t.Key(doc, s.key, page));
        EXPECT_EQ(t.cursor.pointedRow, s.pointed) << static_cast<int>(s.key);
        EXPECT_EQ(t.cursor.firstVisibleRow, s.first) << static_cast<int>(s.key);
        EXPECT_EQ(doc.store.CountSelected(), s.selected) << static_cast<int>(s.key);
    }
    EXPECT_FALSE(t.Key(doc, TableKey::Delete, page)); // the view runs the delete command

    // Down past the visible rows scrolls by one.
    for (int i = 0; i < 10; ++i)
        t.Key(doc, TableKey::Down, page);
    // The walk above ended at row 0 with rows 0 to 9 visible. Ten steps reach row 10, so the first
    // visible row has to become 1.
    EXPECT_EQ(t.cursor.pointedRow, 10);
    EXPECT_EQ(t.cursor.firstVisibleRow, 1);
}

TEST(TableState, FirstVisibleRowStaysInsideTheList)
{
    CCorvaneDoc doc;
    Fill(doc, 30);
    TableState t;
    t.Refresh(doc.store);
    t.SetFirstVisibleRow(25, 10);
    EXPECT_EQ(t.cursor.firstVisibleRow, 20);
    // The offset counts from the clamped position: 20 - 3 = 17, not 25 - 3 = 22.
    t.ScrollRows(-3, 10);
    EXPECT_EQ(t.cursor.firstVisibleRow, 17);
    t.ScrollRows(-100, 10);
    EXPECT_EQ(t.cursor.firstVisibleRow, 0);
    t.SetFirstVisibleRow(5, 30); // exactly as many rows as fit
    EXPECT_EQ(t.cursor.firstVisibleRow, 0);
    t.SetFirstVisibleRow(20, 10);
    // Shrinking the list directly leaves the first visible row at 20. Clamping then gives 12 - 10
    // = 2.
    t.cursor.displayList.resize(12); // the list shrank below the first row
    t.ClampFirstVisibleRow(10);
    EXPECT_EQ(t.cursor.firstVisibleRow, 2);
}

TEST(TableState, InPlaceEditFollowsItsRecordAndWritesThroughTheStore)
{
    CCorvaneDoc doc;
    Fill(doc, 3);
    TableState t;
    t.Refresh(doc.store);
    EXPECT_FALSE(t.BeginEdit(0, ColDepth)); // only identifier and comment cells
    ASSERT_TRUE(t.BeginEdit(2, ColComment));
    EXPECT_EQ(t.edit.recordId, 3);
    t.HeaderClick(doc.store, ColDepth); // rows move while the editor is open
    // The edit holds the record id, not the row. Record 3 has the smallest depth, 0.5, so sorting
    // moves it from row 2 to row 0, and the text must still reach record 3.
    EXPECT_EQ(t.RowOf(t.edit.recordId), 0);
    EXPECT_TRUE(t.CommitEdit(doc, u"dark clay"));
    EXPECT_EQ(doc.store.Lookup(3)->comment, u"dark clay");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(t.Editing());

    // The flag is cleared first so that the check below can show that a cancelled edit leaves the
    // document unmodified. After CancelEdit there is no open edit, so CommitEdit returns false.
    doc.SetModified(false);
    ASSERT_TRUE(t.BeginEdit(0, ColSampleId));
    t.CancelEdit();
    EXPECT_FALSE(t.CommitEdit(doc, u"ignored"));
    EXPECT_FALSE(doc.IsModified());

    // The note belongs to the document and not to a row, yet it is written through the same
    // CommitEdit.
    t.BeginEditNote();
    EXPECT_TRUE(t.CommitEdit(doc, u"new note"));
    EXPECT_EQ(doc.note, u"new note");
    EXPECT_TRUE(doc.IsModified());
}

TEST(TableState, VisibleRowsCutCommentsAndIdentifiers)
{
    CCorvaneDoc doc;
    // The columns are bits combined into one mask. These three appear as cells 0, 1 and 2 in the
    // rows checked below.
    doc.tableColumns = ColSampleId | ColDepth | ColComment;
    Fill(doc, 3);
    CMeasurement m;
    // This form of Lookup fills the local m, so changes reach the store only through UpdateRecord.
    // The second Lookup overwrites the long texts meant for record 1.
    doc.store.Lookup(1, m);
    m.comment = std::u16string(30, u'c');
    m.sampleId = std::u16string(80, u'i');
    doc.store.UpdateRecord(m, 1);
    doc.store.Lookup(2, m);
    // One character over the limit: 30 are shown whole above, while 31 become 30 and the dots.
    m.comment = std::u16string(31, u'c');
    doc.store.UpdateRecord(m, 2);
    doc.SetSelected(2, true);

    TableState t;
    t.Refresh(doc.store);
    FixedMetrics metrics;
    const TableFormat format = TableFormatOf(doc, -1);
    LayoutInput in;
    in.pageWidth = 1200;
    in.pageHeight = 900;
    in.clientWidth = 1200;
    in.columns = ReportColumns(doc, format);
    in.recordCount = 3;
    const PageLayout layout = LayoutPage(in, metrics);
    const std::vector<VisibleRow> rows = VisibleRows(doc, t, layout, format, CNumberFormat(), metrics, false);
    ASSERT_EQ(rows.size(), 3u);
    // 80 characters (640 px) in a 165-px column: 165 x 80 / 640 - 3 = 17 characters and "...".
    EXPECT_EQ(rows[0].cells[0], std::u16string(17, u'i') + u"...");
    // Fill gives record 1 of 3 the depth 0.5 * 3 = 1.5 and record 2 the depth 1.0, which is shown
    // without decimals.
    EXPECT_EQ(rows[0].cells[1], u"1.5");
    EXPECT_EQ(rows[0].cells[2], std::u16string(30, u'c'));
    EXPECT_EQ(rows[1].cells[2], std::u16string(30, u'c') + u"...");
    EXPECT_EQ(rows[1].cells[1], u"1");
    EXPECT_TRUE(rows[1].selected);
    // Selection and repeat group each change the fill, and a row with both gets a third colour, so
    // neither simply hides the other.
    EXPECT_EQ(RowFill(rows[1].selected, rows[1].inRepeatGroup), (RowColour{200, 200, 200}));
    EXPECT_EQ(RowFill(false, true), (RowColour{198, 226, 255}));
    EXPECT_EQ(RowFill(true, true), (RowColour{159, 182, 205}));
    // On paper, identifiers keep 20 characters.
    const auto printed = VisibleRows(doc, t, layout, format, CNumberFormat(), metrics, true);
    EXPECT_EQ(printed[0].cells[0], std::u16string(20, u'i') + u"...");
}

TEST(CommandEnabling, DeleteButtonsAndPopup)
{
    struct Case {
        TableCommandInput in;
        TableCommands out;
    };
    TableCommands none;
    TableCommands all{true, true, true, true, true, true, true, true, true};
    TableCommands running = all;
    // The fourth case differs from the third only in its last input flag. That flag closes the
    // commands that remove records, manage groups or edit positions, and leaves the others on.
    running.deleteSelected = running.deleteAll = running.cutSelected = false;
    running.manageSelectedGroups = running.managePointedGroup = running.editPosition = false;
    TableCommands onlyAll = none;
    onlyAll.deleteAll = true;
    // With a record pointed but none selected, the commands for the selection stay off and those
    // for the pointed record come on, next to deleteAll.
    TableCommands pointedGroupOnly = onlyAll;
    pointedGroupOnly.managePointedGroup = pointedGroupOnly.moreInfo = pointedGroupOnly.editPosition = true;
    const Case cases[] = {
        {{0, 0, false, false, 0, 0, false}, none},
        {{5, 0, false, false, 0, 0, false}, onlyAll},
        {{5, 2, true, true, 3, 2, false}, all},
        {{5, 2, true, true, 3, 2, true}, running},
        {{5, 0, true, true, 3, 0, false}, pointedGroupOnly},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnabledTableCommands(c.in), c.out);
    // One selected group is too few for manageSelectedGroups, which was on with two in the cases
    // above. The pointed group can still be managed, until the report has no repeat groups.
    TableCommandInput oneGroup{5, 1, true, false, 3, 1, false};
    EXPECT_FALSE(EnabledTableCommands(oneGroup).manageSelectedGroups);
    EXPECT_TRUE(EnabledTableCommands(oneGroup).managePointedGroup);
    oneGroup.repeatGroupCount = 0;
    EXPECT_FALSE(EnabledTableCommands(oneGroup).managePointedGroup);
}

TEST(CommandEnabling, MainMenuRepeatCommandsNeedAGroupWithASelectedMember)
{
    TableCommandInput in{5, 1, false, false, 1, 1, false};
    EXPECT_TRUE(MenuRepeatCommandsEnabled(in)) << "one selected group is enough, unlike the popup";
    // Either count at 0 closes the menu commands, so each is cleared with the other left at 1.
    in.selectedGroups = 0;
    EXPECT_FALSE(MenuRepeatCommandsEnabled(in));
    in.selectedGroups = 1;
    in.repeatGroupCount = 0;
    EXPECT_FALSE(MenuRepeatCommandsEnabled(in));
}

} // namespace
