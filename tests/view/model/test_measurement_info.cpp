/*
 * Checks the label and value lines and the comment text that MeasurementInfo builds from one
 * record and a table format, and the limits that PositionInRange sets for a coordinate. The tests
 * start from the same filled record and a two-digit cgs format, then vary the repeat link and the
 * meter flag to show what each changes.
 */
#include "view/model/MeasurementInfo.h"

#include "core/Measurement.h"
#include "core/Vocabulary.h"
#include "report/TableFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// The value is 4 pi x 1e-6 and the raw value twice that, so a division by 4 pi gives the round
// texts 1.00e-6 and 2.00e-6.
CMeasurement RepeatedMassRecord()
{
    CMeasurement m;
    m.sampleId = u"S12";
    m.comment = u"lid open";
    m.repeatOf = 3;
    m.timestamp = SystemTime{2024, 3, 2, 5, 13, 5, 7, 250};
    m.x = CGreat(1.5);
    m.y = CGreat(0.05);
    m.z = CGreat(2.25);
    m.gpsFix.longitude = -2.0;
    m.gpsFix.latitude = 51.5;
    m.value = CGreat(1.2566370616e-5);
    m.rawValue = CGreat(2.5132741232e-5);
    m.correctionFactor = CGreat(1);
    m.correctionOffset = CGreat(0.25);
    m.specificKind = SpecificMass;
    m.sampleReference = CGreat(12.5);
    m.sampleValue = CGreat(0);
    return m;
}

TableFormat Cgs(bool ozzel)
{
    TableFormat f;
    f.notationStyle = 1;
    f.notationDigits = 2;
    f.unit = UnitCgs;
    f.ozzelMeter = ozzel;
    return f;
}

TEST(MeasurementInfo, TextsOfARepeatedRecordInACgsReportOfAPryneMeter)
{
    const MeasurementInfoTexts t = MeasurementInfo(RepeatedMassRecord(), Cgs(false));
    const std::vector<std::pair<std::u16string, std::u16string>> expected{
        {u"Measurements Identification:", u"S12"},
        {u"Date/Time of Measurement:", u"05/03/2024  -  13:5:7.250"},
        {u"Position in meters (X,Y,Z):", u"( 1.5 , 0 , 2.25 )"},
        {u"GPS (Logitude, Latitude):", u"(Long. -2.0 , Lat. 51.5)"},
        {u"Corrected Value of Measurement:", u"1.00e-6 cgs"},
        {u"Raw Value of Measurement:", u"2.00e-6 cgs"},
        {u"Correction Applied (Factor, Offset):", u"( 1.0 , 0.25 )"},
        {u"Empty container mass in g", u"12.50000000"},
        {u"Sample Weight in g", u""},
    };
    // Must stop the test on a mismatch, because the loop indexes t.lines by the expected count.
    ASSERT_EQ(t.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(t.lines[i].label, expected[i].first) << i;
        EXPECT_EQ(t.lines[i].value, expected[i].second) << i;
    }
    EXPECT_EQ(t.comment, u"Comment:\r\nlid open(This is a repeated measurement)");
}

TEST(MeasurementInfo, AnOzzelMeterShowsValuesUnchangedAndASingleRecordHasNoRepeatNote)
{
    CMeasurement m = RepeatedMassRecord();
    // A repeatOf of -1 marks a single record, while the 3 set by the helper brings the repeat
    // note.
    m.repeatOf = -1;
    const MeasurementInfoTexts t = MeasurementInfo(m, Cgs(true));
    // With the ozzel flag set there is no division by 4 pi: 1.2566e-5 is only rounded to 1.26e-5.
    EXPECT_EQ(t.lines[4].value, u"1.26e-5 cgs");
    EXPECT_EQ(t.comment, u"Comment:\r\nlid open");
}

TEST(PositionRange, NumberBoxLimits)
{
    EXPECT_TRUE(PositionInRange(0.0));
    // The upper limit 2^32 - 1 is itself accepted.
    EXPECT_TRUE(PositionInRange(4294967295.0));
    EXPECT_FALSE(PositionInRange(-0.001));
    EXPECT_FALSE(PositionInRange(4294967296.0));
    EXPECT_FALSE(PositionInRange(std::nan("")));
    EXPECT_FALSE(PositionInRange(std::numeric_limits<double>::infinity()));
}

} // namespace
