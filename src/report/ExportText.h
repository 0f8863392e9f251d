#pragma once
// The text lines that a report leaves the program as: the text export file and the clipboard
// text share them. Columns are the table's visible columns in table order; cells use the
// export forms (nothing shortened) with the chosen decimal separator.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMeasurement;
struct TableFormat;

// The separator choice of a report window: 0 not asked yet, 1 dot, 2 comma.
enum class DecimalChoice : int { NotAsked = 0, Dot = 1, Comma = 2 };

// The question asked once per window before the first export, copy or cut.
inline constexpr const char16_t* kDecimalQuestion =
    u"Use comma as decimal separator? to choose dot (.) select 'No'";
inline constexpr const char16_t* kDecimalQuestionTitle = u"CHOOSE DECIMAL SEPARATOR";

// Titles are padded with blanks to at least this many characters.
inline constexpr size_t kExportTitleWidth = 15;

// The export text of one cell. With the comma choice every '.' of the number cells becomes
// ','; identifier, time, date and comment are never changed.
std::u16string ExportCellText(const CMeasurement& m, int64_t column, const TableFormat& format,
                              DecimalChoice choice);

// A title padded on the right to at least kExportTitleWidth characters.
std::u16string PaddedExportTitle(const std::u16string& title);

// The padded titles of the columns, in order.
std::vector<std::u16string> ExportTitles(const std::vector<int64_t>& columns, const TableFormat& format);

// Header line: padded titles joined by TAB, no TAB after the last and no line end.
std::u16string ExportHeaderLine(const std::vector<std::u16string>& paddedTitles);

// Row line: each cell padded to the length of its column's padded title (a longer cell is
// not cut), joined by TAB, no line end.
std::u16string ExportRowLine(const std::vector<std::u16string>& cells,
                             const std::vector<std::u16string>& paddedTitles);

// The cells of one measurement in the given columns.
std::vector<std::u16string> ExportRowCells(const CMeasurement& m, const std::vector<int64_t>& columns,
                                           const TableFormat& format, DecimalChoice choice);

// Told the number of rows written so far, now and then during a long export.
using ExportProgress = std::function<void(size_t rowsWritten)>;
inline constexpr size_t kExportProgressStep = 256;

// The whole text of an export file: the header line, then one row line per measurement, each
// followed by "\r\n".
std::u16string ExportFileText(const std::vector<CMeasurement>& rows, const std::vector<int64_t>& columns,
                              const TableFormat& format, DecimalChoice choice,
                              const ExportProgress& progress = {});

// The clipboard text of a copy: the header line and "\n", then the row line and "\n" of every
// row whose measurement is selected, in the given (display) order. With nothing selected the
// text is the header line alone.
std::u16string ClipboardText(const std::vector<CMeasurement>& displayRows,
                             const std::vector<int64_t>& columns, const TableFormat& format,
                             DecimalChoice choice);

// The same cells for spreadsheets, UTF-8 and unpadded. Csv: comma-separated, CR LF, a cell
// quoted when it holds a comma, quote or line break (RFC 4180). Tsv: TAB-separated, LF, a TAB,
// CR or LF inside a cell becomes a blank. The titles carry the unit as the table's do.
enum class DelimitedFormat { Tsv, Csv };
std::string DelimitedText(const std::vector<CMeasurement>& rows, const std::vector<int64_t>& columns,
                          const TableFormat& format, DecimalChoice choice, DelimitedFormat kind,
                          const ExportProgress& progress = {});

// Texts of the export command.
inline constexpr const char16_t* kExportProgressTitle = u"CREATING FILE";
inline constexpr const char16_t* kExportProgressText = u"Please wait...";
inline constexpr const char16_t* kExportSavedTitle = u"File Saved";
inline constexpr const char16_t* kExportErrorTitle = u"SYSTEM ERROR!";
inline constexpr const char16_t* kExportStatusError = u"Error! Unable to check the file status!";
// Caption of the refusal of an export that the report's kind has nothing for (LAS, GeoJSON).
inline constexpr const char16_t* kExportRefusedTitle = u"EXPORT NOT POSSIBLE!";
// "File saved as: '<path>' size: '<bytes>' " (with its closing blank).
std::u16string ExportSavedText(const std::u16string& path, uint64_t sizeInBytes);

// UTF-16 little-endian bytes without a byte-order mark, as the export file holds them.
std::string Utf16LeBytes(const std::u16string& text);
