// Arithmetic for following the screen resolution and for placing windows.
#include "scaling.h"

#include <climits>
#include <cmath>

namespace {

constexpr double kMillimetresPerInch = 25.4;

// An already rounded value as int: NaN gives 0, values beyond int's range saturate,
// so that no caller can reach the undefined behaviour of an out-of-range conversion.
int SaturatedInt(double rounded) {
  if (std::isnan(rounded)) return 0;
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

}  // namespace

int RoundHalfEven(double x) {
  // The program never leaves the default rounding mode (to nearest, ties to even),
  // which is the mode nearbyint rounds in.
  return SaturatedInt(std::nearbyint(x));
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  return SaturatedInt(std::round(static_cast<double>(a) * b / c));
}

int ScreenPPI(double toolkit_resolution, int width_px, int width_mm) {
  const int reported = RoundHalfEven(toolkit_resolution);
  if (reported > 0) return reported;
  if (width_mm <= 0) return 0;
  return RoundHalfEven(width_px / (width_mm / kMillimetresPerInch));
}

int ScaleToPPI(int value, int ppi, int design_ppi) {
  if (design_ppi <= 0) return value;  // no resolution to scale from
  const double factor = static_cast<double>(ppi) / design_ppi;
  return RoundHalfEven(value * factor);
}

int ScaleFontHeight(int height, int ppi, int design_ppi) {
  if (design_ppi <= 0) return height;
  return MulDiv(height, ppi, design_ppi);
}

int CenteredLeft(int container, int size) { return container / 2 - size / 2; }

int CenteredOnMonitor(int monitor, int window) { return (monitor - window) / 2; }
