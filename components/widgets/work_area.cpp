#include "work_area.h"

#include <optional>
#include <vector>

#include "glib_glue.h"

namespace {

// Most bytes read of a property: a work area for each of 1024 desktops.
constexpr gulong kMostPropertyBytes = 1024UL * 4 * 4;

// The 32-bit items of a CARDINAL property of `window`; empty when it has none.
std::vector<long> CardinalProperty(GdkWindow* window, const char* name) {
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  std::vector<long> items;
  // The toolkit hands 32-bit items over as C longs.
  if (gdk_property_get(window, gdk_atom_intern_static_string(name),
                       gdk_atom_intern_static_string("CARDINAL"), 0, kMostPropertyBytes, FALSE,
                       &type, &format, &length, &data)) {
    const OwnedPtr<guchar, g_free> owned(data);
    if (format == 32 && data) {
      const long* values = reinterpret_cast<const long*>(data);
      items.assign(values, values + length / static_cast<gint>(sizeof(long)));
    }
  }
  return items;
}

// The work area of the current desktop, when the window manager announces one.
std::optional<ScreenBox> WorkArea(GdkScreen* screen) {
  GdkWindow* root = gdk_screen_get_root_window(screen);
  const std::vector<long> areas = CardinalProperty(root, "_NET_WORKAREA");
  const std::vector<long> current = CardinalProperty(root, "_NET_CURRENT_DESKTOP");
  std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current[0]);
  if (areas.size() < 4 * (desktop + 1)) desktop = 0;
  if (areas.size() < 4) return std::nullopt;
  const long* a = &areas[4 * desktop];
  return ScreenBox{static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]),
                   static_cast<int>(a[3])};
}

FrameWidths FrameOf(GdkWindow* window) {
  const std::vector<long> widths = CardinalProperty(window, "_NET_FRAME_EXTENTS");
  if (widths.size() < 4) return {};
  return FrameWidths{static_cast<int>(widths[0]), static_cast<int>(widths[1]),
                     static_cast<int>(widths[2]), static_cast<int>(widths[3])};
}

}  // namespace

ScreenBox AreaForWindowOver(GtkWindow* parent) {
  GdkScreen* screen = parent ? gtk_window_get_screen(parent) : gdk_screen_get_default();
  GdkWindow* parent_window = parent && gtk_widget_get_mapped(GTK_WIDGET(parent))
                                 ? gtk_widget_get_window(GTK_WIDGET(parent))
                                 : nullptr;
  gint monitor = 0;
  if (parent_window) {
    monitor = gdk_screen_get_monitor_at_window(screen, parent_window);
  } else {
    gint x = 0;
    gint y = 0;
    gdk_display_get_pointer(gdk_screen_get_display(screen), nullptr, &x, &y, nullptr);
    monitor = gdk_screen_get_monitor_at_point(screen, x, y);
  }
  GdkRectangle geometry{};
  gdk_screen_get_monitor_geometry(screen, monitor, &geometry);
  const ScreenBox monitor_box{geometry.x, geometry.y, geometry.width, geometry.height};
  const FrameWidths frame = parent_window ? FrameOf(parent_window) : FrameWidths{};
  return UsableArea(monitor_box, WorkArea(screen), frame);
}

void KeepWithinWorkArea(GtkWindow* window, GtkWindow* parent) {
  // A most size among the window's hints holds for every size the toolkit sets, also when the
  // chooser sets its default size again as it is realized or its style changes; sizes that fit
  // are left as they are.
  const ScreenBox area = AreaForWindowOver(parent);
  GdkGeometry hints{};
  hints.max_width = area.width;
  hints.max_height = area.height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MAX_SIZE);
}
