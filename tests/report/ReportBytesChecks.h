/*
 * Turns one Settings value into the bytes of a PC or CE report, loads such bytes into a
 * CCorvaneDoc and compares the document with the same Settings. A test passes the result of PcFile
 * or CeFile to Read, then calls ExpectPcSettings for the PC layout or ExpectCommonSettings for
 * what both layouts hold. FillFrom goes the other way and sets up a document from the Settings
 * without any file. The physical quantity lives outside the document, in a variable that FillFrom
 * sets and the checks read, so it is shared by all documents of a test.
 */
#pragma once
// Report fixtures as files and the checks that a report holds a fixture's settings.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/Archive.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "ReportBytes.h"

namespace report_bytes {

inline ReportReadResult Read(const Bytes& file, CCorvaneDoc& doc)
{
    Archive ar = Archive::ForLoading(file.b);
    return ReadReport(ar, doc);
}

// Overwrites the repeat and gps options the caller passed, because the version decides them:
// version 3 has neither, version 4 has gps only, version 5 has both. Other options reach
// StoreBytes as given.
inline Bytes PcFile(int version, const Settings& s, const std::vector<Record>& records,
             StoreOptions o = {})
{
    o.repeat = version >= 5;
    o.gps = version >= 4;
    return Bytes().Header(PcHeader(version)).Append(PcBody(s, true)).Append(
        StoreBytes(records, o));
}

// Here repeat starts at version 3 and gps is always on, so the PC thresholds do not carry over.
// The protocol mode is a byte of its own between the header and the body.
inline Bytes CeFile(int version, const Settings& s, const std::vector<Record>& records, StoreOptions o = {})
{
    o.ce = true;
    o.repeat = version >= 3;
    o.gps = true;
    return Bytes()
        .Header("Version=" + std::to_string(version) + ";Platform=CE;")
        .U8(s.protocolMode ? 1 : 0)
        .Append(CeBody(s))
        .Append(StoreBytes(records, o));
}

// Compares every part even when valid is false, so two invalid decimals with different mantissas
// count as different.
inline bool SameDecimal(const CGreat& g, const Dec& d)
{
    return g.mantissa == d.mantissa && g.exponent == d.exponent && g.valid == d.valid &&
           g.maxDigits == d.maxDigits && g.resolutionExponent == d.resolution;
}

// The settings both layouts carry.
inline void ExpectCommonSettings(const CCorvaneDoc& doc, const Settings& s)
{
    EXPECT_EQ(doc.protocolMode, s.protocolMode);
    EXPECT_EQ(doc.cycles, s.cycles);
    EXPECT_EQ(doc.plannedCount, s.plannedCount);
    // Stops before the loop can index past the end of a shorter list. A failed ASSERT returns from
    // this function only: the remaining common checks are skipped, but the caller goes on.
    ASSERT_EQ(doc.protocol.size(), s.protocol.size());
    for (size_t i = 0; i < s.protocol.size(); ++i) {
        EXPECT_EQ(doc.protocol[i].iterations, std::get<1>(s.protocol[i]));
        EXPECT_EQ(doc.protocol[i].code, std::get<2>(s.protocol[i]));
        // FillFrom puts 99 here, so a zero after a round trip shows that the value did not travel
        // through the file.
        EXPECT_EQ(doc.protocol[i].spare, 0u);
    }
    EXPECT_EQ(doc.note, s.note);
    EXPECT_EQ(doc.reportFamily, s.reportFamily);
    // Not a member of doc: it holds whatever was set last, so check one document before loading or
    // filling another.
    EXPECT_EQ(physicalQuantity, s.physicalQuantity);
    EXPECT_EQ(doc.sensorKind, s.sensorKind);
    ASSERT_EQ(doc.unitTable.size(), s.units.size());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    for (size_t i = 0; i < s.units.size(); ++i)
        EXPECT_EQ(doc.unitTable[i], (structMeasureUnit{s.units[i].first, s.units[i].second}));
    EXPECT_EQ(doc.specificKind, s.specificKind);
    EXPECT_EQ(doc.driftCorrection, s.driftCorrection);
    EXPECT_EQ(doc.sameSampleValue, s.sameSampleValue);
    EXPECT_EQ(doc.containerCorrection, s.containerCorrection);
    // The order is the index into s.decimals, for example 3 is depthStart, and must stay the same
    // as in FillFrom.
    const CGreat* decimals[10] = {&doc.specificReference, &doc.constantSampleValue,
                                  &doc.containerSusceptibility, &doc.depthStart,
                                  &doc.depthIncrement, &doc.maxDepth, &doc.gridIncrementX,
                                  &doc.gridIncrementY, &doc.gridStartX, &doc.gridStartY};
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(SameDecimal(*decimals[i], s.decimals[i])) << "decimal " << i;
    EXPECT_EQ(doc.gridColumns, s.gridColumns);
    EXPECT_EQ(doc.gridRows, s.gridRows);
    EXPECT_EQ(doc.autoDepth, s.autoDepth);
    EXPECT_EQ(doc.depthInterruption, s.depthInterruption);
    EXPECT_EQ(doc.autoGrid, s.autoGrid);
    // Takes the first time by value, so that overwriting its weekday leaves the document
    // untouched.
    auto sameTime = [](SystemTime a, const SystemTime& b) {
        a.dayOfWeek = b.dayOfWeek; // not stored
        return a == b;
    };
    EXPECT_TRUE(sameTime(doc.createdTime, s.created));
    EXPECT_TRUE(sameTime(doc.modifiedTime, s.modified));
    EXPECT_EQ(doc.graphKind, s.graphKind);
    // Colours 1 and 2, axis and plot, are compared in ExpectPcSettings only.
    EXPECT_EQ(doc.graphBackgroundColour, s.colours[0]);
    EXPECT_EQ(doc.gridLowestColour, s.colours[3]);
    EXPECT_EQ(doc.gridHighestColour, s.colours[4]);
    EXPECT_EQ(doc.notationExponent, s.notationExponent);
    EXPECT_EQ(doc.notationDigits, s.notationDigits);
    EXPECT_EQ(doc.notationStyle, s.notationStyle);
}

inline void ExpectPcSettings(const CCorvaneDoc& doc, const Settings& s)
{
    ExpectCommonSettings(doc, s);
    // Needs a fixture with at least two protocol entries, the second with this period. 2500.75 is
    // exact in a float, so plain equality works.
    EXPECT_EQ(doc.protocol[1].period, 2500.75f);
    EXPECT_EQ(doc.meterName, s.meterName);
    EXPECT_EQ(doc.storedMeterInfo.link, s.link);
    EXPECT_EQ(doc.author, s.author);
    EXPECT_EQ(doc.positionReserve, s.positionReserve);
    EXPECT_EQ(doc.graphAxisColour, s.colours[1]);
    EXPECT_EQ(doc.graphPlotColour, s.colours[2]);
    EXPECT_EQ(doc.tableColumns, s.tableColumns);
}

// A report holding a fixture's settings (protocol entries get a non-zero spare, which is not
// saved).
inline CCorvaneDoc& FillFrom(CCorvaneDoc& doc, const Settings& s)
{
    doc.protocolMode = s.protocolMode;
    doc.cycles = s.cycles;
    doc.plannedCount = s.plannedCount;
    // Appends without clearing, so doc must come with an empty protocol. The tuple runs period,
    // iterations, code, while structCommand takes code first and period third.
    for (const auto& [period, iterations, code] : s.protocol)
        doc.protocol.push_back(structCommand{code, iterations, period, 99});
    doc.meterName = s.meterName;
    doc.storedMeterInfo.link = s.link;
    doc.author = s.author;
    doc.note = s.note;
    doc.reportFamily = s.reportFamily;
    physicalQuantity = s.physicalQuantity;
    doc.sensorKind = s.sensorKind;
    // Drops the units the document already holds, since the size must equal that of s.units in the
    // check.
    doc.unitTable.clear();
    for (const auto& [q, u] : s.units)
        doc.unitTable.push_back({q, u});
    doc.specificKind = s.specificKind;
    doc.driftCorrection = s.driftCorrection;
    doc.sameSampleValue = s.sameSampleValue;
    doc.containerCorrection = s.containerCorrection;
    doc.fdCalculation = s.fdCalculation;
    CGreat* decimals[10] = {&doc.specificReference, &doc.constantSampleValue,
                            &doc.containerSusceptibility, &doc.depthStart,
                            &doc.depthIncrement, &doc.maxDepth, &doc.gridIncrementX,
                            &doc.gridIncrementY, &doc.gridStartX, &doc.gridStartY};
    for (int i = 0; i < 10; ++i) {
        decimals[i]->mantissa = s.decimals[i].mantissa;
        decimals[i]->exponent = s.decimals[i].exponent;
        decimals[i]->valid = s.decimals[i].valid;
        decimals[i]->maxDigits = s.decimals[i].maxDigits;
        decimals[i]->resolutionExponent = s.decimals[i].resolution;
    }
    doc.gridColumns = s.gridColumns;
    doc.gridRows = s.gridRows;
    doc.autoDepth = s.autoDepth;
    doc.depthInterruption = s.depthInterruption;
    doc.autoGrid = s.autoGrid;
    doc.positionReserve = s.positionReserve;
    // Only the creation time is copied. ExpectCommonSettings also compares modifiedTime with
    // s.modified, so that one has to be set elsewhere.
    doc.createdTime = s.created;
    doc.graphKind = s.graphKind;
    doc.graphBackgroundColour = s.colours[0];
    doc.graphAxisColour = s.colours[1];
    doc.graphPlotColour = s.colours[2];
    doc.gridLowestColour = s.colours[3];
    doc.gridHighestColour = s.colours[4];
    doc.tableColumns = s.tableColumns;
    doc.notationExponent = s.notationExponent;
    doc.notationDigits = s.notationDigits;
    doc.notationStyle = s.notationStyle;
    return doc;
}

} // namespace report_bytes
