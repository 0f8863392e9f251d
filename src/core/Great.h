#pragma once
// CGreat: a decimal value held as a double mantissa in [1, 10) and a separate power of ten,
// with the digit budget and resolution that steer its text forms, a validity flag, its own
// arithmetic and ordering, and the 21-byte binary form of report files.
//
// The rules are deliberately literal (powers of ten by repeated multiplication, no
// renormalisation after rounding, widening of the left operand in arithmetic): report files,
// tables and exports depend on the exact digits they produce.
#include <cstdint>
#include <string>
#include <string_view>

class Archive;

class CGreat {
public:
    // Field order is the order of the record; see Serialize for the file form.
    int64_t maxDigits = 8;            // digit budget of the text forms
    int64_t resolutionExponent = -10; // power of ten of the smallest significant digit
    int64_t exponent = 0;             // value = mantissa * 10^exponent, kept within -60..+60
    double mantissa = 0.0;            // 1 <= |mantissa| < 10, or exactly 0
    bool valid = false;               // false for a non-finite mantissa or a clamped exponent

    static constexpr int64_t kExponentLimit = 60;

    // Default: mantissa 0, exponent 0, invalid, maxDigits 8, resolutionExponent -10.
    CGreat() = default;
    CGreat(const CGreat&) = default;
    CGreat& operator=(const CGreat&) = default;

    // Integers: resolutionExponent 0. Unsigned values go through double first.
    CGreat(int n) : CGreat(static_cast<int64_t>(n)) {}
    CGreat(long n);
    CGreat(long long n) : CGreat(static_cast<long>(n)) {}
    CGreat(unsigned n) : CGreat(static_cast<unsigned long long>(n)) {}
    CGreat(unsigned long n) : CGreat(static_cast<unsigned long long>(n)) {}
    CGreat(unsigned long long n);
    // Doubles: resolutionExponent -10.
    CGreat(double x);
    // Decimal text: optional sign, digits and points only; anything else gives an invalid zero.
    explicit CGreat(std::u16string_view text);

    // Copies all five fields, then recomputes valid.
    void Assign(const CGreat& other);
    void Assign(int n) { Assign(static_cast<int64_t>(n)); }
    void Assign(int64_t n);
    void Assign(double x);

    // Brings the mantissa into [1, 10) (a zero keeps its exponent), clamps the exponent to
    // +-60 and sets valid.
    void Normalise();

    // Arithmetic returns a new value. Add, Subtract, Multiply(CGreat) and Divide(CGreat) also
    // widen this left operand: its resolutionExponent becomes the smaller and its maxDigits the
    // larger of the two operands' (which is why they are not const).
    CGreat Add(CGreat other);
    CGreat Add(int n) { return Add(static_cast<int64_t>(n)); }
    CGreat Add(int64_t n);
    CGreat Subtract(CGreat other);
    CGreat Multiply(CGreat other);
    CGreat Multiply(int n) { return Multiply(static_cast<int64_t>(n)); }
    CGreat Multiply(int64_t n);
    CGreat Multiply(double x);
    CGreat Divide(CGreat other);
    CGreat Divide(int n) { return Divide(static_cast<int64_t>(n)); }
    CGreat Divide(int64_t n);
    CGreat Divide(double x);
    CGreat Negate() const;
    CGreat Square() const;
    CGreat SquareRoot() const;

    CGreat operator+(const CGreat& other) { return Add(other); }
    CGreat operator-(const CGreat& other) { return Subtract(other); }
    CGreat operator*(const CGreat& other) { return Multiply(other); }
    CGreat operator/(const CGreat& other) { return Divide(other); }
    CGreat operator-() const { return Negate(); }

    // Ordering by mantissa and exponent only (valid and the precision fields are ignored).
    bool Less(const CGreat& other) const;
    bool Greater(const CGreat& other) const;
    bool operator<(const CGreat& other) const { return Less(other); }
    bool operator>(const CGreat& other) const { return Greater(other); }

    bool IsZero() const;    // mantissa 0 and exponent 0
    bool IsNonZero() const; // !IsZero()
    bool IsNegative() const;

    double ToDouble() const;
    int64_t ToInteger() const; // truncated toward zero

    // Text forms. Forms taking digits answer "Invalid precision" for digits >= 33.
    std::u16string FormatPlain() const;
    std::u16string FormatFull() const;
    std::u16string FormatScientific(unsigned digits) const;
    std::u16string FormatEngineering(unsigned digits) const;
    std::u16string FormatFixedExponent(int64_t targetExponent, unsigned digits) const;

    // Writes or reads the 21-byte form: mantissa (double), exponent (int32), valid (byte),
    // maxDigits (int32), resolutionExponent (int32). No normalisation on reading.
    void Serialize(Archive& ar);
    // Writes that form from its fields (the store's indices hold decimal values packed).
    static void WriteFields(Archive& ar, double mantissa, int64_t exponent, bool valid, int64_t maxDigits,
                            int64_t resolutionExponent);

    static constexpr size_t kSerializedSize = 21;
};

// A horizontal position.
struct CGreatPoint {
    CGreat x;
    CGreat y;
};

// The report's notation style (values are stored in report files).
enum class NotationStyle : int {
    Engineering = 0,
    Scientific = 1,
    FixedExponent = 2,
    Integer = 3,
    Plain = 4, // and any other value
};

// Dispatches on style (a NotationStyle value; unknown values give FormatPlain).
std::u16string FormatNotation(const CGreat& value, int style, int64_t targetExponent,
                              unsigned digits);
inline std::u16string FormatNotation(const CGreat& value, NotationStyle style,
                                     int64_t targetExponent, unsigned digits)
{
    return FormatNotation(value, static_cast<int>(style), targetExponent, digits);
}
