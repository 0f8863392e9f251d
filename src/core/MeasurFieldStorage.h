#pragma once
// How index elements are held inside a CSortedArray: decimal keys and positions are packed to
// their file widths (32-bit exponent, precision fields and id), timestamps keep their file time
// beside them for fast comparison. Every packed form holds exactly what the file form holds, so
// an index read from a file is written back byte for byte.
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "core/FileTime.h"
#include "core/MeasurField.h"

namespace measur_storage
{

struct PackedGreat {
    double mantissa;
    int32_t exponent;
    int32_t maxDigits;
    int32_t resolutionExponent;
    bool valid;

    static PackedGreat From(const CGreat& g)
    {
        return {g.mantissa, static_cast<int32_t>(g.exponent), static_cast<int32_t>(g.maxDigits),
                static_cast<int32_t>(g.resolutionExponent), g.valid};
    }
    CGreat ToGreat() const
    {
        CGreat g;
        g.mantissa = mantissa;
        g.exponent = exponent;
        g.maxDigits = maxDigits;
        g.resolutionExponent = resolutionExponent;
        g.valid = valid;
        return g;
    }
};

} // namespace measur_storage

// The general form: the element as it is.
template <class K> struct MeasurFieldStorage {
    using Field = CMeasurField<K>;
    using Stored = CMeasurField<K>;
    using Probe = K;

    static Stored Pack(const Field& e) { return e; }
    static Field Unpack(const Stored& s) { return s; }
    static int64_t Id(const Stored& s) { return s.id; }
    static const Probe& MakeProbe(const K& key) { return key; }
    static bool Before(const Stored& s, const Probe& key) { return MeasurKeyOrder<K>::Less(s.key, key); }
    static bool Before(const Stored& a, const Stored& b) { return MeasurKeyOrder<K>::Less(a.key, b.key); }
    static bool SameKey(const Stored& s, const K& key) { return MeasurKeyOrder<K>::Equal(s.key, key); }
    // Whether the key keeps the order a strict weak ordering (so any correct search agrees).
    static bool WellBehaved(const Stored&) { return true; }
};

template <> struct MeasurFieldStorage<CGreat> {
    using Field = CMeasurField<CGreat>;
    struct Stored {
        measur_storage::PackedGreat key;
        int32_t id;
    };
    using Probe = CGreat;

    static Stored Pack(const Field& e)
    {
        return {measur_storage::PackedGreat::From(e.key), static_cast<int32_t>(e.id)};
    }
    static Field Unpack(const Stored& s) { return Field{s.id, s.key.ToGreat()}; }
    static int64_t Id(const Stored& s) { return s.id; }
    static const Probe& MakeProbe(const CGreat& key) { return key; }
    static bool Before(const Stored& s, const Probe& key) { return s.key.ToGreat().Less(key); }
    static bool Before(const Stored& a, const Stored& b) { return a.key.ToGreat().Less(b.key.ToGreat()); }
    static bool SameKey(const Stored& s, const CGreat& key)
    {
        return s.key.mantissa == key.mantissa && s.key.exponent == key.exponent;
    }
    // A mantissa that is not a number is neither before nor after anything.
    static bool WellBehaved(const Stored& s) { return !std::isnan(s.key.mantissa); }
};

template <> struct MeasurFieldStorage<CGreatPoint> {
    using Field = CMeasurField<CGreatPoint>;
    struct Stored {
        measur_storage::PackedGreat x;
        measur_storage::PackedGreat y;
        int32_t id;
    };
    using Probe = CGreatPoint;

    static Stored Pack(const Field& e)
    {
        return {measur_storage::PackedGreat::From(e.key.x), measur_storage::PackedGreat::From(e.key.y),
                static_cast<int32_t>(e.id)};
    }
    static Field Unpack(const Stored& s) { return Field{s.id, {s.x.ToGreat(), s.y.ToGreat()}}; }
    static int64_t Id(const Stored& s) { return s.id; }
    static const Probe& MakeProbe(const CGreatPoint& key) { return key; }
    static bool Before(const Stored& s, const Probe& key)
    {
        return MeasurKeyOrder<CGreatPoint>::Less({s.x.ToGreat(), s.y.ToGreat()}, key);
    }
    static bool Before(const Stored& a, const Stored& b)
    {
        return Before(a, CGreatPoint{b.x.ToGreat(), b.y.ToGreat()});
    }
    static bool SameKey(const Stored& s, const CGreatPoint& key)
    {
        return s.x.mantissa == key.x.mantissa && s.x.exponent == key.x.exponent &&
               s.y.mantissa == key.y.mantissa && s.y.exponent == key.y.exponent;
    }
    // Zero x values with different exponents are neither equal nor ordered, which makes y
    // count for some pairs and not for others.
    static bool WellBehaved(const Stored& s)
    {
        return !std::isnan(s.x.mantissa) && !std::isnan(s.y.mantissa) &&
               (s.x.mantissa != 0.0 || s.x.exponent == 0);
    }
};

template <class TimeKey> struct MeasurTimeStorage {
    using Field = CMeasurField<TimeKey>;
    struct Stored {
        uint64_t fileTime; // 0 when the timestamp cannot be converted
        SystemTime time;
        int32_t id;
    };
    using Probe = uint64_t;

    static Stored Pack(const Field& e)
    {
        return {FileTimeOrZero(e.key.time), e.key.time, static_cast<int32_t>(e.id)};
    }
    static Field Unpack(const Stored& s) { return Field{s.id, TimeKey{s.time}}; }
    static int64_t Id(const Stored& s) { return s.id; }
    static Probe MakeProbe(const TimeKey& key) { return FileTimeOrZero(key.time); }
    static bool Before(const Stored& s, Probe key) { return s.fileTime < key; }
    static bool Before(const Stored& a, const Stored& b) { return a.fileTime < b.fileTime; }
    static bool SameKey(const Stored& s, const TimeKey& key)
    {
        return s.fileTime == FileTimeOrZero(key.time);
    }
    static bool WellBehaved(const Stored&) { return true; }
};

template <> struct MeasurFieldStorage<CTimeEx> : MeasurTimeStorage<CTimeEx> {
};
template <> struct MeasurFieldStorage<CDateEx> : MeasurTimeStorage<CDateEx> {
};

// Texts keep their first four code units as one number beside them, so that most comparisons
// are decided without reaching the characters.
template <> struct MeasurFieldStorage<std::u16string> {
    using Field = CMeasurField<std::u16string>;
    struct Stored {
        std::u16string key;
        uint64_t head = 0;
        int32_t id = -1;
    };
    struct Probe {
        const std::u16string& key;
        uint64_t head;
    };

    static uint64_t Head(const std::u16string& text)
    {
        uint64_t head = 0;
        for (size_t i = 0; i < 4; ++i)
            head = (head << 16) | (i < text.size() ? static_cast<uint16_t>(text[i]) : 0u);
        return head;
    }
    static Stored Pack(const Field& e) { return {e.key, Head(e.key), static_cast<int32_t>(e.id)}; }
    static Stored Pack(Field&& e)
    {
        const uint64_t head = Head(e.key);
        return {std::move(e.key), head, static_cast<int32_t>(e.id)};
    }
    static Field Unpack(const Stored& s) { return Field{s.id, s.key}; }
    static int64_t Id(const Stored& s) { return s.id; }
    static Probe MakeProbe(const std::u16string& key) { return {key, Head(key)}; }
    // Equal heads leave it to the whole texts (a shorter text and one with U+0000 share heads).
    static bool Before(const Stored& s, const Probe& p)
    {
        return s.head != p.head ? s.head < p.head : s.key < p.key;
    }
    static bool Before(const Stored& a, const Stored& b)
    {
        return a.head != b.head ? a.head < b.head : a.key < b.key;
    }
    static bool SameKey(const Stored& s, const std::u16string& key) { return s.key == key; }
    static bool WellBehaved(const Stored&) { return true; }
};
