#pragma once
// CMeasurField<K>: one element of a store index, the id of a record and a key copied from it,
// plus the key types of the indices and the order each index keeps.
#include <cstdint>
#include <string>

#include "core/Great.h"
#include "core/Measurement.h"
#include "core/SystemTime.h"

// The timestamp as the key of the time and the date index (both order by the whole timestamp).
struct CTimeEx {
    SystemTime time;
};
struct CDateEx {
    SystemTime time;
};

template <class K>
class CMeasurField {
public:
    using KeyType = K;
    int64_t id = -1; // measurementId of the record the key was taken from
    K key{};
};

// Order and equality of index keys. Less decides where Insert puts a key; Equal is used by
// InsertUnique and Find.
template <class K>
struct MeasurKeyOrder;

// Text: by UTF-16 code units as unsigned numbers, a prefix first, case-sensitive.
template <>
struct MeasurKeyOrder<std::u16string> {
    static bool Less(const std::u16string& a, const std::u16string& b) { return a < b; }
    static bool Equal(const std::u16string& a, const std::u16string& b) { return a == b; }
};

template <>
struct MeasurKeyOrder<CTimeEx> {
    static bool Less(const CTimeEx& a, const CTimeEx& b)
    {
        return CMeasurement::TimestampLess(a.time, b.time);
    }
    static bool Equal(const CTimeEx& a, const CTimeEx& b)
    {
        return CMeasurement::TimestampEqual(a.time, b.time);
    }
};

template <>
struct MeasurKeyOrder<CDateEx> {
    static bool Less(const CDateEx& a, const CDateEx& b)
    {
        return CMeasurement::TimestampLess(a.time, b.time);
    }
    static bool Equal(const CDateEx& a, const CDateEx& b)
    {
        return CMeasurement::TimestampEqual(a.time, b.time);
    }
};

// Decimal values: ascending by Less; equal when mantissa and exponent are.
template <>
struct MeasurKeyOrder<CGreat> {
    static bool Less(const CGreat& a, const CGreat& b) { return a.Less(b); }
    static bool Equal(const CGreat& a, const CGreat& b)
    {
        return a.mantissa == b.mantissa && a.exponent == b.exponent;
    }
};

template <>
struct MeasurKeyOrder<int64_t> {
    static bool Less(int64_t a, int64_t b) { return a < b; }
    static bool Equal(int64_t a, int64_t b) { return a == b; }
};

// Positions: descending by x, and for equal x descending by y.
template <>
struct MeasurKeyOrder<CGreatPoint> {
    static bool Less(const CGreatPoint& a, const CGreatPoint& b)
    {
        if (a.x.Greater(b.x))
            return true;
        return MeasurKeyOrder<CGreat>::Equal(a.x, b.x) && a.y.Greater(b.y);
    }
    static bool Equal(const CGreatPoint& a, const CGreatPoint& b)
    {
        return MeasurKeyOrder<CGreat>::Equal(a.x, b.x) && MeasurKeyOrder<CGreat>::Equal(a.y, b.y);
    }
};
