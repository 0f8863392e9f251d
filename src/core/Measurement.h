#pragma once
// CMeasurement: one recorded measurement. What was measured (raw reading, corrected value and
// the factor and offset that link them), when (UTC timestamp), where (x, y, depth), under which
// name, with the sample information of a specific correction, an optional GPS fix read from
// files, and the bookkeeping the acquisition, the table and the store need.
//
// Records are values: copies are made freely (a copy re-checks validity, see CopyFrom).
#include <cstdint>
#include <string>

#include "core/Great.h"
#include "core/SystemTime.h"

class Archive;

// A GPS fix; only ever filled from report files.
struct structGpsFix {
    SystemTime gpsTime;
    double latitude = 0.0;
    double longitude = 0.0;
    int32_t gpsData[3] = {0, 0, 0};

    bool operator==(const structGpsFix&) const = default;
};

// Report file platforms, as named in the file header.
inline constexpr int kPlatformPC = 1;
inline constexpr int kPlatformCE = 2;

class CMeasurement {
public:
    std::u16string sampleId = u" ";
    std::u16string comment = u" ";
    int64_t quantity = -1;      // 1 susceptibility, 2 time period (a command code)
    int64_t sensor = -1;        // sensor kind of the report when recorded (0..9)
    int64_t entryState = 1;     // 1 constructed, 0 read or typed in, -1 discarded by an abort
    int64_t unit = -1;          // unit code of the value
    int64_t measurementId = -1; // key in the store, 1..65535
    int64_t repeatOf = -1;      // > 0: the repeat group of a repeated measurement
    int64_t partnerId = -1;     // id of the LF/HF partner reading (not saved)
    int64_t protocolCode = -1;  // protocol command that produced the record (not saved)
    uint32_t frequency = 0;     // 1 low, 2 high frequency reading (not saved)
    SystemTime timestamp;       // UTC
    CGreat sampleReference{0};
    CGreat sampleValue{0};
    int64_t specificKind = 0;
    CGreat x{0};
    CGreat y{0};
    CGreat z{0}; // depth
    int32_t gridIndex = 0;
    int32_t spareInt = 0;   // carried through files unchanged
    bool spareFlag = false; // carried through files unchanged
    structGpsFix gpsFix;
    CGreat rawValue{0};
    CGreat value{0};
    CGreat correctionFactor{1};
    CGreat correctionOffset{0};
    bool isValid = false;
    bool selected = false;   // row selected in the table (not saved)
    bool pointed = false;    // the pointed record (not saved)
    int64_t rowPosition = -1; // position in the store's current row order

    // All defaults, timestamp = now (UTC).
    CMeasurement();
    // Copies are CopyFrom: every field, then isValid = CheckValid().
    CMeasurement(const CMeasurement& other);
    CMeasurement& operator=(const CMeasurement& other);
    // Moves keep every field as it is (isValid included), so a record read from a file keeps
    // the validity it was saved with.
    CMeasurement(CMeasurement&&) noexcept = default;
    CMeasurement& operator=(CMeasurement&&) noexcept = default;
    virtual ~CMeasurement() = default;

    // Back to the defaults (timestamp = now), except selected, pointed and rowPosition.
    void ResetRecord();
    // Copies every field, then isValid = CheckValid().
    void CopyFrom(const CMeasurement& other);

    // Stores a reading: rawValue, timestamp = now, the three codes, value = raw * factor +
    // offset, isValid = CheckValid(). Meters and manual entry pass quantity 1, unit 0, state 0.
    void SetRawValue(const CGreat& raw, int64_t quantity, int64_t unit, int64_t entryState);
    // Store the correction, then RecomputeValue(); both answer a copy of rawValue.
    CGreat SetCorrectionFactor(const CGreat& factor);
    CGreat SetCorrectionOffset(const CGreat& offset);
    // value = (rawValue + correctionOffset) * correctionFactor. The addition widens the stored
    // rawValue's precision fields. isValid is left as it is.
    void RecomputeValue();

    void SetSampleInfo(const CGreat& reference, const CGreat& sample, int64_t kind);
    void SetXY(const CGreat& newX, const CGreat& newY);
    void SetDepth(const CGreat& depth);

    CGreat GetRawValue() const { return rawValue; }
    CGreat GetValue() const { return value; }
    CGreat GetCorrectionFactor() const { return correctionFactor; }
    CGreat GetCorrectionOffset() const { return correctionOffset; }
    CGreat GetSampleReference() const { return sampleReference; }
    CGreat GetSampleValue() const { return sampleValue; }
    CGreat GetX() const { return x; }
    CGreat GetY() const { return y; }
    CGreat GetDepth() const { return z; }
    CGreatPoint GetXY() const { return CGreatPoint{x, y}; }
    // Fills whichever of the three outputs is not null.
    void GetPosition(CGreat* outX, CGreat* outY, CGreat* outZ) const;
    std::u16string GetSampleId() const { return sampleId; }
    std::u16string GetComment() const { return comment; }

    // True when: entryState != 0 or sensor is 0..9; rawValue and value are valid; quantity is a
    // known command code; quantity 1 has unit 0, 1 or 3 and quantity 2 has unit 3.
    bool CheckValid() const;

    // Timestamps compared as 64-bit file times; one that cannot be converted counts as 0.
    static bool TimestampLess(const SystemTime& a, const SystemTime& b);
    static bool TimestampEqual(const SystemTime& a, const SystemTime& b);

    // Writes every field, or reads them with the version rules of the file: repeatOf only for
    // (CE and version >= 3) or (PC and version >= 5), the GPS fix only for version >= 4 or CE.
    // fileVersion is -1 for a file without header. Reading clears selected and keeps isValid as
    // read. Answers ar.ok().
    virtual bool Serialize(Archive& ar, int fileVersion, int platform);
};
