// A text laid out ahead, on a thread of its own, for a widget whose window is about to be shown.
//
// Laying out a text in a font not used before costs more than the rest of a small window's
// first paint: the font is matched, the text shaped and its glyphs loaded and rendered. Done
// here while the main thread maps the window, the first expose only draws. The thread works
// with a Pango font map of its own (a font map serves one thread at a time) and hands the
// finished layout over: from then on only the main thread uses it, and its fonts' glyphs are
// already in cairo's cache, which every thread shares.
//
// The layout is made with the settings of the widget's own Pango context and with the font
// options that drawing on its window merges in, so that bringing it up to date for a paint
// (pango_cairo_update_layout) changes nothing and the pixels are those of a layout made on the
// main thread. Should anything differ after all, the update lays it out again, as it would any
// layout whose context changed.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "refptr.h"

class LayoutPrefetch {
 public:
  // Starts laying out for drawing on `canvas`, whose top-level window is realized. `fill` runs
  // on the thread: it sets the text, font and attributes of the new layout and may use only
  // what it owns. Main thread only. Throws if the thread cannot be started.
  LayoutPrefetch(GtkWidget* canvas, std::function<void(PangoLayout*)> fill);
  // Waits for the thread, if it still runs.
  ~LayoutPrefetch();
  LayoutPrefetch(const LayoutPrefetch&) = delete;
  LayoutPrefetch& operator=(const LayoutPrefetch&) = delete;

  // The layout, waited for if still under way; empty if laying out failed. Once; main thread.
  RefPtr<PangoLayout> Take();

  struct Job;  // what the thread is given, and what it hands back

 private:
  std::unique_ptr<Job> job_;
};
