// Visual controls: a rectangle in the form's client area, placed by anchor rules,
// scaled with the screen resolution. Graphic controls are painted by their form;
// windowed controls carry a toolkit widget.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "component.h"

class TCustomForm;

// Which side of the reference control an anchor attaches to.
enum class TAnchorSideReference { asrTop, asrBottom, asrCenter };

struct TAnchorSide {
  TComponent* Control = nullptr;  // nullptr: not anchored, the stored position holds
  TAnchorSideReference Side = TAnchorSideReference::asrTop;
};

// Spacing kept around a control by the anchor rules. Left and right spacings have no place:
// controls are centred horizontally, and centring ignores spacing.
struct TControlBorderSpacing {
  int Top = 0, Bottom = 0, Around = 0;
};

// Colours as 0xBBGGRR; clDefault leaves the choice to the desktop theme.
using TColor = std::int64_t;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clGray = 0x808080;

struct TFont {
  std::string Name;  // empty: the desktop theme's default family
  int Height = 0;    // negative: character height in pixels; 0: the theme's default size
  TColor Color = clDefault;
};

class TControl : public TComponent {
 public:
  using TComponent::TComponent;

  int Left = 0, Top = 0, Width = 0, Height = 0;
  TControlBorderSpacing BorderSpacing;
  TAnchorSide AnchorSideLeft, AnchorSideTop;
  TFont Font;
  bool ParentFont = true;

  void SetProperty(const DefinitionProperty& p, DefinitionReader& reader) override;

  // Places the control by its anchors inside a client area of the given width.
  void ApplyAnchors(int client_width, const TComponent* form);
  // Converts sizes, positions, spacings and an explicit font height from `design_ppi`, the
  // resolution the definition was made at, to `ppi`.
  virtual void ScaleForPPI(int ppi, int design_ppi);
};

// A control without a window of its own: the form paints it, clipped to its rectangle.
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
  // Paints the control on `canvas`; may keep what it made for the next paint.
  virtual void Paint(cairo_t* cr, GtkWidget* canvas) = 0;
  // The two steps before the first paint of a window that is about to be shown; neither is
  // taken for a window that is never shown. AskAhead, just before the map request: a control
  // may ask for what the libraries make on threads of their own and its first paint will need
  // (the fonts of a text, which Pango matches on its font-configuration thread). Prepare, once
  // the map request has gone, while the X server and the window manager map the window and
  // before its first expose: a control may make now what its first paint would otherwise make.
  virtual void AskAhead(GtkWidget* canvas) { (void)canvas; }
  virtual void Prepare(GtkWidget* canvas) { (void)canvas; }
};

// A control with a toolkit widget, created with the form's native window.
class TWinControl : public TControl {
 public:
  using TControl::TControl;
  ~TWinControl() override;

  int TabOrder = 0;
  bool TabStop = true;

  GtkWidget* Widget() const { return widget_.get(); }
  // Builds the widget; the form puts it into its client area at the control's rectangle.
  void CreateHandle();
  void SetProperty(const DefinitionProperty& p, DefinitionReader& reader) override;

 protected:
  virtual GtkWidget* CreateWidget() = 0;

 private:
  RefPtr<GtkWidget> widget_;  // owned: one reference taken when it is created
};
