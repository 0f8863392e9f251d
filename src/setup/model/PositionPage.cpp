/*
 * Works out and checks the positions of a depth series or a grid. After a change of increment or
 * count LinkSizes recomputes the sizes, and after a change of size LinkNumbers recomputes the
 * counts. CheckPositions then judges the whole set, and CoordinateText prepares the coordinates
 * for the two status lines.
 */
#include "setup/model/PositionPage.h"

#include <cmath>
#include <cstdio>

#include "core/NumberFormat.h"
#include "core/Vocabulary.h"
#include "runtime/Dialogs.h"

namespace
{

// The largest int32_t value, held as a double so that computed counts and sizes can be compared
// with it before any cast.
constexpr double kLargest = 2147483647.0;
constexpr int32_t kMostMeasurements = 500;

} // namespace

bool DepthOffered(int64_t family)
{
    return family == ReportLinearStudy || family == ReportDriftCheck;
}
bool GridOffered(int64_t family)
{
    return family == ReportSurfaceStudy || family == ReportDriftCheck;
}

double GridSize(int32_t number, double increment)
{
    // The size spans the gaps between points: 5 points 2.0 apart give 10.0 - 2.0 = 8.0. A single
    // point keeps the product, so its size is one increment and not 0.
    const double product = number * increment;
    return product > increment ? product - increment : product;
}

int32_t GridNumber(double size, double increment, int32_t unchanged)
{
    // Written as a negation so that NaN is caught along with zero and negative increments, before
    // the division.
    if (!(increment > 0))
        return unchanged;
    // Size 8.0 with increment 2.0 gives 4 + 1 = 5 points, the GridSize example in reverse. Size
    // 9.0 also gives 5, since a partial step is dropped.
    const double whole = std::floor(size / increment) + 1;
    // A number that does not fit the field is left as it was; the checks refuse it anyway.
    if (!(whole < kLargest))
        return unchanged;
    return static_cast<int32_t>(whole);
}

void LinkSizes(PositionValues& v)
{
    // With a count of 0 the product would be 0 and wipe out the size already there, so both sizes
    // are left alone until both counts are set.
    if (v.gridColumns == 0 || v.gridRows == 0)
        return;
    v.gridSizeX = GridSize(v.gridColumns, v.gridIncrementX);
    v.gridSizeY = GridSize(v.gridRows, v.gridIncrementY);
}

void LinkNumbers(PositionValues& v)
{
    if (!(v.gridSizeX > 0 && v.gridSizeY > 0))
        return;
    v.gridColumns = GridNumber(v.gridSizeX, v.gridIncrementX, v.gridColumns);
    v.gridRows = GridNumber(v.gridSizeY, v.gridIncrementY, v.gridRows);
}

bool ParseWholeNumber(const std::u16string& text, int32_t& out)
{
    int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
        // Tested after each digit, so value cannot overflow int64_t however long the text is. out
        // is written only on success; an empty text has no digit to refuse and gives 0.
        if (value > kLargest)
            return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

void ShowNotWholeNumber(Dialogs& dialogs)
{
    dialogs.MessageBox(u"Please enter a (whole) number", u"INVALID INPUT!", MB_ICONWARNING, MB_OK);
}

bool CheckPositions(Dialogs& dialogs, const PositionValues& v, bool checkStart)
{
    bool ok = true;
    // Records the failure without returning, so the later checks still run and one call can show
    // several messages.
    auto refuse = [&](std::u16string_view title, std::u16string_view text) {
        dialogs.MessageBox(text, title, MB_ICONNONE, MB_OK);
        ok = false;
    };
    if (v.autoGrid) {
        // openLow excludes zero, as increments need; start offsets may be zero. NaN fails these
        // comparisons and is refused.
        auto within = [](double x, bool openLow) { return (openLow ? x > 0 : x >= 0) && x <= kLargest; };
        if (!within(v.gridIncrementX, true) || !within(v.gridIncrementY, true))
            refuse(u"Invalid grid intervals!",
                   u"The grid's X/Y increment between measurements must be larger than zero. ");
        if (checkStart && (!within(v.gridStartX, false) || !within(v.gridStartY, false)))
            refuse(u"Invalid grid size!",
                   u"The Min. grid offset is zero (X/Y) and Max. value must be smaller than the "
                   u"interval (X/Y). ");
        if (v.gridColumns < 1 || v.gridColumns > kMostMeasurements || v.gridRows < 1 ||
            v.gridRows > kMostMeasurements) {
            char text[96];
            std::snprintf(text, sizeof text, "The grid size must be between Min. %dx%d and Max. %dx%d ", 1, 1,
                          kMostMeasurements, kMostMeasurements);
            const std::string narrow(text);
            refuse(u"Invalid grid size!", std::u16string(narrow.begin(), narrow.end()));
        }
    }
    if (v.autoDepth && !(v.depthIncrement > 0))
        refuse(u"Invalid depth value! ", u"The depth increment value is invalid. ");
    // The stop depth must leave room for at least one step: a start of 10 and an increment of 5
    // need a maxDepth of 15 or more. This applies even when autoDepth is off.
    if (v.depthInterruption && !(v.maxDepth > 0 && v.maxDepth >= v.depthStart && v.depthIncrement > 0 &&
                                 v.maxDepth >= v.depthStart + v.depthIncrement))
        refuse(u"Invalid depth values! ", u"The depth auto-stop value is invalid. ");
    return ok;
}

std::u16string CoordinateText(const CNumberFormat& format, double value)
{
    char plain[64];
    std::snprintf(plain, sizeof plain, "%f", value);
    const std::string narrow(plain);
    // Works on a copy so that the caller's format keeps its own number of decimals.
    CNumberFormat sixDecimals = format;
    sixDecimals.fractionDigits = 6;
    std::u16string text = sixDecimals.FormatOrPlain(std::u16string(narrow.begin(), narrow.end()));
    // Six decimals are forced above so that the zeros removed here are decimals; without them 100
    // would shrink to 1. 1.500000 becomes 1.5, while 0.000000 stops at the decimal mark, which is
    // removed next and leaves 0.
    while (!text.empty() && text.back() == u'0')
        text.pop_back();
    const std::u16string mark(format.decimalMark);
    if (!mark.empty() && text.size() >= mark.size() &&
        text.compare(text.size() - mark.size(), mark.size(), mark) == 0)
        text.erase(text.size() - mark.size());
    return text;
}

std::u16string PositionPausedLine(const CNumberFormat& format, double x, double y)
{
    return u" Position is paused on: X:" + CoordinateText(format, x) + u"  Y:" + CoordinateText(format, y) +
           u" ";
}

std::u16string PositionResetLine(const CNumberFormat& format, double x, double y)
{
    return u" Position is reset to: X: " + CoordinateText(format, x) + u"  Y: " + CoordinateText(format, y) +
           u" ";
}
