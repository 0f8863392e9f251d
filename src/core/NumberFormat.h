#pragma once
// CNumberFormat: the user's number conventions (decimal mark, digit grouping, leading zero,
// negative order), loaded from the locale, and the formatter that turns a plain number text
// such as "-1234.5" into the user's form such as "-1.234,500000".
#include <cstdint>
#include <string>
#include <string_view>

class CNumberFormat {
public:
    static constexpr size_t kTextCapacity = 10; // UTF-16 units, terminator included

    char16_t decimalMark[kTextCapacity] = u".";
    char16_t thousandsSeparator[kTextCapacity] = u"";
    uint32_t fractionDigits = 2;
    uint32_t leadingZero = 1;
    // Groups from the decimal mark leftwards, one digit each; a last digit 0 stops grouping,
    // otherwise the last group repeats: 3 = 1,234,567; 32 = 12,34,567; 30 = 1234,567; 0 = none.
    uint32_t grouping = 0;
    // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -".
    uint32_t negativeOrder = 1;

    // The conventions of the C locale until LoadFromLocale runs.
    CNumberFormat() = default;
    CNumberFormat(const CNumberFormat&) = default;
    CNumberFormat& operator=(const CNumberFormat&) = default;
    virtual ~CNumberFormat() = default;

    // Fills every field from the LC_NUMERIC conventions of the user's environment
    // (LC_ALL, LC_NUMERIC, LANG). Fields the locale has no source for get fractionDigits 2,
    // leadingZero 1 and negativeOrder 1. False when a query failed (an unknown locale, a
    // separator longer than the buffer); the fields then hold what could be read.
    bool LoadFromLocale();

    // Reformats a plain number text (optional '-', digits, optional '.' and digits) with these
    // conventions, rounded to fractionDigits decimals. False, with `out` untouched, for any other
    // text ("nan", exponents, spaces), a negativeOrder above 4 or an absurd fractionDigits.
    bool FormatNumber(std::u16string_view plain, std::u16string& out) const;
    // FormatNumber, or the plain text itself when that fails (what every table cell shows).
    std::u16string FormatOrPlain(std::u16string_view plain) const;

    // The grouping code of a Windows-style grouping text: "3;0" gives 3, "3;2;0" 32, "3" 30.
    static uint32_t GroupingFromText(std::u16string_view text);
    // The grouping code of POSIX localeconv() grouping bytes: "\3" and "\3\3" give 3, "\3\2"
    // gives 32, "\3\177" (CHAR_MAX: no further groups) gives 30, "" gives 0.
    static uint32_t GroupingFromPosix(std::string_view bytes);
};
