/*
 * Intersects two boxes, then uses the overlap to find a window's room on a monitor within its work
 * area, less the frame.
 */
#include "screen_fit.h"

#include <algorithm>

ScreenBox Intersection(const ScreenBox& a, const ScreenBox& b) {
  const int left = std::max(a.x, b.x);
  const int top = std::max(a.y, b.y);
  const long right = std::min(static_cast<long>(a.x) + a.width, static_cast<long>(b.x) + b.width);
  const long bottom =
      std::min(static_cast<long>(a.y) + a.height, static_cast<long>(b.y) + b.height);
  // Disjoint boxes give a zero-size box at the far corner: (0,0,10,10) and (20,0,5,5) give
  // (20,0,0,0).
  if (right <= left || bottom <= top) return ScreenBox{left, top, 0, 0};
  return ScreenBox{left, top, static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

ScreenBox UsableArea(const ScreenBox& monitor, const std::optional<ScreenBox>& work_area,
                     const FrameWidths& frame) {
  ScreenBox area = monitor;
  if (work_area) {
    const ScreenBox shared = Intersection(monitor, *work_area);
    if (shared.width > 0 && shared.height > 0) area = shared;
  }
  // Negative frame widths count as 0, so the frame never enlarges the area.
  const int left = std::max(frame.left, 0);
  const int right = std::max(frame.right, 0);
  const int top = std::max(frame.top, 0);
  const int bottom = std::max(frame.bottom, 0);
  area.x += left;
  area.y += top;
  // Width 100 with left and right frames of 60 each gives max(-20, 1) = 1.
  area.width = std::max(area.width - left - right, 1);
  area.height = std::max(area.height - top - bottom, 1);
  return area;
}
