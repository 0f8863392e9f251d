// LAS 2.0 files of depth-indexed reports: sections, items, depth order, step, NULL values and
// the user's texts kept from breaking the line structure.
#include "core/Great.h"
#include "core/Measurement.h"
#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/CorvaneDocGlobals.h"
#include "report/LasExport.h"
#include "report/TableFormat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

// The raw value is twice the corrected one, so the two data columns can be told apart in the
// expected rows.
CMeasurement Reading(const char16_t* id, double depth, double value)
{
    CMeasurement m;
    m.sampleId = id;
    m.quantity = 1;
    m.unit = UnitSI;
    m.sensor = 3;
    m.entryState = 0;
    m.rawValue = CGreat(value * 2);
    m.value = CGreat(value);
    m.z = CGreat(depth);
    return m;
}

// Constructing this also sets the global physicalQuantity, so a test does not depend on what ran
// before it. Las() renders the document afresh on each call, which lets a test add records or
// change settings first.
struct CoreReport {
    CCorvaneDoc doc;
    CoreReport()
    {
        physicalQuantity = 1;
        doc.SetTitle(u"core 7.rpx");
        doc.reportFamily = ReportLinearStudy;
        doc.sensorKind = 3;
        doc.author = u"A. Field";
        // The colon here and the '~A' in the note both have a meaning in LAS, and the test of user
        // texts relies on them being present.
        doc.meterName = u"Ozzel Meter Via RS232 - COM:3";
        doc.note = u"Wet clay\r\nsecond ~A line";
        doc.notationStyle = 1;
        doc.notationDigits = 3;
        doc.tableColumns = ColSampleId | ColDepth | ColMeas;
        doc.createdTime = SystemTime{2024, 3, 2, 5, 10, 0, 0, 0};
        doc.driftCorrection = 1;
        doc.containerCorrection = 1;
        doc.containerSusceptibility = CGreat(-1.5e-6);
        doc.specificKind = SpecificDiameter;
        doc.specificReference = CGreat(36.0);
    }
    std::string Las() { return LasFileText(doc, TableFormatOf(doc, -1)); }
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The data lines after "~A", split into their fields.
std::vector<std::vector<std::string>> DataRows(const std::string& las)
{
    std::vector<std::vector<std::string>> rows;
    bool data = false;
    for (const std::string& line : Lines(las)) {
        if (data) {
            std::istringstream in(line);
            std::vector<std::string> fields;
            for (std::string f; in >> f;)
                fields.push_back(f);
            rows.push_back(fields);
        }
        // Set only after the line was looked at, so the ~A line itself is not taken as a row; once
        // set it stays on.
        data = data || line.rfind("~A", 0) == 0;
    }
    return rows;
}

// The data field of a header item (between the first blank after the mnemonic and " : ").
std::string ItemData(const std::string& las, const std::string& mnemonic)
{
    for (const std::string& line : Lines(las)) {
        // The leading blank and the dot make the match exact: SUSC does not hit the SUSCRAW line.
        // The first matching line wins.
        if (line.rfind(" " + mnemonic + ".", 0) != 0)
            continue;
        // Starts at 1 to skip the leading blank, so the blank found is the one after the mnemonic
        // and its unit.
        const size_t blank = line.find(' ', 1);
        const size_t colon = line.rfind(" : ");
        std::string data = line.substr(blank, colon - blank);
        // If the data is all blank, this erases everything. The next line then gets npos + 1,
        // which is 0, and the result is an empty string.
        data.erase(0, data.find_first_not_of(' '));
        data.erase(data.find_last_not_of(' ') + 1);
        return data;
    }
    // A missing item gives a text that no expectation equals, and the failure output names the
    // mnemonic.
    return "<missing " + mnemonic + ">";
}

TEST(LasExport, SectionsComeInTheStandardOrderWithTheDataLast)
{
    CoreReport r;
    r.doc.store.AddRecord(Reading(u"S1", 0.5, 1.25e-5));
    // The added newline lets the first section match the same newline-and-'~' pattern as the rest.
    const std::string las = "\n" + r.Las();
    size_t at = 0;
    for (const char* section : {"~Version", "~Well", "~Curve", "~Parameter", "~Other", "~A "}) {
        // The value of at is the position of the last '~' found, so the search resumes at the
        // newline before it. A section that stands earlier than its predecessor is not found,
        // which fails the test.
        const size_t found = las.find(std::string("\n") + section, at > 0 ? at - 1 : 0);
        ASSERT_NE(found, std::string::npos) << section;
        at = found + 1;
    }
    EXPECT_EQ(las.rfind('~'), at) << "a '~' after the ~A line";
    EXPECT_EQ(ItemData(las, "VERS"), "2.0");
    EXPECT_EQ(ItemData(las, "WRAP"), "NO");
    EXPECT_EQ(ItemData(las, "NULL"), "-999.25");
    EXPECT_EQ(ItemData(las, "WELL"), "core 7");
    EXPECT_EQ(ItemData(las, "DATE"), "2024-03-05");
    EXPECT_EQ(ItemData(las, "AUTH"), "A. Field");
    EXPECT_EQ(ItemData(las, "SENS"), "Ozzel-3 core logging sensor");
    EXPECT_NE(las.find(" DEPT.M "), std::string::npos);
    EXPECT_NE(las.find(" SUSC.SI "), std::string::npos);
    // The raw curve is written although the document's columns name only the corrected
    // measurement.
    EXPECT_NE(las.find(" SUSCRAW.SI "), std::string::npos);
    EXPECT_EQ(ItemData(las, "DRFT"), "ON");
    EXPECT_EQ(ItemData(las, "CONT"), "ON");
    EXPECT_EQ(ItemData(las, "CSUS"), "0.0000015"); // the container's own value, not the negated one
    EXPECT_EQ(ItemData(las, "SPEC"), "Diameter Specific");
    EXPECT_EQ(ItemData(las, "SREF"), "36.0");
    EXPECT_EQ(ItemData(las, "FDEP"), "OFF");
}

TEST(LasExport, UserTextsCannotBreakLinesSectionsOrTheDataField)
{
    CoreReport r;
    r.doc.store.AddRecord(Reading(u"S1", 0.5, 1.25e-5));
    const std::string las = r.Las();
    // A colon would end the data field for readers that take the first one.
    EXPECT_EQ(ItemData(las, "METR"), "Ozzel Meter Via RS232 - COM-3");
    // The note's second line stays a line of ~Other and its '~A' starts no data section.
    EXPECT_NE(las.find("\n- Note: Wet clay\n        second -A line\n"), std::string::npos) << las;
    size_t sections = 0;
    for (const std::string& line : Lines(las))
        sections += line.rfind('~', 0) == 0;
    // One '~' line for each of the six sections, so none came from the note.
    EXPECT_EQ(sections, 6u);
}

TEST(LasExport, RecordsGoInDepthOrderAndThoseAtOneDepthKeepTheFileOrder)
{
    CoreReport r;
    r.doc.store.AddRecord(Reading(u"deep", 2.0, 3e-5));
    r.doc.store.AddRecord(Reading(u"first at 1", 1.0, 1e-5));
    r.doc.store.AddRecord(Reading(u"top", 0.25, 5e-6));
    r.doc.store.AddRecord(Reading(u"second at 1", 1.0, 2e-5));
    const auto rows = DataRows(r.Las());
    ASSERT_EQ(rows.size(), 4u);
    // Each row holds depth, corrected value and raw value. The two records at 1.0 stay in the
    // order they were added, 1e-5 before 2e-5, which takes a stable ordering by depth.
    const std::vector<std::vector<std::string>> expected = {{"0.25", "5.000e-6", "1.000e-5"},
                                                            {"1.0", "1.000e-5", "2.000e-5"},
                                                            {"1.0", "2.000e-5", "4.000e-5"},
                                                            {"2.0", "3.000e-5", "6.000e-5"}};
    EXPECT_EQ(rows, expected);
    const std::string las = r.Las();
    // The range comes from the ordered depths: the first record added lies at 2.0, yet STRT is
    // 0.25.
    EXPECT_EQ(ItemData(las, "STRT"), "0.25");
    EXPECT_EQ(ItemData(las, "STOP"), "2.0");
    EXPECT_EQ(ItemData(las, "STEP"), "0"); // not evenly spaced
}

TEST(LasExport, StepIsTheSpacingOnlyWhenEveryDepthIsEvenlySpaced)
{
    // In doubles 0.3 - 0.2 is slightly below 0.1, and that must not count as uneven. Spacing is
    // judged after ordering, so 3, 1, 2 gives 1.0. A repeated depth, unequal gaps or fewer than
    // two depths give 0.
    const struct {
        std::vector<double> depths;
        const char* step;
    } cases[] = {
        {{0.1, 0.2, 0.3, 0.4}, "0.1"}, // spacing with binary noise in the doubles
        {{3.0, 1.0, 2.0}, "1.0"},      // added out of order
        {{1.0, 1.5, 1.5, 2.0}, "0"},   // two records at one depth
        {{1.0, 1.5, 2.5}, "0"},
        {{4.0}, "0"},
        {{}, "0"},
    };
    for (const auto& c : cases) {
        // A new report for each case keeps the records from adding up.
        CoreReport r;
        for (double d : c.depths)
            r.doc.store.AddRecord(Reading(u"S", d, 1e-5));
        EXPECT_EQ(ItemData(r.Las(), "STEP"), c.step) << c.depths.size() << " depths";
    }
}

TEST(LasExport, InvalidValuesAreNullAndValuesTakeTheReportsUnitAndNotation)
{
    CoreReport r;
    r.doc.unitTable = {{1, UnitCgs}, {2, UnitMillisecond}};
    CMeasurement broken = Reading(u"broken", 1.0, 1e-5);
    // Only the corrected value is lost. The raw 2e-5 stays valid, so one row can mix -999.25 with
    // a number.
    broken.value = CGreat(); // invalid
    r.doc.store.AddRecord(broken);
    r.doc.store.AddRecord(Reading(u"fine", 2.0, 4 * 3.14159265358979e-5));
    r.doc.notationDigits = 40; // a notation that writes no number: "Invalid precision"
    const std::string las = r.Las();
    EXPECT_NE(las.find(" SUSC.cgs "), std::string::npos);
    for (const auto& row : DataRows(las)) {
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[1], "-999.25");
        EXPECT_EQ(row[2], "-999.25");
    }
    r.doc.notationDigits = 3;
    const auto rows = DataRows(r.Las());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "-999.25");   // corrected value not valid
    EXPECT_EQ(rows[0][2], "1.592e-6");  // 2e-5 SI in cgs (/ 4 pi)
    EXPECT_NEAR(std::stod(rows[1][1]), 1e-5, 1e-9); // 4 pi e-5 SI in cgs
}

TEST(LasExport, OnlyReportsWithDepthsAreLasReports)
{
    CCorvaneDoc doc;
    // A linear study has depths by its family alone, while a sample study needs the depth column.
    // One document is reused, so both fields are set for every case.
    const struct {
        int64_t family;
        int64_t columns;
        bool depths;
    } cases[] = {{ReportLinearStudy, ColSampleId, true},
                 {ReportSampleStudy, ColSampleId | ColDepth, true},
                 {ReportSurfaceStudy, ColSampleId | ColPosition, false},
                 {ReportSampleStudy, ColSampleId | ColMeas, false},
                 {ReportDriftCheck, ColTime, false}};
    for (const auto& c : cases) {
        doc.reportFamily = c.family;
        doc.tableColumns = c.columns;
        EXPECT_EQ(HasDepths(doc), c.depths) << c.family << " " << c.columns;
    }
}

} // namespace
