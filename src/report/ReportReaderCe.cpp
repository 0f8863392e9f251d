// The body of report files written by the handheld edition (platform CE): its own field order,
// no meter name, link, author or position reserve, and fixed graph colours.
#include <cstdint>

#include "core/Archive.h"
#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFileFields.h"

namespace {

constexpr uint32_t kRed = 255;
constexpr uint32_t kBlack = 0;

} // namespace

void ReadCeBody(FieldReader& in, CCorvaneDoc& doc, int64_t version)
{
    Archive& ar = in.archive();
    int32_t unused = 0;
    std::u16string title; // the report's title comes from the file name
    in.Int("cycles", doc.cycles);
    in.Int("plannedCount", doc.plannedCount);
    doc.protocol.clear();
    ReadProtocolEntries(in, doc.protocol, true);
    in.Text("title", title);
    in.Text("note", doc.note);
    in.Int("reportFamily", doc.reportFamily);
    in.Int("sensorKind", doc.sensorKind);
    in.Int("reserved (after sensorKind)", unused);
    in.Int("specificKind", doc.specificKind);
    in.Int("driftCorrection", doc.driftCorrection);
    in.Int("sameSampleValue", doc.sameSampleValue);
    in.Int("fdCalculation", doc.fdCalculation);
    in.Int("containerCorrection", doc.containerCorrection);
    in.Decimal("specificReference", doc.specificReference);
    in.Decimal("constantSampleValue", doc.constantSampleValue);
    in.Decimal("containerSusceptibility", doc.containerSusceptibility);
    in.Int("autoGrid", doc.autoGrid);
    in.Int("reserved (after autoGrid)", unused);
    in.Decimal("gridIncrementX", doc.gridIncrementX);
    in.Decimal("gridIncrementY", doc.gridIncrementY);
    in.Decimal("gridStartX", doc.gridStartX);
    in.Decimal("gridStartY", doc.gridStartY);
    in.Int("gridColumns", doc.gridColumns);
    in.Int("gridRows", doc.gridRows);
    in.Int("depthInterruption", doc.depthInterruption);
    in.Int("autoDepth", doc.autoDepth);
    in.Decimal("depthStart", doc.depthStart);
    in.Decimal("depthIncrement", doc.depthIncrement);
    in.Decimal("maxDepth", doc.maxDepth);
    in.Int("tableColumns", doc.tableColumns);
    in.Int("notationExponent", doc.notationExponent);
    in.Int("notationDigits", doc.notationDigits);
    in.Int("notationStyle", doc.notationStyle);
    in.Field("physicalQuantity", [&] { physicalQuantity = ar.ReadInt(); });
    ReadUnitTable(in, doc);
    in.Int("graphKind", doc.graphKind);
    in.Colour("graphBackgroundColour", doc.graphBackgroundColour);
    in.Colour("graphAxisColour", doc.graphAxisColour);
    in.Colour("gridLowestColour", doc.gridLowestColour);
    in.Colour("gridHighestColour", doc.gridHighestColour);
    // The handheld's plot and axis colours do not carry over to the desktop graph.
    doc.graphPlotColour = kRed;
    doc.graphAxisColour = kBlack;
    in.Time("createdTime", doc.createdTime);
    in.Time("modifiedTime", doc.modifiedTime);

    if (version < 2) {
        // Early handheld files had no comment column setting and set the GPS columns together.
        doc.tableColumns |= ColComment;
        if (doc.tableColumns & (ColLatitude | ColLongitude))
            doc.tableColumns |= ColLatitude | ColLongitude;
    }
}
