#pragma once
// GraphZoom: a report window's zoom and pan of its graph. The graph is drawn into a bitmap of
// the visible window's size times the zoom factors; the pan offset is where the window lies in
// that bitmap. Only this survives between draws, and none of it is saved with the report.
#include <cstdint>

#include "core/Great.h"

// The whole part of the decimal number a value stands for, truncated towards zero: 2.55E2 is
// 255, although its mantissa times 100 is a hair below 255 in binary. Saturates at +-1E15;
// an invalid value is 0.
int64_t WholePart(const CGreat& value);
// The same, clamped into what a pixel coordinate can hold.
int WholePixels(const CGreat& value);

struct BitmapSize {
    int w = 1;
    int h = 1;
    bool operator==(const BitmapSize&) const = default;
};

// Bitmaps above this many pixels are refused like a failed allocation: the zoom factors grow
// without bound, the memory does not.
inline constexpr int64_t kDefaultGraphPixelCap = 64LL * 1024 * 1024;

// A right-drag of this many pixels or less in either direction is a click.
inline constexpr int kZoomDragMinimum = 10;

class GraphZoom
{
public:
    CGreat zoomX{1};
    CGreat zoomY{1};
    CGreat previousX{1};
    CGreat previousY{1};
    int panX = 0;
    int panY = 0;
    int64_t pixelCap = kDefaultGraphPixelCap;

    // The drawing bitmap for a visible window: window size x zoom per axis, truncated; a
    // result below 1 gives 1.
    BitmapSize Bitmap(int windowW, int windowH) const;
    // False when that bitmap would pass the pixel cap.
    bool Fits(const BitmapSize& size) const;
    // After a bitmap that did not fit: the previous factors come back and the pan resets.
    void Restore();
    // Factors back to 1, pan to 0 (double click, graph settings, Delete All).
    void Reset();

    // A right-drag from (x1, y1) to (x2, y2) in page pixels over the window at (originX,
    // originY) of size windowW x windowH. Answers false (nothing changes) unless the drag spans
    // more than 10 px both across and down.
    bool ZoomToRect(int x1, int y1, int x2, int y2, int originX, int originY, int windowW, int windowH);
    // A left-drag moved the pointer by (dx, dy).
    void PanBy(int dx, int dy, int windowW, int windowH);
    // Keeps the window inside the bitmap.
    void ClampPan(int windowW, int windowH);
};
