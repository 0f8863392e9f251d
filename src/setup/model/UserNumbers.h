#pragma once
// Numbers in the setup pages' boxes, written and read with the user's decimal mark. A "." is
// read too, as the files and the command line write numbers; digit grouping is not, so that a
// "1.250" typed in a German desktop is 1.25 and never 1250.
#include <string>
#include <string_view>

// The decimal mark of the user's locale (LC_ALL, LC_NUMERIC, LANG), as the report page uses.
std::u16string UserDecimalMark();

// An optional sign, digits with at most one decimal mark (the user's or "."), an optional
// exponent ("e-5"), blanks around; false for anything else (an empty text too).
bool ParseUserNumber(std::u16string_view text, std::u16string_view decimalMark, double& value);
// The box's value: an empty or unreadable text reads as 0.
double UserNumberOrZero(std::u16string_view text, std::u16string_view decimalMark);
// Up to twelve significant digits with the user's mark: 0.5 gives "0,5" for ",", 0 gives "0";
// a value that is exactly a single-precision number as that number is written (0.691f gives
// "0.691", not "0.690999984741").
std::u16string UserNumberText(double value, std::u16string_view decimalMark);
// True while the text ends with a decimal mark ("1." or "1,"): a number still being typed.
bool EndsWithDecimalMark(std::u16string_view text, std::u16string_view decimalMark);
// The text with the user's decimal mark turned into "." (for readers of "." only).
std::u16string WithDecimalPoint(std::u16string_view text, std::u16string_view decimalMark);
