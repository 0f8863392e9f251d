#pragma once
// The position page of the wizard and the position settings dialog: the linked grid values,
// the checks with their messages, and the line that shows where the grid position stands.
#include <cstdint>
#include <string>

class CNumberFormat;
class Dialogs;

struct PositionValues {
    bool autoDepth = false;
    bool depthInterruption = false;
    bool autoGrid = false;
    double depthStart = 0.0;
    double depthIncrement = 0.0;
    double maxDepth = 0.0;
    double gridStartX = 0.0;
    double gridStartY = 0.0;
    double gridIncrementX = 0.0;
    double gridIncrementY = 0.0;
    int32_t gridColumns = 0; // "Number of measurements:" along X
    int32_t gridRows = 0;    // and along Y
    double gridSizeX = 0.0;  // "Size of the grid:"
    double gridSizeY = 0.0;
};

// The twelve position settings between the types that carry them under the same names: the
// page's values, the settings dialog's request and the wizard's result. One copy, so a new
// setting cannot be missed in one of the crossings.
template <class From, class To> void CopyPositions(const From& from, To& to)
{
    to.autoDepth = from.autoDepth;
    to.depthInterruption = from.depthInterruption;
    to.autoGrid = from.autoGrid;
    to.depthStart = from.depthStart;
    to.depthIncrement = from.depthIncrement;
    to.maxDepth = from.maxDepth;
    to.gridStartX = from.gridStartX;
    to.gridStartY = from.gridStartY;
    to.gridIncrementX = from.gridIncrementX;
    to.gridIncrementY = from.gridIncrementY;
    to.gridColumns = from.gridColumns;
    to.gridRows = from.gridRows;
}

// Which groups a family enables: 2 depth, 3 grid, 4 both.
bool DepthOffered(int64_t family);
bool GridOffered(int64_t family);

// The extent of a grid of `number` measurements: the product less one increment when the
// number is above 1.
double GridSize(int32_t number, double increment);
// The number of measurements that fit a size: whole increments plus one.
int32_t GridNumber(double size, double increment, int32_t unchanged);
// An increment or a number changed: the sizes follow when both numbers are set.
void LinkSizes(PositionValues& values);
// A size changed: the numbers follow when both sizes are positive.
void LinkNumbers(PositionValues& values);

// "Number of measurements:" takes digits only; false otherwise ("INVALID INPUT!").
bool ParseWholeNumber(const std::u16string& text, int32_t& out);
void ShowNotWholeNumber(Dialogs& dialogs);

// Every failing check shows its message; true when all pass. The settings dialog leaves the
// start-position check out.
bool CheckPositions(Dialogs& dialogs, const PositionValues& values, bool checkStart);

// " Position is paused on: X:1,5  Y:0 " and " Position is reset to: X: 0  Y: 0 ".
std::u16string PositionPausedLine(const CNumberFormat& format, double x, double y);
std::u16string PositionResetLine(const CNumberFormat& format, double x, double y);
// A coordinate in the user's number format with six decimals, trailing zeros and then a
// trailing decimal mark removed.
std::u16string CoordinateText(const CNumberFormat& format, double value);
