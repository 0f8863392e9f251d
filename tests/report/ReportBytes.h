/*
 * Turns plain structs with preset values into the byte sequences of report files, so a test can
 * change one field or leave out one part and know exactly which bytes follow. Bytes is the growing
 * buffer beneath it all: its calls append in little-endian order and can be chained, so the order
 * of calls is the file layout. RecordBytes feeds StoreBytes, which adds the sorted indices and the
 * extreme records, while PcBody and CeBody lay out the same Settings in two different orders. The
 * pieces are returned separately, and the caller joins header, body and store with Append.
 */
#pragma once
// Report file bytes built by hand from the layout tables, independent of the reader and writer
// under test: primitive forms, the text form, records, the store and both report layouts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/SystemTime.h"

namespace report_bytes {

// A decimal in its 21-byte form.
struct Dec {
    // The number is mantissa times ten to the exponent, so {1.5, -5} is 0.000015. On file it takes
    // 8 + 4 + 1 + 4 + 4 = 21 bytes.
    double mantissa = 0.0;
    int32_t exponent = 0;
    bool valid = true;
    int32_t maxDigits = 8;
    int32_t resolution = -10;
    // Used for ordering records and finding the extremes, never for the bytes written. The
    // repeated steps by ten may round, and valid, maxDigits and resolution play no part: {3.6, 1}
    // gives 36.
    double Approx() const
    {
        double v = mantissa;
        for (int i = 0; i < exponent; ++i) v *= 10;
        for (int i = 0; i > exponent; --i) v /= 10;
        return v;
    }
};

class Bytes {
public:
    std::vector<uint8_t> b;

    size_t size() const { return b.size(); }
    Bytes& U8(uint8_t v) { b.push_back(v); return *this; }
    Bytes& U16(uint16_t v) { return LE(v, 2); }
    // The cast to uint32_t keeps the bit pattern of a negative number, so -1 becomes four bytes of
    // 0xFF.
    Bytes& I32(int32_t v) { return LE(static_cast<uint32_t>(v), 4); }
    Bytes& U32(uint32_t v) { return LE(v, 4); }
    Bytes& U64(uint64_t v) { return LE(v, 8); }
    Bytes& F32(float v)
    {
        // memcpy takes the bit pattern as it is; a plain conversion to an integer would round the
        // value instead.
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return LE(u, 4);
    }
    Bytes& F64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        return LE(u, 8);
    }
    // Adds neither a length nor an end mark; Narrow and Header take care of the size themselves.
    Bytes& Raw(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& Append(const Bytes& other)
    {
        b.insert(b.end(), other.b.begin(), other.b.end());
        return *this;
    }
    // The wide text form with the shortest length prefix.
    Bytes& Text(const std::u16string& t)
    {
        // In little-endian order this gives the bytes FF FE FF, and the length and the 16-bit
        // units follow. "S1" thus becomes FF FE FF 02 53 00 31 00.
        U8(0xFF).U16(0xFFFE);
        const uint64_t n = t.size();
        // Up to 254 units fit in one byte, as 0xFF announces a longer length. From 255 to 65533 a
        // 16-bit length follows it, so 255 is FF FF 00. 0xFFFE is kept free because it marks wide
        // text, so 65534 and up use 0xFFFF and a 32-bit length.
        if (n < 0xFF)
            U8(static_cast<uint8_t>(n));
        else if (n < 0xFFFE)
            U8(0xFF).U16(static_cast<uint16_t>(n));
        else
            U8(0xFF).U16(0xFFFF).U32(static_cast<uint32_t>(n));
        for (char16_t c : t)
            U16(c);
        return *this;
    }
    // The narrow form: a length byte and 8-bit characters.
    Bytes& Narrow(const std::string& t)
    {
        // The length has a single byte, so the text must not be longer than 255 characters.
        U8(static_cast<uint8_t>(t.size()));
        return Raw(t);
    }
    Bytes& Decimal(const Dec& d)
    {
        return F64(d.mantissa).I32(d.exponent).U8(d.valid ? 1 : 0).I32(d.maxDigits).I32(
            d.resolution);
    }
    // Day, hour, ms, minute, month, second, year.
    Bytes& Time7(const SystemTime& t)
    {
        // The fields go in alphabetical order and dayOfWeek is left out, which makes 14 bytes
        // against the 16 of Time8.
        return U16(t.day).U16(t.hour).U16(t.milliseconds).U16(t.minute).U16(t.month).U16(
            t.second).U16(t.year);
    }
    // Memory order of the eight fields.
    Bytes& Time8(const SystemTime& t)
    {
        return U16(t.year).U16(t.month).U16(t.dayOfWeek).U16(t.day).U16(t.hour).U16(
            t.minute).U16(t.second).U16(t.milliseconds);
    }
    // A 100-byte header: the text, padded with spaces.
    Bytes& Header(std::string text)
    {
        // resize also cuts, so a text longer than 100 characters would lose its end; the result is
        // 100 bytes either way.
        text.resize(100, ' ');
        return Raw(text);
    }

private:
    // Writes the lowest n bytes of v, lowest first, whatever the byte order of the machine: 0x0201
    // with n = 4 gives 01 02 00 00.
    Bytes& LE(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
};

// The defaults make a complete record, so a test sets just the fields it cares about. The id is 1
// unless changed, and the indices refer to records by id, so records that share a store need ids
// of their own.
struct Record {
    std::u16string sampleId = u"S1";
    std::u16string comment = u"c1";
    int32_t id = 1;
    Dec factor{1.0, 0, true, 8, 0};
    Dec offset{0.0, 0, true, 8, 0};
    Dec value{1.5, -5, true, 8, -10};
    Dec raw{1.5, -5, true, 8, -10};
    Dec x{2.0, 0, true, 8, -10};
    Dec y{3.0, 0, true, 8, -10};
    Dec z{1.0, -1, true, 8, -10};
    Dec reference{0.0, 0, true, 8, 0};
    Dec sample{0.0, 0, true, 8, 0};
    int32_t specificKind = 0;
    bool isValid = true;
    int32_t sensor = 2;
    int32_t entryState = 0;
    int32_t quantity = 1;
    int32_t unit = 0;
    SystemTime timestamp{2024, 3, 2, 5, 13, 5, 7, 500};
    int32_t repeatOf = 7;
    int32_t rowPosition = 0;
    int32_t gridIndex = 4;
    int32_t spareInt = 9;
    bool spareFlag = true;
    SystemTime gpsTime{2024, 3, 2, 5, 13, 0, 0, 0};
    double latitude = 46.5;
    double longitude = 6.25;
    int32_t gpsData[3] = {1, 2, 3};
};

// A record in its file form; `repeat` and `gps` say whether the version carries them.
inline Bytes RecordBytes(const Record& r, bool repeat, bool gps)
{
    Bytes o;
    // The order of this list is the file order of the nine decimals, which fill the first 189
    // bytes of a record.
    for (const Dec* d : {&r.factor, &r.offset, &r.value, &r.raw, &r.x, &r.y, &r.z,
                         &r.reference, &r.sample})
        o.Decimal(*d);
    o.I32(r.specificKind).U8(r.isValid ? 1 : 0).I32(r.sensor).I32(r.entryState).I32(
        r.quantity).I32(r.unit);
    o.Text(r.sampleId).Text(r.comment).Time7(r.timestamp).I32(r.id);
    // Without this field the row position follows the id directly and all later fields move up by
    // four bytes.
    if (repeat)
        o.I32(r.repeatOf);
    o.I32(r.rowPosition).I32(r.gridIndex).I32(r.spareInt).U8(r.spareFlag ? 1 : 0);
    // This block adds 16 + 16 + 12 = 44 bytes at the end of the record, so leaving it out moves no
    // field before it.
    if (gps) {
        o.Time8(r.gpsTime).F64(r.latitude).F64(r.longitude);
        for (int32_t g : r.gpsData)
            o.I32(g);
    }
    return o;
}

// The defaults give the fullest store. Turning marker off ends the output right after the records,
// whatever indices says.
struct StoreOptions {
    bool ce = false;
    bool repeat = true;
    bool gps = true;
    bool marker = true;
    bool indices = true;
    int32_t sortColumn = 0;
    // Any value from 0 up is written as it stands, so a count of 0 can be claimed too; the records
    // themselves are still all written.
    int32_t countOverride = -1; // write this count instead of the number of records
};

// The store: sort column, descending, records, marker, the fifteen indices (each sorted by
// its key; the fixtures avoid equal keys), and the largest and smallest records.
inline Bytes StoreBytes(const std::vector<Record>& records, const StoreOptions& o = {})
{
    Bytes s;
    s.I32(o.sortColumn);
    // The CE form stores the descending flag as four bytes and the PC form as one, so everything
    // after it is shifted by three.
    if (o.ce)
        s.I32(0);
    else
        s.U8(0);
    s.I32(o.countOverride >= 0 ? o.countOverride : static_cast<int32_t>(records.size()));
    for (const Record& r : records)
        s.Append(RecordBytes(r, o.repeat, o.gps));
    if (!o.marker)
        return s;
    s.Text(u"Archived measure database: OK");
    if (!o.indices)
        return s;

    // Packs the time into one number that grows with time, two digits per field below the year.
    // Seconds and milliseconds share the last five digits: 7 s and 500 ms give 7500, and the
    // largest value of 59999 cannot reach the minutes. The weekday is not part of the key.
    auto timeKey = [](const SystemTime& t) {
        return ((((t.year * 100.0 + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute) *
                   100000 +
               t.second * 1000 + t.milliseconds;
    };
    using Element = std::pair<double, std::pair<std::u16string, Bytes>>;
    // Writes one index: the number of entries, then key and record id for each. keyOf sets what
    // the entries are sorted by and bytesOf writes the key in its file form; the two are separate
    // because a decimal is compared as a double but stored in 21 bytes.
    auto index = [&](auto keyOf, auto bytesOf) {
        std::vector<Element> els;
        for (const Record& r : records) {
            Bytes k;
            bytesOf(r, k);
            k.I32(r.id);
            // The entry goes in with an empty key and keyOf fills it in place. A text index leaves
            // the number at 0.0, so the comparison below falls through to the text.
            els.push_back({0.0, {u"", k}});
            keyOf(r, els.back());
        }
        std::stable_sort(els.begin(), els.end(), [](const Element& a, const Element& b) {
            return a.first != b.first ? a.first < b.first : a.second.first < b.second.first;
        });
        s.I32(static_cast<int32_t>(els.size()));
        for (const Element& e : els)
            s.Append(e.second.second);
    };
    auto textIdx = [&](std::u16string Record::*field) {
        index([&](const Record& r, Element& e) { e.second.first = r.*field; },
              [&](const Record& r, Bytes& k) { k.Text(r.*field); });
    };
    auto decIdx = [&](Dec Record::*field) {
        index([&](const Record& r, Element& e) { e.first = (r.*field).Approx(); },
              [&](const Record& r, Bytes& k) { k.Decimal(r.*field); });
    };
    // The order of the calls from here on is the order of the indices in the file, and nothing in
    // the bytes names an index, so none may be moved or dropped.
    textIdx(&Record::sampleId);
    textIdx(&Record::comment);
    // The timestamp index takes up two places in the file, with the same content in both.
    for (int i = 0; i < 2; ++i)
        index([&](const Record& r, Element& e) { e.first = timeKey(r.timestamp); },
              [&](const Record& r, Bytes& k) { k.Time8(r.timestamp); });
    decIdx(&Record::raw);
    decIdx(&Record::value);
    decIdx(&Record::sample);
    decIdx(&Record::z);
    decIdx(&Record::offset);
    index([&](const Record& r, Element& e) { e.first = r.specificKind; },
          [&](const Record& r, Bytes& k) { k.I32(r.specificKind); });
    // One number orders by two fields: larger x first, and for equal x larger y first. With x = 2
    // and y = 3 the key is -2000003. The factor keeps x in charge as long as differences in y stay
    // small beside a million times those in x.
    index([&](const Record& r, Element& e) { e.first = -r.x.Approx() * 1e6 - r.y.Approx(); },
          [&](const Record& r, Bytes& k) { k.Decimal(r.x).Decimal(r.y); });
    decIdx(&Record::x);
    decIdx(&Record::y);
    // Latitude and longitude are plain doubles in the record but decimals in their indices, so
    // they are wrapped with an exponent of 0.
    index([&](const Record& r, Element& e) { e.first = r.longitude; },
          [&](const Record& r, Bytes& k) { k.Decimal(Dec{r.longitude, 0, true, 8, -10}); });
    index([&](const Record& r, Element& e) { e.first = r.latitude; },
          [&](const Record& r, Bytes& k) { k.Decimal(Dec{r.latitude, 0, true, 8, -10}); });

    const Record* largest = nullptr;
    const Record* smallest = nullptr;
    for (const Record& r : records) {
        // For equal values the last record counts as the largest and the first as the smallest,
        // because one test accepts equality and the other does not. Two records of 0.000015 with
        // ids 1 and 2 give 2 as largest and 1 as smallest.
        if (!largest || r.value.Approx() >= largest->value.Approx())
            largest = &r;
        if (!smallest || r.value.Approx() < smallest->value.Approx())
            smallest = &r;
    }
    // A store without records still carries both extremes, filled here with the default record.
    Record empty;
    s.Append(RecordBytes(largest ? *largest : empty, o.repeat, o.gps));
    s.Append(RecordBytes(smallest ? *smallest : empty, o.repeat, o.gps));
    return s;
}

// The settings of a fixture report, all distinct so a field read from the wrong place shows.
struct Settings {
    bool protocolMode = true;
    int32_t cycles = 3;
    int32_t plannedCount = 9;
    // Each step holds period, iterations and code, in the order in which both bodies write them.
    std::vector<std::tuple<float, int32_t, int32_t>> protocol = {
        {5000.0f, 1, 100}, {2500.75f, 2, 201}};
    std::u16string meterName = u"Ozzel Meter COM 3";
    int32_t link = 0;
    std::u16string author = u"A. Author";
    std::u16string note = u"Trench 4";
    // Written by CeBody alone, in the place where the title comes; PcBody writes meterName, link
    // and author instead.
    std::u16string ceTitle = u"handheld title";
    int32_t reportFamily = 2;
    int32_t physicalQuantity = 2;
    int32_t sensorKind = 3;
    std::vector<std::pair<int32_t, int32_t>> units = {{1, 1}, {2, 3}, {1, 0}};
    int32_t specificKind = 3;
    int32_t driftCorrection = 1;
    int32_t sameSampleValue = 1;
    int32_t containerCorrection = 1;
    int32_t fdCalculation = 1;
    // specificReference, constantSampleValue, containerSusceptibility, depthStart,
    // depthIncrement, maxDepth, gridIncrementX, gridIncrementY, gridStartX, gridStartY
    Dec decimals[10] = {{3.6, 1},  {2.5, 1},  {-6.91, -1}, {5.0, -1}, {2.5, -1},
                        {3.0, 0},  {1.0, -1}, {2.0, -1},   {1.5, 0},  {2.5, 0}};
    int32_t gridColumns = 11, gridRows = 12, autoDepth = 1, depthInterruption = 1,
            autoGrid = 1, positionReserve = 77;
    SystemTime created{2023, 11, 0, 20, 8, 30, 15, 250};
    SystemTime modified{2024, 1, 0, 2, 9, 45, 1, 999};
    int32_t graphKind = 1;
    uint32_t colours[5] = {0xFFFFFF, 0x00FF00, 0x0000FF, 0x112233, 0x445566}; // bg, axis, plot,
                                                                               // low, high
    int32_t tableColumns = 1 | 2 | 4 | 64;
    int32_t notationExponent = -6, notationDigits = 3, notationStyle = 2;
};

// The PC body, rows 1 to 26. `fd`: whether the fdCalculation field is present. Also answers
// the offset of modifiedTime within the body.
inline Bytes PcBody(const Settings& s, bool fd, size_t* modifiedOffset = nullptr)
{
    Bytes o;
    o.U8(s.protocolMode ? 1 : 0).I32(s.cycles).I32(s.plannedCount);
    o.I32(static_cast<int32_t>(s.protocol.size()));
    for (const auto& [period, iterations, code] : s.protocol)
        o.F32(period).I32(iterations).I32(code);
    o.Text(s.meterName).I32(s.link).Text(s.author).Text(s.note);
    o.I32(s.reportFamily).I32(s.physicalQuantity).I32(s.sensorKind);
    o.I32(static_cast<int32_t>(s.units.size()));
    for (const auto& [q, u] : s.units)
        o.I32(q).I32(u);
    o.I32(s.specificKind).I32(s.driftCorrection).I32(s.sameSampleValue).I32(
        s.containerCorrection);
    // When the field is absent, the decimals and all that follows start four bytes earlier.
    if (fd)
        o.I32(s.fdCalculation);
    for (const Dec& d : s.decimals)
        o.Decimal(d);
    o.I32(s.gridColumns).I32(s.gridRows).I32(s.autoDepth).I32(s.depthInterruption).I32(
        s.autoGrid).I32(s.positionReserve);
    o.Time7(s.created);
    // Taken just before the time is written, so it points at the first byte of modified. It counts
    // from the start of the body; the size of a header in front has to be added by the caller.
    if (modifiedOffset)
        *modifiedOffset = o.size();
    o.Time7(s.modified);
    o.I32(s.graphKind);
    for (uint32_t c : s.colours)
        o.U32(c);
    o.I32(s.tableColumns).I32(s.notationExponent).I32(s.notationDigits).I32(s.notationStyle);
    return o;
}

// The CE body after the protocolMode byte.
inline Bytes CeBody(const Settings& s)
{
    Bytes o;
    o.I32(s.cycles).I32(s.plannedCount).I32(static_cast<int32_t>(s.protocol.size()));
    for (const auto& [period, iterations, code] : s.protocol)
        o.F32(period).I32(iterations).I32(code);
    // The -55 here and the -66 further down come from no setting. They take up their four bytes so
    // that the fields behind them sit in the right place.
    o.Text(s.ceTitle).Text(s.note).I32(s.reportFamily).I32(s.sensorKind).I32(-55);
    o.I32(s.specificKind).I32(s.driftCorrection).I32(s.sameSampleValue).I32(s.fdCalculation).I32(
        s.containerCorrection);
    // The ten decimals are split into three groups in this layout: 0 to 2 here, 6 to 9 for the
    // grid next, and 3 to 5 for the depth last.
    for (int i = 0; i < 3; ++i)
        o.Decimal(s.decimals[i]);
    o.I32(s.autoGrid).I32(-66);
    for (int i = 6; i < 10; ++i)
        o.Decimal(s.decimals[i]);
    // Interruption comes before autoDepth here, the reverse of the order in PcBody.
    o.I32(s.gridColumns).I32(s.gridRows).I32(s.depthInterruption).I32(s.autoDepth);
    for (int i = 3; i < 6; ++i)
        o.Decimal(s.decimals[i]);
    o.I32(s.tableColumns).I32(s.notationExponent).I32(s.notationDigits).I32(s.notationStyle);
    o.I32(s.physicalQuantity).I32(static_cast<int32_t>(s.units.size()));
    for (const auto& [q, u] : s.units)
        o.I32(q).I32(u);
    // Four of the five colours are written; the plot colour at index 2 has no place in this
    // layout.
    o.I32(s.graphKind).U32(s.colours[0]).U32(s.colours[1]).U32(s.colours[3]).U32(s.colours[4]);
    o.Time7(s.created).Time7(s.modified);
    return o;
}

// The text is not padded yet; Bytes::Header brings it to its full size. For version 5 it has 22
// characters, so 78 spaces follow.
inline std::string PcHeader(int version)
{
    return "Version=" + std::to_string(version) + ";Platform=PC;";
}

} // namespace report_bytes
