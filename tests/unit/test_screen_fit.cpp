// The room a new window has on a monitor.
#include "screen_fit.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One call of UsableArea with its inputs and the box it must return; the label names the case in
// the failure trace.
struct AreaCase {
  const char* label;
  ScreenBox monitor;
  // Left empty where no window manager tells a work area; the monitor is then used whole.
  std::optional<ScreenBox> work_area;
  FrameWidths frame;
  ScreenBox expected;
};

TEST(UsableArea, WorkAreaOnTheMonitorLessTheFrame) {
  // In the frame case the third width, 24, comes off the top: y is 40 + 24 = 64, height 698 − 24 −
  // 4 = 670 and width 1024 − 4 − 4 = 1016. A work area that misses the monitor, or has no size,
  // gives the monitor itself. A frame of 60 on each side of a 100-pixel monitor would leave −20,
  // and the expected box keeps 1 pixel each way.
  const AreaCase cases[] = {
      {"no window manager: the whole monitor",
       {0, 0, 1024, 768},
       std::nullopt,
       {},
       {0, 0, 1024, 768}},
      {"panels at the top and the bottom",
       {0, 0, 1024, 768},
       ScreenBox{0, 40, 1024, 698},
       {},
       {0, 40, 1024, 698}},
      {"a frame around the window",
       {0, 0, 1024, 768},
       ScreenBox{0, 40, 1024, 698},
       {4, 4, 24, 4},
       {4, 64, 1016, 670}},
      // A work area over two monitors side by side: the part on the second monitor.
      {"second monitor",
       {800, 0, 1024, 768},
       ScreenBox{0, 30, 1824, 738},
       {},
       {800, 30, 1024, 738}},
      {"work area off the monitor",
       {1024, 0, 800, 600},
       ScreenBox{0, 0, 1024, 768},
       {},
       {1024, 0, 800, 600}},
      {"empty work area", {0, 0, 1024, 768}, ScreenBox{0, 0, 0, 0}, {}, {0, 0, 1024, 768}},
      {"frame wider than the monitor",
       {0, 0, 100, 100},
       std::nullopt,
       {60, 60, 60, 60},
       {60, 60, 1, 1}},
      {"negative frame widths count as none",
       {0, 0, 640, 480},
       std::nullopt,
       {-5, -5, -5, -5},
       {0, 0, 640, 480}},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ScreenBox got = UsableArea(c.monitor, c.work_area, c.frame);
    // The fields are printed by hand so that a failing case shows the box it got.
    EXPECT_EQ(got, c.expected) << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

TEST(Intersection, EmptyWhereTheBoxesDoNotMeet) {
  EXPECT_EQ(Intersection({0, 0, 100, 100}, {50, 60, 100, 100}), (ScreenBox{50, 60, 50, 40}));
  const ScreenBox apart = Intersection({0, 0, 100, 100}, {100, 0, 50, 50});
  // Boxes that only touch at x = 100 share no area, and either the width or the height of the
  // result may come out zero, so the test accepts both.
  EXPECT_TRUE(apart.width == 0 || apart.height == 0);
}

}  // namespace
