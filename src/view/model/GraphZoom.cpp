/*
 * Works out the bitmap size from the window and the zoom factors, and keeps the pan inside that
 * bitmap. ZoomToRect saves the old factors before it multiplies them, so that Restore can step
 * back when Fits refuses the new size. Only one earlier zoom is kept. PanBy and ZoomToRect both
 * end in ClampPan, which depends on the current factors, so these must be set first.
 */
#include "view/model/GraphZoom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int64_t WholePart(const CGreat& value)
{
    constexpr double kLimit = 1e15;
    const double d = value.ToDouble();
    if (std::isnan(d) || (!value.valid && value.mantissa == 0.0))
        return 0;
    // Saturating comes before the casts, because converting a double outside the integer's range
    // is undefined.
    if (d >= kLimit)
        return static_cast<int64_t>(kLimit);
    if (d <= -kLimit)
        return -static_cast<int64_t>(kLimit);
    const double nearest = std::nearbyint(d);
    // The tolerance grows with the value: near 255 it is about 2.6E-7, so 254.99999999999997 gives
    // 255 while 254.9 still gives 254.
    if (std::fabs(d - nearest) <= 1e-9 * std::max(1.0, std::fabs(d)))
        return static_cast<int64_t>(nearest);
    return static_cast<int64_t>(std::trunc(d));
}

int WholePixels(const CGreat& value)
{
    constexpr int64_t kLimit = 1000000000;
    return static_cast<int>(std::clamp<int64_t>(WholePart(value), -kLimit, kLimit));
}

BitmapSize GraphZoom::Bitmap(int windowW, int windowH) const
{
    CGreat zx = zoomX;
    CGreat zy = zoomY;
    const int64_t w = WholePart(zx.Multiply(static_cast<int64_t>(windowW)));
    const int64_t h = WholePart(zy.Multiply(static_cast<int64_t>(windowH)));
    // A bitmap too large for a pixel coordinate is as refused as one past the cap.
    const int64_t limit = INT32_MAX / 4;
    return BitmapSize{static_cast<int>(std::clamp<int64_t>(w, 1, limit)),
                      static_cast<int>(std::clamp<int64_t>(h, 1, limit))};
}

bool GraphZoom::Fits(const BitmapSize& size) const
{
    // The product is taken in 64 bits, as 65536 x 65536 would overflow an int. A side that Bitmap
    // clamped to its limit fails the strict comparison.
    return static_cast<int64_t>(size.w) * size.h <= pixelCap && size.w < INT32_MAX / 4 &&
           size.h < INT32_MAX / 4;
}

void GraphZoom::Restore()
{
    zoomX = previousX;
    zoomY = previousY;
    panX = 0;
    panY = 0;
}

void GraphZoom::Reset()
{
    zoomX = CGreat(1);
    zoomY = CGreat(1);
    // The saved factors go back to 1 too, so a later Restore cannot bring an old zoom back.
    previousX = CGreat(1);
    previousY = CGreat(1);
    panX = 0;
    panY = 0;
}

bool GraphZoom::ZoomToRect(int x1, int y1, int x2, int y2, int originX, int originY, int windowW, int windowH)
{
    const int draggedW = std::abs(x2 - x1);
    const int draggedH = std::abs(y2 - y1);
    if (draggedW <= kZoomDragMinimum || draggedH <= kZoomDragMinimum)
        return false;
    previousX = zoomX;
    previousY = zoomY;
    const CGreat factorX = CGreat(static_cast<int64_t>(windowW)).Divide(static_cast<int64_t>(draggedW));
    const CGreat factorY = CGreat(static_cast<int64_t>(windowH)).Divide(static_cast<int64_t>(draggedH));
    zoomX = zoomX.Multiply(factorX);
    zoomY = zoomY.Multiply(factorY);
    // The dragged rectangle's left and top edges come to the window's left and top edges.
    const int64_t left = std::min(x1, x2) + panX - originX;
    const int64_t top = std::min(y1, y2) + panY - originY;
    // With a window 800 wide at x 100, no pan and zoom 1, a drag from 300 to 500 has left 200 and
    // width 200. The factor is 4 and the pan 200 * 800 / 200 = 800, in a bitmap 3200 wide.
    panX = static_cast<int>(std::clamp<int64_t>(left * windowW / draggedW, 0, INT32_MAX / 4));
    panY = static_cast<int>(std::clamp<int64_t>(top * windowH / draggedH, 0, INT32_MAX / 4));
    ClampPan(windowW, windowH);
    return true;
}

void GraphZoom::PanBy(int dx, int dy, int windowW, int windowH)
{
    panX += dx;
    panY += dy;
    ClampPan(windowW, windowH);
}

void GraphZoom::ClampPan(int windowW, int windowH)
{
    const BitmapSize size = Bitmap(windowW, windowH);
    // A bitmap no larger than the window leaves 0 as the only pan, so at zoom 1 a drag moves
    // nothing.
    panX = std::clamp(panX, 0, std::max(0, size.w - windowW));
    panY = std::clamp(panY, 0, std::max(0, size.h - windowH));
}
