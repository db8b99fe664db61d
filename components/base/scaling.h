// Arithmetic for following the screen resolution and for placing windows.
#pragma once

// The resolution every window definition is designed at, in pixels per inch.
inline constexpr int kDesignPPI = 96;

// Ties to even (112.5 -> 112, 187.5 -> 188); NaN gives 0, values beyond int's range saturate.
int RoundHalfEven(double x);

// a * b / c rounded half away from zero (-16.5 -> -17); 0 when c == 0; saturates.
int MulDiv(int a, int b, int c);

// The toolkit's font resolution, or where it is unset (-1) the physical one, both rounded to
// even; 0 when neither is known. Callers take any non-positive result as "unknown".
int ScreenPPI(double toolkit_resolution, int width_px, int width_mm);

// nearest(value * ppi / design_ppi), ties to even.
int ScaleToPPI(int value, int ppi, int design_ppi = kDesignPPI);

// Font heights round as MulDiv does, half away from zero, unlike ScaleToPPI.
int ScaleFontHeight(int height, int ppi, int design_ppi = kDesignPPI);

// Left edge that centres a span of `size` in `container`: container div 2 - size div 2.
int CenteredLeft(int container, int size);

// (monitor - window) div 2, truncating toward zero and never clamped.
int CenteredOnMonitor(int monitor, int window);
