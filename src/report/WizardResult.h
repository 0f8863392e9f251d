#pragma once
// WizardResult: the answers of the new-report wizard, as the wizard hands them to a new report.
// Plain values; the wizard's real numbers stay doubles here and become CGreat in the report.
#include <cstdint>
#include <string>
#include <vector>

#include "core/MeterInfo.h"
#include "report/Protocol.h"
#include "report/CorvaneDocTypes.h"

struct WizardResult {
    // Meter and protocol.
    std::u16string meterName;
    structMeterInfo meterInfo;
    int64_t storedMeterIndex = -1; // -1 none, -2 manual entry
    Protocol protocol;
    bool protocolMode = true;
    int64_t cycles = 1;
    int64_t plannedCount = 0;

    // Report.
    std::u16string author;
    std::u16string note; // "Extra Information:"
    int64_t reportFamily = 0;
    int64_t physicalQuantity = 1;
    int64_t sensorKind = 0;

    // Corrections.
    int64_t specificKind = 0;
    int32_t driftCorrection = 0;
    int32_t sameSampleValue = 0;
    int32_t containerCorrection = 0;
    int32_t fdCalculation = 0;
    double specificReference = 0.0;
    double constantSampleValue = 0.0;
    double containerSusceptibility = 0.0; // already negated by the correction page

    // Positions.
    double depthStart = 0.0;
    double depthIncrement = 0.0;
    double maxDepth = 0.0;
    double gridIncrementX = 0.0;
    double gridIncrementY = 0.0;
    double gridStartX = 0.0;
    double gridStartY = 0.0;
    double gridSizeX = 0.0;
    double gridSizeY = 0.0;
    int32_t gridColumns = 0;
    int32_t gridRows = 0;
    int32_t autoDepth = 0;
    int32_t depthInterruption = 0;
    int32_t autoGrid = 0;
    int32_t positionReserve = 0;

    // Graph, table and notation.
    int64_t graphKind = 0;
    uint32_t graphBackgroundColour = 0;
    uint32_t graphAxisColour = 0;
    uint32_t graphPlotColour = 0;
    uint32_t gridLowestColour = 0;
    uint32_t gridHighestColour = 0;
    int64_t tableColumns = 0;
    int64_t notationExponent = -4;
    int64_t notationDigits = 4;
    int64_t notationStyle = 0;
    std::vector<structMeasureUnit> unitTable;
};
