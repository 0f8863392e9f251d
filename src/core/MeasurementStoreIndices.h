#pragma once
// The fifteen indices of the measurement store, in the order in which the store keeps, writes
// and reads them, with the table column bit that selects each as a row order and the key each
// takes from a record. Private to the store's own sources.
#include <cstdint>
#include <string>

#include "core/Measurement.h"
#include "core/SortedArray.h"
#include "core/TableColumn.h"

struct StoreIndices {
    static constexpr int kTimeIndex = 3;
    static constexpr int kValueIndex = 6;
    static constexpr int kPositionIndex = 11;
    static constexpr int kXIndex = 12;
    static constexpr int kYIndex = 13;
    static constexpr int kLongitudeIndex = 14;
    static constexpr int kLatitudeIndex = 15;

    CSortedArray<CMeasurField<std::u16string>> sampleId;
    CSortedArray<CMeasurField<std::u16string>> comment;
    CSortedArray<CMeasurField<CTimeEx>> time;
    CSortedArray<CMeasurField<CDateEx>> date;
    CSortedArray<CMeasurField<CGreat>> rawValue;
    CSortedArray<CMeasurField<CGreat>> value;
    CSortedArray<CMeasurField<CGreat>> sampleValue;
    CSortedArray<CMeasurField<CGreat>> depth;
    CSortedArray<CMeasurField<CGreat>> correctionOffset;
    CSortedArray<CMeasurField<int64_t>> specificKind;
    CSortedArray<CMeasurField<CGreatPoint>> position;
    CSortedArray<CMeasurField<CGreat>> x;
    CSortedArray<CMeasurField<CGreat>> y;
    CSortedArray<CMeasurField<CGreat>> longitude;
    CSortedArray<CMeasurField<CGreat>> latitude;

    // Calls f(number, column bit or 0, index, key of a record) for every index in table order.
    template <class F>
    void Visit(F&& f)
    {
        f(1, ColSampleId, sampleId, [](const CMeasurement& m) { return m.sampleId; });
        f(2, ColComment, comment, [](const CMeasurement& m) { return m.comment; });
        f(3, ColTime, time, [](const CMeasurement& m) { return CTimeEx{m.timestamp}; });
        f(4, ColDate, date, [](const CMeasurement& m) { return CDateEx{m.timestamp}; });
        f(5, ColRawMeas, rawValue, [](const CMeasurement& m) { return m.rawValue; });
        f(6, ColMeas, value, [](const CMeasurement& m) { return m.value; });
        f(7, ColSampleVariable, sampleValue, [](const CMeasurement& m) { return m.sampleValue; });
        f(8, ColDepth, depth, [](const CMeasurement& m) { return m.z; });
        f(9, ColCorrOffset, correctionOffset,
          [](const CMeasurement& m) { return m.correctionOffset; });
        // The factor column's bit orders by the specific-correction kind.
        f(10, ColCorrFactor, specificKind, [](const CMeasurement& m) { return m.specificKind; });
        f(11, ColPosition, position, [](const CMeasurement& m) { return CGreatPoint{m.x, m.y}; });
        f(12, 0, x, [](const CMeasurement& m) { return m.x; });
        f(13, 0, y, [](const CMeasurement& m) { return m.y; });
        f(14, ColLongitude, longitude,
          [](const CMeasurement& m) { return CGreat(m.gpsFix.longitude); });
        f(15, ColLatitude, latitude,
          [](const CMeasurement& m) { return CGreat(m.gpsFix.latitude); });
    }

    // Calls f(index, key of a record) for the one index with this number.
    template <class F>
    void VisitNumber(int number, F&& f)
    {
        Visit([&](int n, int64_t, auto& index, auto keyOf) {
            if (n == number)
                f(index, keyOf);
        });
    }

    // Index number of a row order column bit, or 0.
    static constexpr int NumberOfColumn(int64_t column)
    {
        switch (column) {
        case ColSampleId: return 1;
        case ColComment: return 2;
        case ColTime: return 3;
        case ColDate: return 4;
        case ColRawMeas: return 5;
        case ColMeas: return 6;
        case ColSampleVariable: return 7;
        case ColDepth: return 8;
        case ColCorrOffset: return 9;
        case ColCorrFactor: return 10;
        case ColPosition: return 11;
        case ColLongitude: return 14;
        case ColLatitude: return 15;
        default: return 0;
        }
    }
};
