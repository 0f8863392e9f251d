// CGreat: construction, normalisation, arithmetic, ordering and conversions.
#include "core/Great.h"

#include <bit>
#include <cmath>

#include "core/Archive.h"

namespace {

// Powers of ten are always built by repeated multiplication: the digits of stored values
// depend on it, so std::pow (which may round differently) is not used. Once the power has
// overflowed further steps change nothing, so a wild exponent read from a file cannot make
// this loop run for billions of steps.
double PowerOfTen(int64_t k)
{
    double p = 1.0;
    for (int64_t i = 0; i < k && !std::isinf(p); ++i)
        p *= 10.0;
    return p;
}

// 10^-k by repeated division; stops once it has reached zero.
double NegativePowerOfTen(int64_t k)
{
    double p = 1.0;
    for (int64_t i = 0; i < k && p != 0.0; ++i)
        p /= 10.0;
    return p;
}

} // namespace

CGreat::CGreat(long n)
{
    if (n == 0) {
        mantissa = 0.0;
        exponent = 0;
    } else if (n < 10) {
        mantissa = static_cast<double>(n);
        exponent = 0;
    } else {
        // k divisions by ten bring the quotient below ten; the power is built by multiplication
        // in integers, which cannot overflow because 10^k <= n.
        int64_t k = 0;
        int64_t q = n;
        int64_t p = 1;
        while (q >= 10) {
            q /= 10;
            p *= 10;
            ++k;
        }
        mantissa = static_cast<double>(n) / static_cast<double>(p);
        exponent = k;
    }
    Normalise();
    maxDigits = 8;
    resolutionExponent = 0;
}

CGreat::CGreat(unsigned long long n) : CGreat(static_cast<double>(n))
{
    maxDigits = 8;
    resolutionExponent = 0;
}

CGreat::CGreat(double x)
{
    const double a = std::fabs(x);
    if (a == 0.0) {
        mantissa = 0.0;
        exponent = 0;
    } else if (a < 1.0) {
        // Smallest k >= 1 with a * 10^k >= 1. Subnormal inputs need more than 308 steps;
        // the exponent is clamped by Normalise anyway.
        int64_t k = 1;
        double p = 10.0;
        while (a * p < 1.0 && k < 400) {
            p *= 10.0;
            ++k;
        }
        mantissa = p * a;
        exponent = -k;
    } else if (a >= 10.0) {
        int64_t k = 1;
        double p = 10.0;
        while (a / p >= 10.0 && k < 400) {
            p *= 10.0;
            ++k;
        }
        mantissa = a / p;
        exponent = k;
    } else {
        // Also not-a-number and infinity (a >= 10 is false for NaN; infinity ends above).
        mantissa = a;
        exponent = 0;
    }
    mantissa = std::copysign(mantissa, x);
    Normalise();
    maxDigits = 8;
    resolutionExponent = -10;
}

CGreat::CGreat(std::u16string_view text)
{
    bool negative = false;
    if (!text.empty() && text.front() == u'-') {
        negative = true;
        text.remove_prefix(1);
    } else if (!text.empty() && text.front() == u'+') {
        text.remove_prefix(1);
    }
    const size_t pointAt = text.find(u'.');
    std::u16string digits;
    digits.reserve(text.size());
    for (char16_t c : text)
        if (c != u'.')
            digits.push_back(c);

    double sum = 0.0;
    double f = 1.0;
    int64_t p = -1; // position of the first significant digit
    for (size_t i = 0; i < digits.size(); ++i) {
        const char16_t c = digits[i];
        if (c >= u'1' && c <= u'9') {
            if (p < 0)
                p = static_cast<int64_t>(i);
            sum += static_cast<double>(c - u'0') / f;
            f *= 10.0;
        } else if (c == u'0') {
            if (p >= 0)
                f *= 10.0;
        } else {
            // Mantissa 0, exponent 0, invalid: the default members already say so.
            return;
        }
    }
    if (pointAt != std::u16string_view::npos)
        exponent = static_cast<int64_t>(pointAt) - p - 1;
    else if (p >= 0)
        exponent = static_cast<int64_t>(digits.size()) - 1 - p;
    else
        exponent = 0;
    mantissa = negative ? -sum : sum;
    Normalise();
    maxDigits = 8;
    resolutionExponent = -10;
}

void CGreat::Assign(const CGreat& other)
{
    *this = other;
    Normalise();
}

void CGreat::Assign(int64_t n)
{
    *this = CGreat(static_cast<long>(n));
}

void CGreat::Assign(double x)
{
    *this = CGreat(x);
}

void CGreat::Normalise()
{
    if (!std::isfinite(mantissa)) {
        valid = false;
    } else if (mantissa == 0.0) {
        valid = true;
    } else {
        while (std::fabs(mantissa) >= 10.0) {
            mantissa /= 10.0;
            ++exponent;
        }
        while (std::fabs(mantissa) < 1.0) {
            mantissa *= 10.0;
            --exponent;
        }
        valid = true;
    }
    if (exponent > kExponentLimit) {
        exponent = kExponentLimit;
        valid = false;
    } else if (exponent < -kExponentLimit) {
        exponent = -kExponentLimit;
        valid = false;
    }
}

namespace {

void Widen(CGreat& a, const CGreat& b)
{
    if (b.resolutionExponent < a.resolutionExponent)
        a.resolutionExponent = b.resolutionExponent;
    if (b.maxDigits > a.maxDigits)
        a.maxDigits = b.maxDigits;
}

} // namespace

CGreat CGreat::Add(CGreat other)
{
    CGreat r;
    Widen(*this, other);
    const int64_t d = other.exponent - exponent;
    if (d > kExponentLimit || d < -kExponentLimit) {
        valid = false;
        return r;
    }
    const double s = PowerOfTen(d < 0 ? -d : d);
    if (d < 0) {
        r.mantissa = other.mantissa / s + mantissa;
        r.exponent = exponent;
    } else {
        r.mantissa = mantissa / s + other.mantissa;
        r.exponent = other.exponent;
    }
    // The larger exponent is the one kept above, so an exact zero keeps it as well.
    r.Normalise();
    return r;
}

CGreat CGreat::Add(int64_t n)
{
    return Add(CGreat(static_cast<long>(n)));
}

CGreat CGreat::Subtract(CGreat other)
{
    return Add(other.Negate());
}

CGreat CGreat::Multiply(CGreat other)
{
    CGreat r;
    if (!other.valid)
        return r;
    Widen(*this, other);
    const CGreat t(mantissa * other.mantissa);
    r.mantissa = t.mantissa;
    r.exponent = t.exponent + exponent + other.exponent;
    r.Normalise();
    return r;
}

CGreat CGreat::Multiply(int64_t n)
{
    CGreat r(static_cast<double>(n) * mantissa);
    r.exponent += exponent;
    r.Normalise();
    return r;
}

CGreat CGreat::Multiply(double x)
{
    CGreat r(x * mantissa);
    r.exponent += exponent;
    r.Normalise();
    return r;
}

CGreat CGreat::Divide(CGreat other)
{
    CGreat r(0.0);
    if (other.mantissa == 0.0)
        return r;
    Widen(*this, other);
    const CGreat t(mantissa / other.mantissa);
    r.mantissa = t.mantissa;
    r.exponent = t.exponent + exponent - other.exponent;
    r.Normalise();
    return r;
}

CGreat CGreat::Divide(int64_t n)
{
    CGreat r(mantissa / static_cast<double>(n));
    r.exponent += exponent;
    r.Normalise();
    return r;
}

CGreat CGreat::Divide(double x)
{
    CGreat r(mantissa / x);
    r.exponent += exponent;
    r.Normalise();
    return r;
}

CGreat CGreat::Negate() const
{
    CGreat r;
    r.mantissa = -mantissa;
    r.exponent = exponent;
    r.Normalise();
    r.maxDigits = (maxDigits >= 1 && maxDigits <= 7) ? maxDigits : 8;
    r.resolutionExponent = resolutionExponent >= -9 ? resolutionExponent : -10;
    return r;
}

CGreat CGreat::Square() const
{
    CGreat r;
    r.mantissa = mantissa * mantissa;
    r.exponent = exponent * 2;
    r.Normalise();
    return r;
}

CGreat CGreat::SquareRoot() const
{
    const double p = exponent >= 0 ? PowerOfTen(exponent) : NegativePowerOfTen(-exponent);
    return CGreat(std::sqrt(mantissa) * std::sqrt(p));
}

bool CGreat::Greater(const CGreat& b) const
{
    bool result = false;
    if (mantissa < 0 && b.mantissa < 0)
        result = exponent < b.exponent || (exponent == b.exponent && mantissa > b.mantissa);
    if (mantissa > 0 && b.mantissa > 0)
        result = exponent > b.exponent || (exponent == b.exponent && mantissa > b.mantissa);
    if (mantissa > 0 && b.mantissa < 0)
        result = true;
    if (mantissa == 0)
        result = b.mantissa < 0;
    if (b.mantissa == 0)
        result = mantissa > 0;
    return result;
}

bool CGreat::Less(const CGreat& b) const
{
    bool result = false;
    if (mantissa < 0 && b.mantissa < 0)
        result = exponent > b.exponent || (exponent == b.exponent && mantissa < b.mantissa);
    if (mantissa > 0 && b.mantissa > 0)
        result = exponent < b.exponent || (exponent == b.exponent && mantissa < b.mantissa);
    if (mantissa < 0 && b.mantissa > 0)
        result = true;
    if (mantissa == 0)
        result = b.mantissa > 0;
    if (b.mantissa == 0)
        result = mantissa < 0;
    return result;
}

bool CGreat::IsZero() const
{
    return mantissa == 0.0 && exponent == 0;
}

bool CGreat::IsNonZero() const
{
    return !IsZero();
}

bool CGreat::IsNegative() const
{
    return Less(CGreat(0));
}

double CGreat::ToDouble() const
{
    // Eight multiplications per whole group of eight, then one per remaining unit: the same
    // sequence of products as one multiplication per unit.
    const double p = PowerOfTen(exponent < 0 ? -exponent : exponent);
    return exponent >= 0 ? mantissa * p : mantissa / p;
}

int64_t CGreat::ToInteger() const
{
    // A plain cast of a double outside the 64-bit range is undefined; give what the processor's
    // conversion gives there (the "integer indefinite" value), as report texts always showed.
    const double d = ToDouble();
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(d);
}

namespace
{

void PutLittleEndian(uint8_t* out, uint64_t v, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t* in, size_t size)
{
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v |= static_cast<uint64_t>(in[i]) << (8 * i);
    return v;
}

} // namespace

void CGreat::WriteFields(Archive& ar, double mantissa, int64_t exponent, bool valid, int64_t maxDigits,
                         int64_t resolutionExponent)
{
    // One block rather than five fields: a large report holds millions of these.
    uint8_t block[kSerializedSize];
    PutLittleEndian(block, std::bit_cast<uint64_t>(mantissa), 8);
    PutLittleEndian(block + 8, static_cast<uint32_t>(exponent), 4);
    block[12] = valid ? 1 : 0;
    PutLittleEndian(block + 13, static_cast<uint32_t>(maxDigits), 4);
    PutLittleEndian(block + 17, static_cast<uint32_t>(resolutionExponent), 4);
    ar.WriteBlock(block);
}

void CGreat::Serialize(Archive& ar)
{
    if (ar.IsStoring()) {
        WriteFields(ar, mantissa, exponent, valid, maxDigits, resolutionExponent);
        return;
    }
    uint8_t block[kSerializedSize] = {}; // a failed read gives zeros, as failed fields do
    ar.ReadBlock(block);
    mantissa = std::bit_cast<double>(GetLittleEndian(block, 8));
    exponent = static_cast<int32_t>(GetLittleEndian(block + 8, 4));
    valid = block[12] != 0;
    maxDigits = static_cast<int32_t>(GetLittleEndian(block + 13, 4));
    resolutionExponent = static_cast<int32_t>(GetLittleEndian(block + 17, 4));
}
