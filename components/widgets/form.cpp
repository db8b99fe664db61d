#include "form.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "form_client_area.h"
#include "icon_file.h"
#include "label.h"
#include "scaling.h"
#include "window_icon.h"

namespace {

// Everything the window manager is asked to draw and allow for a fixed-size window.
constexpr auto kFixedDecorations = static_cast<GdkWMDecoration>(
    GDK_DECOR_TITLE | GDK_DECOR_MENU | GDK_DECOR_MINIMIZE | GDK_DECOR_MAXIMIZE);
constexpr auto kFixedFunctions =
    static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE);

}  // namespace

void Published::AssignField(TComponent* component) const {
  auto it = fields_.find(component->Name());
  if (it != fields_.end()) it->second(component);
}

TNotifyEvent Published::FindMethod(const std::string& name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? TNotifyEvent() : it->second;
}

TCustomForm::TCustomForm(TComponent* AOwner) : TControl(AOwner) {}

TCustomForm::~TCustomForm() {
  DestroyComponents();
  if (window_) {
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
}

void TCustomForm::Publish(Published&) {}

void TCustomForm::SetProperty(const DefinitionProperty& p, DefinitionReader& reader) {
  const std::string& n = p.name;
  if (n == "Caption") {
    Caption = p.value;
  } else if (n == "BorderStyle") {
    BorderStyle = PropertyEnum<TFormBorderStyle>(p, {{"bsSingle", TFormBorderStyle::bsSingle},
                                   {"bsSizeable", TFormBorderStyle::bsSizeable}});
  } else if (n == "Position") {
    Position = PropertyEnum<TPosition>(p, {{"poScreenCenter", TPosition::poScreenCenter},
                                {"poDesigned", TPosition::poDesigned}});
  } else if (n == "ClientWidth") {
    ClientWidth = PropertyInteger(p);
  } else if (n == "ClientHeight") {
    ClientHeight = PropertyInteger(p);
  } else if (n == "Scaled") {
    Scaled = PropertyBoolean(p);
  } else if (n == "DesignTimePPI") {
    DesignTimePPI = PropertyInteger(p);
    if (DesignTimePPI <= 0) ThrowUnknownValue(p);  // no resolution to scale from
  } else if (n == "Icon") {
    GBytesPtr data = reader.Resource(p);
    gsize size = 0;
    const void* bytes = g_bytes_get_data(data.get(), &size);
    Icon = DecodeIcon(bytes, size);
  } else if (n == "OnCreate") {
    OnCreate = reader.Handler(p);
  } else {
    TControl::SetProperty(p, reader);
  }
}

void TCustomForm::DoCreate() {
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (...) {
    ForwardException(std::current_exception());  // construction goes on after the error box
  }
}

void TCustomForm::ScaleForPPI(int ppi, int design_ppi) {
  for (TControl* c : ComponentsOfType<TControl>(*this)) c->ScaleForPPI(ppi, design_ppi);
  Width = ScaleToPPI(Width, ppi, design_ppi);
  Height = ScaleToPPI(Height, ppi, design_ppi);
  ClientWidth = Width;
  ClientHeight = Height;
  ApplyLayout();
}

void TCustomForm::ApplyLayout() {
  for (TControl* c : ComponentsOfType<TControl>(*this)) c->ApplyAnchors(ClientWidth, this);
}

void TCustomForm::HandleNeeded() {
  if (window_) return;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), Caption.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), BorderStyle == TFormBorderStyle::bsSizeable);

  client_ = NewClientArea(this);
  gtk_fixed_set_has_window(GTK_FIXED(client_), TRUE);
  gtk_widget_set_size_request(client_, ClientWidth, ClientHeight);
  gtk_container_add(GTK_CONTAINER(window_), client_);
  g_signal_connect(client_, "expose-event", G_CALLBACK(OnExpose), this);

  for (TWinControl* c : ComponentsOfType<TWinControl>(*this)) {
    c->CreateHandle();
    gtk_fixed_put(GTK_FIXED(client_), c->Widget(), c->Left, c->Top);
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);

  gtk_widget_realize(window_);
  // The one image serves every icon size; the window manager scales it as it needs.
  if (Icon) SetWindowIcon(window_, Icon.get());
  if (BorderStyle == TFormBorderStyle::bsSingle) {
    gdk_window_set_decorations(window_->window, kFixedDecorations);
    gdk_window_set_functions(window_->window, kFixedFunctions);
  }
}

void TCustomForm::Show() {
  HandleNeeded();
  int x = Left, y = Top;
  if (Position == TPosition::poScreenCenter) {
    GdkRectangle monitor;
    gdk_screen_get_monitor_geometry(gtk_window_get_screen(GTK_WINDOW(window_)), 0, &monitor);
    x = CenteredOnMonitor(monitor.width, Width);
    y = CenteredOnMonitor(monitor.height, Height);
  }
  gtk_window_move(GTK_WINDOW(window_), x, y);

  GdkGeometry pinned = {};
  pinned.min_width = pinned.max_width = Width;
  pinned.min_height = pinned.max_height = Height;
  gtk_window_set_geometry_hints(
      GTK_WINDOW(window_), nullptr, &pinned,
      static_cast<GdkWindowHints>(GDK_HINT_POS | GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_widget_show_all(window_);

  // The first control in tab order that can take the focus gets it.
  std::vector<TWinControl*> tab = ComponentsOfType<TWinControl>(*this);
  std::stable_sort(tab.begin(), tab.end(),
                   [](const TWinControl* a, const TWinControl* b) { return a->TabOrder < b->TabOrder; });
  if (!gtk_window_get_focus(GTK_WINDOW(window_)))
    for (TWinControl* c : tab)
      if (c->TabStop) {
        gtk_widget_grab_focus(c->Widget());
        break;
      }
}

void TCustomForm::Close() {
  if (OnMainFormClose) OnMainFormClose();
}

GtkWindow* TCustomForm::ParentWindow() const {
  return window_ ? GTK_WINDOW(window_) : TControl::ParentWindow();
}

void TCustomForm::PaintGraphicControls(GtkWidget* canvas, GdkEventExpose* event) const {
  cairo_t* cr = gdk_cairo_create(event->window);
  gdk_cairo_region(cr, event->region);
  cairo_clip(cr);
  for (const TGraphicControl* c : ComponentsOfType<TGraphicControl>(*this)) {
    cairo_save(cr);
    cairo_rectangle(cr, c->Left, c->Top, c->Width, c->Height);
    cairo_clip(cr);
    c->Paint(cr, canvas);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
}

gboolean TCustomForm::OnExpose(GtkWidget* widget, GdkEventExpose* event, gpointer self) noexcept {
  Guarded([&] { static_cast<TCustomForm*>(self)->PaintGraphicControls(widget, event); });
  return FALSE;  // the toolkit goes on to draw the windowed controls
}

gboolean TCustomForm::OnDelete(GtkWidget*, GdkEvent*, gpointer self) noexcept {
  Guarded([&] { static_cast<TCustomForm*>(self)->Close(); });
  return TRUE;  // the window stays until the application destroys it
}
