#pragma once
// The texts of the report table's cells as the page shows them (the exports use their own
// forms, see ExportText.h). Pixel-dependent shortening stays with the drawing code; the
// character rules that do not depend on fonts are here.
#include <cstdint>
#include <string>

class CGreat;
class CMeasurement;
class CNumberFormat;
struct SystemTime;
struct TableFormat;

// The identifier of a row whose measurement cannot be read (its other cells are empty).
inline constexpr const char16_t* kUnreadableRowId = u" --- ";

// Comments longer than this show their first kCommentCellLength characters and "...".
inline constexpr size_t kCommentCellLength = 30;
// On paper, identifiers longer than this keep their first kPrintedIdLength characters and "...".
inline constexpr size_t kPrintedIdLength = 20;

// The text of one table cell. `locale` holds the user's number conventions for positions and
// depths (its fractionDigits is not used: these cells always take 6 decimals). The identifier
// is returned whole; the screen cuts it to the column's width (CutTextToWidth), the printer
// with PrintedIdText.
std::u16string TableCellText(const CMeasurement& m, int64_t column, const TableFormat& format,
                             const CNumberFormat& locale);

// One coordinate (x, y or depth) as the table shows it: the plain decimal text in the user's
// number form with 6 decimals, then trailing '0' characters and a trailing '.' removed
// (a decimal mark other than '.' stays).
std::u16string PositionCoordinateText(const CGreat& value, const CNumberFormat& locale);

// Time ("%X" and ".milliseconds") and date ("%d/%m/%Y") of a stored time; both empty before
// the year 1900 (a never-set time of zeros).
std::u16string TimeCellText(const SystemTime& time);
std::u16string DateCellText(const SystemTime& time);

// A comment as the table shows it: over 30 characters, the first 30 and "...".
std::u16string CommentCellText(const std::u16string& comment);

// An identifier as printed: over 20 characters, the first 20 and "...".
std::u16string PrintedIdText(const std::u16string& id);

// A text too wide for its column on the screen: its first (columnWidth * length / textWidth) - 3
// characters and "..."; the text itself when it fits (textWidth <= columnWidth).
std::u16string CutTextToWidth(const std::u16string& text, int64_t columnWidth, int64_t textWidth);
