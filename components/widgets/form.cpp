#include "form.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cairo_glue.h"
#include "form_client_area.h"
#include "label.h"
#include "modal_run.h"
#include "scaling.h"
#include "window_icon.h"

namespace {

// Everything the window manager is asked to draw and allow for a fixed-size window.
constexpr auto kFixedDecorations = static_cast<GdkWMDecoration>(
    GDK_DECOR_TITLE | GDK_DECOR_MENU | GDK_DECOR_MINIMIZE | GDK_DECOR_MAXIMIZE);
constexpr auto kFixedFunctions =
    static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE);

// Saves the context's state, and restores it when the scope ends however it ends.
class CairoSaved {
 public:
  explicit CairoSaved(cairo_t* cr) : cr_(cr) { cairo_save(cr_); }
  ~CairoSaved() { cairo_restore(cr_); }
  CairoSaved(const CairoSaved&) = delete;
  CairoSaved& operator=(const CairoSaved&) = delete;

 private:
  cairo_t* cr_;
};

// Takes one step before the first paint for each control; a step that fails loses nothing, as
// the first paint makes what it needs anew and reports what fails then.
void PrepareEach(const std::vector<TGraphicControl*>& controls,
                 void (TGraphicControl::*step)(GtkWidget*), GtkWidget* canvas) noexcept {
  for (TGraphicControl* c : controls) {
    try {
      (c->*step)(canvas);
    } catch (...) {
    }
  }
}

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
  if (paint_error_report_) {
    paint_error_report_.reset();
    // Never dropped: the handler writes it to standard error once the application has gone.
    for (const std::exception_ptr& error : pending_paint_errors_) ForwardException(error);
  }
  DestroyComponents();
  if (window_) gtk_widget_destroy(window_.get());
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
    Position = PropertyEnum<TPosition>(
        p, {{"poScreenCenter", TPosition::poScreenCenter}, {"poDesigned", TPosition::poDesigned}});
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
    Icon = reader.Picture(p, PictureKind::Icon);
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
  window_ = make_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(GTK_WINDOW(window_.get()), Caption.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_.get()), BorderStyle == TFormBorderStyle::bsSizeable);

  client_ = NewClientArea(this);
  gtk_fixed_set_has_window(GTK_FIXED(client_), TRUE);
  gtk_widget_set_size_request(client_, ClientWidth, ClientHeight);
  gtk_container_add(GTK_CONTAINER(window_.get()), client_);
  g_signal_connect(client_, "expose-event", G_CALLBACK(OnExpose), this);

  for (TWinControl* c : ComponentsOfType<TWinControl>(*this)) {
    c->CreateHandle();
    gtk_fixed_put(GTK_FIXED(client_), c->Widget(), c->Left, c->Top);
  }
  g_signal_connect(window_.get(), "delete-event", G_CALLBACK(OnDelete), this);

  gtk_widget_realize(window_.get());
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
    GdkScreen* screen = gtk_window_get_screen(GTK_WINDOW(window_.get()));
    gdk_screen_get_monitor_geometry(screen, 0, &monitor);
    x = CenteredOnMonitor(monitor.width, Width);
    y = CenteredOnMonitor(monitor.height, Height);
  }
  gtk_window_move(GTK_WINDOW(window_.get()), x, y);

  GdkGeometry pinned = {};
  pinned.min_width = pinned.max_width = Width;
  pinned.min_height = pinned.max_height = Height;
  gtk_window_set_geometry_hints(
      GTK_WINDOW(window_.get()), nullptr, &pinned,
      static_cast<GdkWindowHints>(GDK_HINT_POS | GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  // The client area's own window, which the map would make, made now for the steps ahead.
  gtk_widget_realize(client_);
  const std::vector<TGraphicControl*> painted = ComponentsOfType<TGraphicControl>(*this);
  PrepareEach(painted, &TGraphicControl::AskAhead, client_);
  // Before the map, as window managers read the icon when they take the window on. The one
  // image serves every icon size; the window manager scales it as it needs.
  if (Icon) SetWindowIcon(window_.get(), Icon.get());
  // A screen reader presents the window by its title when it appears, then the focused button.
  AnnounceWhenActive(window_.get());
  gtk_widget_show_all(window_.get());

  // The first control in tab order that can take the focus gets it.
  std::vector<TWinControl*> tab = ComponentsOfType<TWinControl>(*this);
  std::stable_sort(tab.begin(), tab.end(), [](const TWinControl* a, const TWinControl* b) {
    return a->TabOrder < b->TabOrder;
  });
  if (!gtk_window_get_focus(GTK_WINDOW(window_.get())))
    for (TWinControl* c : tab)
      if (c->TabStop) {
        gtk_widget_grab_focus(c->Widget());
        break;
      }

  // The map request goes to the X server now; the X server and the window manager take a while
  // to map the window, and the first expose comes after that. Meanwhile the painted controls
  // make what their first paint would otherwise make, on this thread, which would only wait.
  gdk_display_flush(gtk_widget_get_display(window_.get()));
  PrepareEach(painted, &TGraphicControl::Prepare, client_);
}

void TCustomForm::Close() {
  if (OnMainFormClose) OnMainFormClose();
}

GtkWindow* TCustomForm::ParentWindow() const {
  return window_ ? GTK_WINDOW(window_.get()) : TControl::ParentWindow();
}

void TCustomForm::PaintGraphicControls(GtkWidget* canvas, GdkEventExpose* event) {
  const CairoPtr cr(gdk_cairo_create(event->window));
  gdk_cairo_region(cr.get(), event->region);
  cairo_clip(cr.get());
  for (TGraphicControl* c : ComponentsOfType<TGraphicControl>(*this)) {
    const CairoSaved saved(cr.get());  // an error in Paint leaves the state as it found it
    cairo_rectangle(cr.get(), c->Left, c->Top, c->Width, c->Height);
    cairo_clip(cr.get());
    c->Paint(cr.get(), canvas);
  }
}

void TCustomForm::DeferPaintError(const std::exception_ptr& error) noexcept {
  // Painting goes on while a box is open (its nested loop repaints what it uncovers), and one
  // fault fails every paint: a message reported already, or waiting to be, is not reported
  // again.
  try {
    if (!paint_errors_reported_.insert(ExceptionMessage(error)).second) return;
    pending_paint_errors_.push_back(error);
    if (!paint_error_report_) paint_error_report_.reset(g_idle_add(ReportPaintErrors, this));
  } catch (...) {
    WriteException(error);  // no memory to keep it for the box: standard error at least
  }
}

gboolean TCustomForm::ReportPaintErrors(gpointer self) noexcept {
  auto* form = static_cast<TCustomForm*>(self);
  form->paint_error_report_.release();  // ended by returning G_SOURCE_REMOVE
  // Taken first: the box's nested loop may paint, fail and defer anew.
  std::vector<std::exception_ptr> errors;
  errors.swap(form->pending_paint_errors_);
  for (const std::exception_ptr& error : errors) ForwardException(error);
  return G_SOURCE_REMOVE;
}

gboolean TCustomForm::OnExpose(GtkWidget* widget, GdkEventExpose* event, gpointer self) noexcept {
  auto* form = static_cast<TCustomForm*>(self);
  try {
    form->PaintGraphicControls(widget, event);
  } catch (...) {
    // Not reported from here: the error box's nested loop would run inside the toolkit's
    // expose handling. The report follows once the event loop is idle.
    form->DeferPaintError(std::current_exception());
  }
  return FALSE;  // the toolkit goes on to draw the windowed controls
}

gboolean TCustomForm::OnDelete(GtkWidget*, GdkEvent*, gpointer self) noexcept {
  Guarded([&] { static_cast<TCustomForm*>(self)->Close(); });
  return TRUE;  // the window stays until the application destroys it
}
