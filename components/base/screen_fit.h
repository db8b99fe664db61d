// Where a new window may lie on a monitor: the monitor's work area, less the window manager's
// frame around the window.
#pragma once

#include <optional>

// A rectangle in root-window pixels.
struct ScreenBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenBox& other) const = default;
};

// The widths of the window manager's frame around a window (its title bar and borders).
struct FrameWidths {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// The part that both boxes cover; an empty box (width or height 0) when they do not meet.
ScreenBox Intersection(const ScreenBox& a, const ScreenBox& b);

// The room that a window's contents have on `monitor`: the monitor's part of `work_area` (the
// desktop less its panels, as the window manager announces it; none without a window manager),
// or the whole monitor when there is no work area or it lies off the monitor; less `frame` on
// each side. Never smaller than one pixel either way.
ScreenBox UsableArea(const ScreenBox& monitor, const std::optional<ScreenBox>& work_area,
                     const FrameWidths& frame);
