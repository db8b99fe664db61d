// Arithmetic for following the screen resolution and for placing windows.
#pragma once

// The resolution every window definition is designed at, in pixels per inch.
inline constexpr int kDesignPPI = 96;

// x rounded to the nearest integer, ties to even (112.5 -> 112, 187.5 -> 188).
// NaN gives 0; values beyond int's range saturate at INT_MIN / INT_MAX.
int RoundHalfEven(double x);

// a * b / c in floating point, rounded half away from zero (-16.5 -> -17).
// c == 0 gives 0; results beyond int's range saturate.
int MulDiv(int a, int b, int c);

// The screen resolution P: the toolkit's font resolution rounded ties to even; when that
// is not positive (the toolkit says -1 for "not set"), the physical resolution
// width_px / (width_mm / 25.4) rounded the same way. When neither is known (no toolkit value
// and width_mm <= 0) the result is 0; callers treat any non-positive result as "unknown".
int ScreenPPI(double toolkit_resolution, int width_px, int width_mm);

// A size or position designed at `design_ppi`, at the screen resolution ppi:
// nearest(value * f) with f = ppi / design_ppi as a floating-point factor.
int ScaleToPPI(int value, int ppi, int design_ppi = kDesignPPI);

// A font's character height designed at `design_ppi`, at ppi: MulDiv(height, ppi, design_ppi).
int ScaleFontHeight(int height, int ppi, int design_ppi = kDesignPPI);

// Left edge that centres a span of `size` in `container`: container div 2 - size div 2.
int CenteredLeft(int container, int size);

// Screen coordinate that centres a window of `window` pixels on a monitor of `monitor` pixels,
// (monitor - window) div 2, truncating toward zero and never clamped.
int CenteredOnMonitor(int monitor, int window);
