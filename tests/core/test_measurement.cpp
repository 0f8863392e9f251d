/*
 * Checks how a measurement record gets its defaults, derives its value from a raw reading, judges
 * its own validity, compares timestamps and is stored in a file. The raw value, correction factor
 * and correction offset feed the computed value, and validity is then judged from entry state,
 * sensor, quantity with unit, and the flags of both numbers. The file tests rest on a pair of
 * helpers that describe the same record once as bytes and once as an object, so a change to the
 * layout has to be made in both. Loading depends on version and platform, while storing writes the
 * full record whatever version is passed.
 */
#include <gtest/gtest.h>

#include "core/Archive.h"
#include "core/FileTime.h"
#include "core/Measurement.h"
#include "test_store_bytes.h"

namespace {

// The weekday comes last and defaults to 0, and nothing here derives it from the date. Tests that
// compare whole SystemTime values must pass it explicitly.
SystemTime Time(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0,
                uint16_t s = 0, uint16_t ms = 0, uint16_t dow = 0)
{
    SystemTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.milliseconds = ms;
    t.dayOfWeek = dow;
    return t;
}

// Compares exactly, unlike a check with a tolerance, and includes both precision fields, because
// these are stored with the number and change during arithmetic. valid is not compared.
void ExpectGreat(const CGreat& g, double mantissa, int64_t exponent, int64_t maxDigits,
                 int64_t resolution)
{
    EXPECT_EQ(g.mantissa, mantissa);
    EXPECT_EQ(g.exponent, exponent);
    EXPECT_EQ(g.maxDigits, maxDigits);
    EXPECT_EQ(g.resolutionExponent, resolution);
}

// The constructor stamps the current time, so the test brackets it between two clock readings.
// Both text fields start as a single space, not as empty strings, and most unknown codes start as
// -1.
TEST(Measurement, NewRecordHasTheDefaults)
{
    const SystemTime before = SystemTime::NowUtc();
    const CMeasurement m;
    const SystemTime after = SystemTime::NowUtc();
    EXPECT_EQ(m.sampleId, u" ");
    EXPECT_EQ(m.comment, u" ");
    for (int64_t v : {m.quantity, m.sensor, m.unit, m.measurementId, m.repeatOf, m.partnerId,
                      m.protocolCode, m.rowPosition})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(m.entryState, 1);
    EXPECT_EQ(m.frequency, 0u);
    EXPECT_EQ(m.specificKind, 0);
    EXPECT_EQ(m.gridIndex, 0);
    EXPECT_EQ(m.spareInt, 0);
    EXPECT_FALSE(m.spareFlag);
    EXPECT_EQ(m.gpsFix, structGpsFix{});
    EXPECT_FALSE(m.isValid);
    EXPECT_FALSE(m.selected);
    EXPECT_FALSE(m.pointed);
    // Integer-built values: maxDigits 8, resolutionExponent 0, valid.
    for (const CGreat* g : {&m.sampleReference, &m.sampleValue, &m.x, &m.y, &m.z, &m.rawValue,
                            &m.value, &m.correctionOffset}) {
        ExpectGreat(*g, 0.0, 0, 8, 0);
        EXPECT_TRUE(g->valid);
    }
    ExpectGreat(m.correctionFactor, 1.0, 0, 8, 0);
    EXPECT_FALSE(CMeasurement::TimestampLess(m.timestamp, before));
    EXPECT_FALSE(CMeasurement::TimestampLess(after, m.timestamp));
}

// name becomes part of the generated test name, so it must be unique and made of letters, digits
// and underscores.
struct ValidityCase {
    const char* name;
    int64_t entryState, sensor, quantity, unit;
    bool rawValid, valueValid, expected;
};

class MeasurementValidity : public testing::TestWithParam<ValidityCase> {};

// The fields are set directly, without SetRawValue, so that CheckValid alone decides and a single
// field can be varied at a time.
TEST_P(MeasurementValidity, FollowsTheFourRules)
{
    const ValidityCase& c = GetParam();
    CMeasurement m;
    m.entryState = c.entryState;
    m.sensor = c.sensor;
    m.quantity = c.quantity;
    m.unit = c.unit;
    m.rawValue.valid = c.rawValid;
    m.value.valid = c.valueValid;
    EXPECT_EQ(m.CheckValid(), c.expected);
}

// With entryState 0 the sensor must lie in 0 to 9; states 1 and -1 pass with sensor -1. The unit
// must then suit the quantity: quantity 1 passes with units 0, 1 and 3 but not 2, and quantity 2
// passes with 3 but not 0. Quantities 101 and 200 pass with units as odd as -5 and 17. The fresh
// record therefore fails on its quantity of -1, not on its missing sensor.
INSTANTIATE_TEST_SUITE_P(
    Rules, MeasurementValidity,
    testing::Values(
        ValidityCase{"fresh_record_unknown_quantity", 1, -1, -1, -1, true, true, false},
        ValidityCase{"constructed_state_needs_no_sensor", 1, -1, 1, 0, true, true, true},
        ValidityCase{"discarded_state_needs_no_sensor", -1, -1, 1, 0, true, true, true},
        ValidityCase{"reading_without_sensor", 0, -1, 1, 0, true, true, false},
        ValidityCase{"reading_sensor_0", 0, 0, 1, 0, true, true, true},
        ValidityCase{"reading_sensor_9_unit_3", 0, 9, 1, 3, true, true, true},
        ValidityCase{"reading_sensor_10", 0, 10, 1, 0, true, true, false},
        ValidityCase{"susceptibility_in_unit_1", 0, 5, 1, 1, true, true, true},
        ValidityCase{"susceptibility_in_seconds", 0, 5, 1, 2, true, true, false},
        ValidityCase{"period_in_unit_3", 0, 5, 2, 3, true, true, true},
        ValidityCase{"period_in_unit_0", 0, 5, 2, 0, true, true, false},
        ValidityCase{"sample_command_any_unit", 0, 5, 200, 17, true, true, true},
        ValidityCase{"blank_with_quantity_any_unit", 0, 5, 101, -5, true, true, true},
        ValidityCase{"unknown_code", 0, 5, 3, 0, true, true, false},
        ValidityCase{"delay_is_not_a_quantity", 0, 5, 99, 0, true, true, false},
        ValidityCase{"raw_invalid", 0, 5, 1, 0, false, true, false},
        ValidityCase{"value_invalid", 0, 5, 1, 0, true, false, false}),
    [](const testing::TestParamInfo<ValidityCase>& info) { return info.param.name; });

// SetRawValue replaces the default entryState 1 with 0, and that brings the sensor rule into
// force. The sensor must be set before the call, since validity is judged during it and a default
// sensor of -1 fails.
TEST(Measurement, SetRawValueIsValidOnlyWithASensor)
{
    CMeasurement noSensor;
    noSensor.SetRawValue(CGreat(5), 1, 0, 0);
    EXPECT_FALSE(noSensor.isValid);

    CMeasurement withSensor;
    withSensor.sensor = 4;
    withSensor.SetRawValue(CGreat(5), 1, 0, 0);
    EXPECT_TRUE(withSensor.isValid);
    EXPECT_EQ(withSensor.quantity, 1);
    EXPECT_EQ(withSensor.unit, 0);
    EXPECT_EQ(withSensor.entryState, 0);

    // The record was valid a moment ago, so this shows that a later bad reading takes the flag
    // away again.
    CGreat invalid(5);
    invalid.valid = false;
    withSensor.SetRawValue(invalid, 1, 0, 0);
    EXPECT_FALSE(withSensor.isValid);
}

TEST(Measurement, SetRawValueStampsTheTime)
{
    CMeasurement m;
    // The old date makes the stamp visible; without it the time set by the constructor would
    // already pass the check.
    m.timestamp = Time(2001, 1, 1);
    m.SetRawValue(CGreat(1), 1, 0, 0);
    EXPECT_TRUE(CMeasurement::TimestampLess(Time(2020, 1, 1), m.timestamp));
}

TEST(Measurement, FactorTwoOffsetOneGivesSevenThenEight)
{
    CMeasurement m;
    m.sensor = 1;
    m.SetCorrectionFactor(CGreat(2));
    m.SetCorrectionOffset(CGreat(1.0)); // double-built: resolutionExponent -10
    // Wider than the raw value's 8 digits, so the test can see which operation widens the stored
    // raw value.
    m.correctionOffset.maxDigits = 12;
    m.SetRawValue(CGreat(3), 1, 0, 0);
    EXPECT_DOUBLE_EQ(m.value.ToDouble(), 7.0);
    // The raw value is stored as given.
    ExpectGreat(m.rawValue, 3.0, 0, 8, 0);

    // The two paths apply the corrections in a different order. SetRawValue multiplies first, 3 *
    // 2 + 1 = 7, while RecomputeValue adds first, (3 + 1) * 2 = 8. Merging them into one formula
    // would change computed values.
    m.RecomputeValue();
    EXPECT_DOUBLE_EQ(m.value.ToDouble(), 8.0);
    // The stored raw value was the left operand of the addition and took the wider precision.
    ExpectGreat(m.rawValue, 3.0, 0, 12, -10);
}

// With factor 1 and offset 0 both orders of calculation agree. Mantissa and exponent are compared
// exactly, so neither path may add rounding to 0.0125.
TEST(Measurement, NeutralCorrectionsKeepTheRawValue)
{
    CMeasurement m;
    m.SetRawValue(CGreat(u"0.0125"), 1, 0, 0);
    EXPECT_EQ(m.value.mantissa, m.rawValue.mantissa);
    EXPECT_EQ(m.value.exponent, m.rawValue.exponent);
    m.RecomputeValue();
    EXPECT_EQ(m.value.mantissa, m.rawValue.mantissa);
    EXPECT_EQ(m.value.exponent, m.rawValue.exponent);
}

// The setters recompute through the add-first path and return the raw value, not the new result.
// With raw 4 and factor 3 the value is 12; offset -1 then gives (4 - 1) * 3 = 9, where multiplying
// first would give 11.
TEST(Measurement, CorrectionSettersAnswerTheRawValueAndKeepValidity)
{
    CMeasurement m;
    m.SetRawValue(CGreat(4), 1, 0, 0); // no sensor: not valid
    m.isValid = true;                  // RecomputeValue must not re-check
    const CGreat raw = m.SetCorrectionFactor(CGreat(3));
    EXPECT_DOUBLE_EQ(raw.ToDouble(), 4.0);
    EXPECT_DOUBLE_EQ(m.value.ToDouble(), 12.0);
    EXPECT_DOUBLE_EQ(m.SetCorrectionOffset(CGreat(-1)).ToDouble(), 4.0);
    EXPECT_DOUBLE_EQ(m.value.ToDouble(), 9.0);
    EXPECT_TRUE(m.isValid);
}

TEST(Measurement, CopyRechecksValidityAndCopiesEverything)
{
    CMeasurement m;
    m.sampleId = u"A7";
    m.comment = u"core 3";
    m.sensor = 2;
    m.selected = true;
    m.pointed = true;
    m.rowPosition = 9;
    m.partnerId = 12;
    m.frequency = 2;
    m.gpsFix.latitude = 47.1;
    m.SetRawValue(CGreat(5), 1, 0, 0);
    // The fields themselves satisfy CheckValid, so a plain copy of this flag would show up as
    // false in the copy.
    m.isValid = false;

    const CMeasurement copy(m);
    EXPECT_TRUE(copy.isValid);
    EXPECT_EQ(copy.sampleId, u"A7");
    EXPECT_EQ(copy.comment, u"core 3");
    EXPECT_TRUE(copy.selected);
    EXPECT_TRUE(copy.pointed);
    EXPECT_EQ(copy.rowPosition, 9);
    EXPECT_EQ(copy.partnerId, 12);
    EXPECT_EQ(copy.frequency, 2u);
    EXPECT_EQ(copy.gpsFix.latitude, 47.1);
    EXPECT_EQ(copy.timestamp, m.timestamp);

    // Assignment follows the same rule as the copy constructor: fields are taken over and validity
    // is judged again. Changing the text afterwards must not reach the source.
    CMeasurement assigned;
    assigned = m;
    EXPECT_TRUE(assigned.isValid);
    assigned.sampleId = u"B";
    EXPECT_EQ(m.sampleId, u"A7");
}

// selected, pointed and rowPosition describe the record's place in a table and survive, while the
// measured data returns to its defaults. Loading from a file behaves differently and clears
// selected.
TEST(Measurement, ResetKeepsOnlyTheTableFlags)
{
    CMeasurement m;
    m.sampleId = u"X";
    m.quantity = 1;
    m.repeatOf = 4;
    m.selected = true;
    m.pointed = true;
    m.rowPosition = 3;
    m.correctionFactor = CGreat(5);
    m.isValid = true;
    m.ResetRecord();
    EXPECT_EQ(m.sampleId, u" ");
    EXPECT_EQ(m.quantity, -1);
    EXPECT_EQ(m.repeatOf, -1);
    EXPECT_DOUBLE_EQ(m.correctionFactor.ToDouble(), 1.0);
    EXPECT_FALSE(m.isValid);
    EXPECT_TRUE(m.selected);
    EXPECT_TRUE(m.pointed);
    EXPECT_EQ(m.rowPosition, 3);
}

// A null pointer skips that coordinate, so a caller can ask for x and z without providing storage
// for y.
TEST(Measurement, PositionGettersFillWhatIsAsked)
{
    CMeasurement m;
    m.SetXY(CGreat(1.5), CGreat(2.5));
    m.SetDepth(CGreat(0.25));
    CGreat x, z;
    m.GetPosition(&x, nullptr, &z);
    EXPECT_DOUBLE_EQ(x.ToDouble(), 1.5);
    EXPECT_DOUBLE_EQ(z.ToDouble(), 0.25);
    EXPECT_DOUBLE_EQ(m.GetXY().y.ToDouble(), 2.5);
    m.SetSampleInfo(CGreat(10), CGreat(12), 3);
    EXPECT_DOUBLE_EQ(m.GetSampleReference().ToDouble(), 10.0);
    EXPECT_DOUBLE_EQ(m.GetSampleValue().ToDouble(), 12.0);
    EXPECT_EQ(m.specificKind, 3);
}

struct TimeCase {
    const char* name;
    SystemTime a, b;
    bool less, equal;
};

class MeasurementTimestamps : public testing::TestWithParam<TimeCase> {};

// Both comparisons work on the converted file time. A time that cannot be converted counts as 0,
// the same as the start of 1601, so two different invalid times are equal and an invalid one sorts
// before a later valid one.
TEST_P(MeasurementTimestamps, CompareAsFileTimes)
{
    const TimeCase& c = GetParam();
    EXPECT_EQ(CMeasurement::TimestampLess(c.a, c.b), c.less);
    EXPECT_EQ(CMeasurement::TimestampEqual(c.a, c.b), c.equal);
}

// The rows probe the edges of the conversion: years 1601 to 30827 are accepted, 24 hours, 60
// seconds and 1000 milliseconds are not. 1900 has no 29 February because it is divisible by 100
// but not by 400, whereas 2024 has one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeasurementTimestamps,
    testing::Values(
        TimeCase{"millisecond_later", Time(2026, 3, 1, 10, 0, 0, 1), Time(2026, 3, 1, 10, 0, 0, 2),
                 true, false},
        TimeCase{"day_of_week_ignored", Time(2026, 3, 1, 10, 0, 0, 0, 1),
                 Time(2026, 3, 1, 10, 0, 0, 0, 5), false, true},
        TimeCase{"year_beats_month", Time(2025, 12, 31), Time(2026, 1, 1), true, false},
        TimeCase{"month_13_counts_as_zero", Time(2026, 13, 1), Time(1601, 1, 1), false, true},
        TimeCase{"invalid_before_any_valid", Time(2026, 1, 1, 24), Time(1601, 1, 1, 0, 0, 0, 1),
                 true, false},
        TimeCase{"feb_29_of_2023_invalid", Time(2023, 2, 29), Time(1990, 1, 1), true, false},
        TimeCase{"feb_29_of_2024_valid", Time(2024, 2, 29), Time(2024, 3, 1), true, false},
        TimeCase{"feb_29_of_1900_invalid", Time(1900, 2, 29), Time(1700, 1, 1), true, false},
        TimeCase{"year_1600_invalid", Time(1600, 6, 1), Time(9000, 13, 1), false, true},
        TimeCase{"year_30828_invalid", Time(30828, 1, 1), Time(30827, 12, 31), true, false},
        TimeCase{"second_60_invalid", Time(2026, 1, 1, 0, 0, 60), Time(2000, 1, 1), true, false},
        TimeCase{"milliseconds_1000_invalid", Time(2026, 1, 1, 0, 0, 0, 1000), Time(2000, 1, 1),
                 true, false},
        TimeCase{"day_0_invalid", Time(2026, 1, 0), Time(2000, 1, 1), true, false},
        TimeCase{"april_31_invalid", Time(2026, 4, 31), Time(2000, 1, 1), true, false}),
    [](const testing::TestParamInfo<TimeCase>& info) { return info.param.name; });

TEST(FileTime, KnownInstants)
{
    // Starts at 1 so that the expected 0 for the first instant proves the function wrote its
    // output.
    uint64_t ft = 1;
    ASSERT_TRUE(SystemTimeToFileTime(Time(1601, 1, 1), ft));
    EXPECT_EQ(ft, 0u);
    ASSERT_TRUE(SystemTimeToFileTime(Time(1970, 1, 1), ft));
    EXPECT_EQ(ft, 116444736000000000ull);
    // File times count units of 100 nanoseconds since 1601, so one millisecond is 10000 units. The
    // large constant is the distance from 1601 to 1970, and the rest is the milliseconds since
    // 1970.
    ASSERT_TRUE(SystemTimeToFileTime(Time(2026, 12, 15, 2, 54, 4, 123), ft));
    EXPECT_EQ(ft, 116444736000000000ull + (1797303244123ull * 10000));
    EXPECT_FALSE(SystemTimeToFileTime(Time(2026, 0, 1), ft));
    EXPECT_EQ(FileTimeOrZero(Time(2026, 2, 30)), 0u);

    // The way back fills in the weekday from the date, so the result has 2 although the time
    // converted above was given 0.
    SystemTime back;
    ASSERT_TRUE(FileTimeToSystemTime(116444736000000000ull + (1797303244123ull * 10000), back));
    EXPECT_EQ(back, Time(2026, 12, 15, 2, 54, 4, 123, 2)); // a Tuesday
}

// One record in its file form, written from the layout table field by field.
ByteFixture RecordBytes(bool withRepeatOf, bool withGps)
{
    // Built without calling Serialize, so that the writer and the reader are each checked against
    // an independent description. The order of the calls is the file format.
    ByteFixture f;
    f.Great(2, 0).Great(1, 0).Great(7, 0).Great(3, 0);              // factor, offset, value, raw
    f.Great(1.5, 0, true, 8, -10).Great(2.5, 0, true, 8, -10);      // x, y
    f.Great(1.25, -1, true, 6, -3).Great(0, 0).Great(4, 1);         // z, reference, sample
    f.I32(2).U8(0).I32(3).I32(0).I32(1).I32(0);                     // kind, isValid .. unit
    f.Text(u"S1").Text(u"");                                        // sampleId, comment
    // The timestamp is stored in alphabetical order of its field names: day, hour, milliseconds,
    // minute, month, second, year. The weekday is absent, so a loaded record cannot recover it
    // from these bytes.
    f.U16(15).U16(2).U16(250).U16(30).U16(12).U16(45).U16(2026);   // timestamp
    f.I32(7);                                                       // measurementId
    // The field sits in the middle of the record, so a reader that misjudges its presence shifts
    // everything after it by four bytes.
    if (withRepeatOf)
        f.I32(3);
    f.I32(4).I32(5).I32(-6).U8(1);                // rowPosition, grid, spareInt, spareFlag
    if (withGps) {
        // The GPS time uses another order than the timestamp: year, month, weekday, day, hour,
        // minute, second, milliseconds. Its weekday is stored, here 2.
        f.U16(2025).U16(6).U16(2).U16(10).U16(11).U16(12).U16(13).U16(14);
        f.F64(47.5).F64(8.25).I32(1).I32(-2).I32(3);
    }
    return f;
}

// The in-memory twin of RecordBytes(true, true). Each value here must match its bytes there,
// including the precision that comes from the constructor: CGreat(40) is 4 with exponent 1 and
// resolution 0, while CGreat(1.5) has resolution -10.
CMeasurement FixtureRecord()
{
    CMeasurement m;
    m.correctionFactor = CGreat(2);
    m.correctionOffset = CGreat(1);
    m.value = CGreat(7);
    m.rawValue = CGreat(3);
    m.x = CGreat(1.5);
    m.y = CGreat(2.5);
    m.z = CGreat(0.125);
    // Set after construction so that z carries precision values found in no other field, which
    // exposes a reader or writer that skips them.
    m.z.maxDigits = 6;
    m.z.resolutionExponent = -3;
    m.sampleReference = CGreat(0);
    m.sampleValue = CGreat(40);
    m.specificKind = 2;
    m.isValid = false;
    m.sensor = 3;
    m.entryState = 0;
    m.quantity = 1;
    m.unit = 0;
    m.sampleId = u"S1";
    m.comment = u"";
    m.timestamp = Time(2026, 12, 15, 2, 30, 45, 250, 2);
    m.measurementId = 7;
    m.repeatOf = 3;
    m.rowPosition = 4;
    m.gridIndex = 5;
    m.spareInt = -6;
    m.spareFlag = true;
    m.gpsFix.gpsTime = Time(2025, 6, 10, 11, 12, 13, 14, 2);
    m.gpsFix.latitude = 47.5;
    m.gpsFix.longitude = 8.25;
    m.gpsFix.gpsData[0] = 1;
    m.gpsFix.gpsData[1] = -2;
    m.gpsFix.gpsData[2] = 3;
    return m;
}

// Comparing whole byte arrays catches a change of order, width or count. Since version -1 still
// writes repeatOf and the GPS block, such bytes can be read back in full only under a version and
// platform that expect both.
TEST(MeasurementFile, WriterProducesTheLayout)
{
    CMeasurement m = FixtureRecord();
    Archive ar = Archive::ForStoring();
    ASSERT_TRUE(m.Serialize(ar, 5, kPlatformPC));
    EXPECT_EQ(ar.bytes(), RecordBytes(true, true).bytes);
    // The writer ignores the version: every field is written.
    Archive old = Archive::ForStoring();
    ASSERT_TRUE(m.Serialize(old, -1, kPlatformPC));
    EXPECT_EQ(old.bytes(), RecordBytes(true, true).bytes);
}

// The two flags steer both sides of the test: which optional blocks the bytes contain and which
// values the loaded record should show.
struct VersionCase {
    const char* name;
    int version, platform;
    bool repeatOf, gps;
};

class MeasurementFileVersions : public testing::TestWithParam<VersionCase> {};

TEST_P(MeasurementFileVersions, ReadOnlyTheFieldsTheVersionHas)
{
    const VersionCase& c = GetParam();
    Archive ar = Archive::ForLoading(RecordBytes(c.repeatOf, c.gps).bytes);
    CMeasurement m;
    // Both fields are set before loading to tell two behaviours apart: selected is cleared by the
    // load, while the weekday is not in the file and keeps its 6.
    m.selected = true;
    m.timestamp.dayOfWeek = 6;
    ASSERT_TRUE(m.Serialize(ar, c.version, c.platform));
    // Nothing may be left over. Reading too few fields leaves bytes here, and reading too many
    // makes Serialize fail above.
    EXPECT_EQ(ar.remaining(), 0u);

    EXPECT_EQ(m.repeatOf, c.repeatOf ? 3 : -1);
    EXPECT_EQ(m.gpsFix.latitude, c.gps ? 47.5 : 0.0);
    EXPECT_EQ(m.gpsFix.longitude, c.gps ? 8.25 : 0.0);
    EXPECT_EQ(m.gpsFix.gpsData[1], c.gps ? -2 : 0);
    EXPECT_EQ(m.gpsFix.gpsTime.dayOfWeek, c.gps ? 2 : 0);
    // Common fields.
    EXPECT_FALSE(m.selected);
    EXPECT_FALSE(m.isValid); // as stored, although the record would pass CheckValid
    EXPECT_TRUE(m.CheckValid());
    EXPECT_EQ(m.sampleId, u"S1");
    EXPECT_EQ(m.comment, u"");
    EXPECT_EQ(m.timestamp, Time(2026, 12, 15, 2, 30, 45, 250, 6)); // weekday not stored
    EXPECT_EQ(m.measurementId, 7);
    EXPECT_EQ(m.rowPosition, 4);
    EXPECT_EQ(m.spareInt, -6);
    EXPECT_TRUE(m.spareFlag);
    EXPECT_EQ(m.specificKind, 2);
    ExpectGreat(m.z, 1.25, -1, 6, -3);
    ExpectGreat(m.sampleValue, 4.0, 1, 8, 0);
}

// The same version number means different things per platform. On PC the GPS block is present at 4
// and repeatOf at 5; on CE they are present at 2 and 3. An unknown platform at version 5 has GPS
// but no repeatOf, and version -1 has neither.
INSTANTIATE_TEST_SUITE_P(
    Versions, MeasurementFileVersions,
    testing::Values(VersionCase{"pc_v5", 5, kPlatformPC, true, true},
                    VersionCase{"pc_v4", 4, kPlatformPC, false, true},
                    VersionCase{"pc_v3", 3, kPlatformPC, false, false},
                    VersionCase{"without_header", -1, kPlatformPC, false, false},
                    VersionCase{"without_header_no_platform", -1, -1, false, false},
                    VersionCase{"ce_v3", 3, kPlatformCE, true, true},
                    VersionCase{"ce_v2", 2, kPlatformCE, false, true},
                    VersionCase{"unknown_platform_v5", 5, -1, false, true}),
    [](const testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

TEST(MeasurementFile, DefaultTextsSurviveARoundTrip)
{
    CMeasurement m;
    Archive out = Archive::ForStoring();
    ASSERT_TRUE(m.Serialize(out, 5, kPlatformPC));
    Archive in = Archive::ForLoading(out.TakeBytes());
    CMeasurement back;
    // Overwrites the default first, so that finding a single space afterwards proves it came from
    // the archive.
    back.comment = u"something";
    ASSERT_TRUE(back.Serialize(in, 5, kPlatformPC));
    EXPECT_EQ(back.sampleId, u" ");
    EXPECT_EQ(back.comment, u" ");
}

// The cuts fall at the very start, early, further in, and one byte before the end, where the last
// GPS number is incomplete. Each must be reported as a failed load with EndOfFile, not as a record
// with default values in the tail.
TEST(MeasurementFile, ATruncatedRecordFails)
{
    std::vector<uint8_t> bytes = RecordBytes(true, true).bytes;
    for (size_t cut : {size_t{0}, size_t{20}, size_t{200}, bytes.size() - 1}) {
        Archive ar = Archive::ForLoading(std::vector<uint8_t>(bytes.begin(), bytes.begin() +
                                                                  static_cast<long>(cut)));
        CMeasurement m;
        EXPECT_FALSE(m.Serialize(ar, 5, kPlatformPC)) << cut;
        EXPECT_EQ(ar.error(), Archive::Error::EndOfFile) << cut;
    }
}

} // namespace
