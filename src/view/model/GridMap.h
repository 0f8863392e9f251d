#pragma once
// The grid map of a surface survey: one coloured cell per measurement, placed by its position
// (or GPS fix) on a grid whose pitch comes from the smallest spacing between distinct
// coordinates, coloured by its value (or its repeat group's mean) between the report's lowest
// and highest values.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "view/model/GraphScene.h"

class CMeasurement;
class CMeasurementStore;

// The grid's coordinates as the store's indices give them.
struct GridAxes {
    bool gps = false; // x = longitude, y = latitude
    int distinctX = 0; // distinct coordinates: 0, 1, or 2 for two or more
    int distinctY = 0;
    CGreat xMin, xMax, yMin, yMax;
    double spacingX = 0.0;
    double spacingY = 0.0;
    bool usable = false; // enough distinct values for a grid
};

// `sortColumn` ColLatitude or ColLongitude places by GPS, anything else by position.
GridAxes GridAxesOf(const CMeasurementStore& store, int64_t sortColumn);

// A record's coordinates on the grid.
CGreat GridX(const CMeasurement& m, bool gps);
CGreat GridY(const CMeasurement& m, bool gps);

// Cell pitch of a bitmap: (bitmap size - 2) / (range / spacing + 1) per axis.
struct GridPitch {
    double x = 0.0;
    double y = 0.0;
    int cellW = 3;
    int cellH = 3;
};
GridPitch PitchOf(const GridAxes& axes, BitmapSize bitmap);

// The cell rectangle of a coordinate pair (colour and ids left to the caller).
struct3DGraph CellAt(const GridAxes& axes, const GridPitch& pitch, BitmapSize bitmap, CGreat x, CGreat y);

// The lowest and highest corrected values of the report; false for an empty report.
bool ValueRange(const CMeasurementStore& store, CGreat& lowest, CGreat& highest);

// Mean corrected value of each repeat group, over the members the store can read.
using RepeatMeans = std::map<int64_t, CGreat>;
RepeatMeans RepeatMeansOf(const CMeasurementStore& store);

// A cell's value: the record's corrected value, or its repeat group's mean.
CGreat CellValue(const RepeatMeans& means, const CMeasurement& m);

// (steps / (highest - lowest)) x (value - lowest) in decimal values, truncated; 0 when highest
// equals lowest.
int64_t ColourStep(int64_t steps, CGreat lowest, CGreat highest, CGreat value);

// The cells of every listed measurement.
std::vector<struct3DGraph> BuildGridCells(const CMeasurementStore& store,
                                          const std::vector<int64_t>& displayList, const GridAxes& axes,
                                          BitmapSize bitmap, int64_t steps);

// Index of the first cell containing a bitmap point, -1 for none.
int64_t HitTestGrid(const std::vector<struct3DGraph>& cells, int bitmapX, int bitmapY);

// The colour scale: row i from the bottom has step (steps / bar height) x (i + 1).
int64_t ScaleRowStep(int64_t steps, int barHeight, int row);
// Height of the pointer above the bar's bottom: (value - lowest) x bar height / (highest -
// lowest), truncated; 0 when highest equals lowest.
int ScalePointerHeight(CGreat lowest, CGreat highest, CGreat value, int barHeight);

// The identifier shown beside a pointed cell: a repeated measurement's is cut at its first "*"
// and gets "[~R]".
std::u16string GridIdentifier(const CMeasurement& m);

// "X coord. in meters" / "Longitude in degrees"; "Y coord. in meters" / "Latitude in degrees".
std::u16string GridXTitle(bool gps);
std::u16string GridYTitle(bool gps);
