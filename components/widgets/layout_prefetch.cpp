#include "layout_prefetch.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "libc_glue.h"

// What the thread is given: copies of everything it reads, made on the main thread.
struct LayoutPrefetch::Job {
  std::function<void(PangoLayout*)> fill;
  OwnedPtr<cairo_font_options_t, cairo_font_options_destroy> options;
  OwnedPtr<PangoFontDescription, pango_font_description_free> font;
  PangoLanguage* language = nullptr;  // interned by Pango, never freed
  PangoDirection base_dir = PANGO_DIRECTION_LTR;
  PangoGravity base_gravity = PANGO_GRAVITY_SOUTH;
  PangoGravityHint gravity_hint = PANGO_GRAVITY_HINT_NATURAL;
  bool round_glyph_positions = true;
  double resolution = 96.0;

  RefPtr<PangoLayout> result;  // written by the thread, read after it has been joined
  std::thread thread;
};

namespace {

// The threads still running, joined by the exit handlers if the process ends before the
// layouts are taken: a thread that runs on while exit(3) tears down the libraries it uses can
// crash the ending process.
std::mutex running_mutex;
std::set<LayoutPrefetch::Job*>& Running() {
  static auto* running = new std::set<LayoutPrefetch::Job*>;  // outlives the exit handlers
  return *running;
}

void Join(LayoutPrefetch::Job* job) noexcept {
  {
    const std::lock_guard<std::mutex> lock(running_mutex);
    if (!Running().erase(job)) return;
  }
  job->thread.join();
}

void JoinAllAtExit() noexcept {
  for (;;) {
    LayoutPrefetch::Job* job = nullptr;
    {
      const std::lock_guard<std::mutex> lock(running_mutex);
      if (Running().empty()) return;
      job = *Running().begin();
    }
    Join(job);
  }
}

// The font options that a paint on `window` gives a Pango context whose own options are
// `context_options` (null: none set): the surface's, with the context's over them.
OwnedPtr<cairo_font_options_t, cairo_font_options_destroy> PaintFontOptions(
    GdkWindow* window, const cairo_font_options_t* context_options) {
  OwnedPtr<cairo_font_options_t, cairo_font_options_destroy> merged(cairo_font_options_create());
  const OwnedPtr<cairo_t, cairo_destroy> cr(gdk_cairo_create(window));
  const OwnedPtr<cairo_font_options_t, cairo_font_options_destroy> own(cairo_font_options_create());
  cairo_surface_get_font_options(cairo_get_target(cr.get()), own.get());
  cairo_font_options_merge(merged.get(), own.get());
  // A context without options of its own takes the cairo context's, which are the defaults.
  if (!context_options) cairo_get_font_options(cr.get(), own.get());
  cairo_font_options_merge(merged.get(), context_options ? context_options : own.get());
  if (cairo_font_options_status(merged.get()) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
  return merged;
}

// The thread: a font map and a context of its own, the layout filled in and laid out, and
// drawn once onto a throw-away surface so that its glyphs are rendered into cairo's cache.
void Run(LayoutPrefetch::Job& job) noexcept {
  try {
    const RefPtr<PangoFontMap> map = take_ref(pango_cairo_font_map_new());
    const RefPtr<PangoContext> context = take_ref(pango_font_map_create_context(map.get()));
    pango_cairo_context_set_resolution(context.get(), job.resolution);
    pango_cairo_context_set_font_options(context.get(), job.options.get());
    pango_context_set_language(context.get(), job.language);
    pango_context_set_base_dir(context.get(), job.base_dir);
    pango_context_set_base_gravity(context.get(), job.base_gravity);
    pango_context_set_gravity_hint(context.get(), job.gravity_hint);
    pango_context_set_round_glyph_positions(context.get(), job.round_glyph_positions);
    pango_context_set_font_description(context.get(), job.font.get());
    RefPtr<PangoLayout> layout = take_ref(pango_layout_new(context.get()));
    job.fill(layout.get());

    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
    const OwnedPtr<cairo_surface_t, cairo_surface_destroy> surface(cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, std::max(1, logical.width), std::max(1, logical.height)));
    const OwnedPtr<cairo_t, cairo_destroy> cr(cairo_create(surface.get()));
    // Not pango_cairo_update_layout: the image surface's font options are not the window's.
    pango_cairo_show_layout(cr.get(), layout.get());
    job.result = std::move(layout);
  } catch (...) {
    job.result.reset();  // the first paint lays the text out itself
  }
}

}  // namespace

LayoutPrefetch::LayoutPrefetch(GtkWidget* canvas, std::function<void(PangoLayout*)> fill)
    : job_(std::make_unique<Job>()) {
  static const bool exit_handler = std::atexit(JoinAllAtExit) == 0;
  if (!exit_handler) throw std::runtime_error("no exit handler to wait for a layout thread");
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(canvas));
  if (!window) throw std::logic_error("a layout is prepared for a realized window only");
  PangoContext* context = gtk_widget_get_pango_context(canvas);
  Job& job = *job_;
  job.fill = std::move(fill);
  job.options = PaintFontOptions(window, pango_cairo_context_get_font_options(context));
  job.font.reset(pango_font_description_copy(pango_context_get_font_description(context)));
  job.language = pango_context_get_language(context);
  job.base_dir = pango_context_get_base_dir(context);
  job.base_gravity = pango_context_get_base_gravity(context);
  job.gravity_hint = pango_context_get_gravity_hint(context);
  job.round_glyph_positions = pango_context_get_round_glyph_positions(context);
  job.resolution = pango_cairo_context_get_resolution(context);
  const std::lock_guard<std::mutex> lock(running_mutex);
  Running().insert(&job);
  try {
    job.thread = std::thread(Run, std::ref(job));
  } catch (...) {
    Running().erase(&job);
    throw;
  }
}

LayoutPrefetch::~LayoutPrefetch() { Join(job_.get()); }

RefPtr<PangoLayout> LayoutPrefetch::Take() {
  Join(job_.get());
  return std::move(job_->result);
}
