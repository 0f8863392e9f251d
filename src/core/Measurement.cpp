/*
 * Gives a measurement record value semantics and keeps its corrected value and validity flag in
 * step with the raw reading. Copies run through CopyFrom(), which derives isValid again, while
 * moves carry the flag along unchanged. A new reading enters through SetRawValue(), which computes
 * value and then judges the whole record; a later change of factor or offset goes through
 * RecomputeValue(), which touches value but not isValid. CheckValid() only reads fields, so it has
 * to run after they are set.
 */
#include "core/Measurement.h"

#include "core/Archive.h"
#include "core/FileTime.h"
#include "core/Vocabulary.h"

CMeasurement::CMeasurement() : timestamp(SystemTime::NowUtc()) {}

CMeasurement::CMeasurement(const CMeasurement& other)
{
    CopyFrom(other);
}

CMeasurement& CMeasurement::operator=(const CMeasurement& other)
{
    // Self-assignment skips CopyFrom(), so it does not re-derive isValid either.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void CMeasurement::ResetRecord()
{
    // The move assignment below overwrites these three as well, so they are saved first and put
    // back afterwards.
    const bool keepSelected = selected;
    const bool keepPointed = pointed;
    const int64_t keepRow = rowPosition;
    *this = CMeasurement(); // a move: keeps the fresh record's isValid (false)
    selected = keepSelected;
    pointed = keepPointed;
    rowPosition = keepRow;
}

// The list is written by hand: a field added to the class but not here would keep its default, or
// its previous content, in every copy.
void CMeasurement::CopyFrom(const CMeasurement& other)
{
    sampleId = other.sampleId;
    comment = other.comment;
    quantity = other.quantity;
    sensor = other.sensor;
    entryState = other.entryState;
    unit = other.unit;
    measurementId = other.measurementId;
    repeatOf = other.repeatOf;
    partnerId = other.partnerId;
    protocolCode = other.protocolCode;
    frequency = other.frequency;
    timestamp = other.timestamp;
    sampleReference = other.sampleReference;
    sampleValue = other.sampleValue;
    specificKind = other.specificKind;
    x = other.x;
    y = other.y;
    z = other.z;
    gridIndex = other.gridIndex;
    spareInt = other.spareInt;
    spareFlag = other.spareFlag;
    gpsFix = other.gpsFix;
    rawValue = other.rawValue;
    value = other.value;
    correctionFactor = other.correctionFactor;
    correctionOffset = other.correctionOffset;
    selected = other.selected;
    pointed = other.pointed;
    rowPosition = other.rowPosition;
    // This runs last because it judges the fields just copied; other.isValid is never read, so a
    // copy can differ from its source in this flag.
    isValid = CheckValid();
}

void CMeasurement::SetRawValue(const CGreat& raw, int64_t newQuantity, int64_t newUnit,
                               int64_t newEntryState)
{
    rawValue = raw;
    timestamp = SystemTime::NowUtc();
    quantity = newQuantity;
    unit = newUnit;
    entryState = newEntryState;
    // On copies, so that the stored raw value keeps its own precision fields.
    CGreat product = CGreat(raw).Multiply(correctionFactor);
    value = product.Add(correctionOffset);
    isValid = CheckValid();
}

CGreat CMeasurement::SetCorrectionFactor(const CGreat& factor)
{
    correctionFactor = factor;
    // Recomputing comes before the return, so the caller's copy of rawValue already has the
    // widened precision fields.
    RecomputeValue();
    return rawValue;
}

CGreat CMeasurement::SetCorrectionOffset(const CGreat& offset)
{
    correctionOffset = offset;
    RecomputeValue();
    return rawValue;
}

void CMeasurement::RecomputeValue()
{
    // The stored raw value is the left operand on purpose: its precision fields widen to the
    // offset's, which later displays of the raw value rely on.
    CGreat sum = rawValue.Add(correctionOffset);
    // With raw 10, offset 3 and factor 2, the sum is 13 and value becomes 26.
    value = sum.Multiply(correctionFactor);
}

void CMeasurement::SetSampleInfo(const CGreat& reference, const CGreat& sample, int64_t kind)
{
    sampleReference = reference;
    sampleValue = sample;
    specificKind = kind;
}

void CMeasurement::SetXY(const CGreat& newX, const CGreat& newY)
{
    x = newX;
    y = newY;
}

void CMeasurement::SetDepth(const CGreat& depth)
{
    z = depth;
}

void CMeasurement::GetPosition(CGreat* outX, CGreat* outY, CGreat* outZ) const
{
    if (outX)
        *outX = x;
    if (outY)
        *outY = y;
    if (outZ)
        *outZ = z;
}

bool CMeasurement::CheckValid() const
{
    // The unsigned cast turns a negative sensor into a huge number, so one comparison rejects both
    // -1 and 10.
    if (entryState == 0 && static_cast<uint64_t>(sensor) > 9)
        return false;
    if (!rawValue.valid || !value.valid)
        return false;
    if (!IsKnownCode(quantity))
        return false;
    if (quantity == 1)
        return unit == 0 || unit == 1 || unit == 3;
    if (quantity == 2)
        return unit == 3;
    return true;
}

bool CMeasurement::TimestampLess(const SystemTime& a, const SystemTime& b)
{
    // Two times that both fail to convert are equal here, and neither is less than the other.
    return FileTimeOrZero(a) < FileTimeOrZero(b);
}

bool CMeasurement::TimestampEqual(const SystemTime& a, const SystemTime& b)
{
    return FileTimeOrZero(a) == FileTimeOrZero(b);
}
