// TBitBtn: a native push button with a glyph left of its caption.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <string>

#include "control.h"

// The pointer shapes a button may show.
enum class TCursor { crDefault, crHandPoint };

class TBitBtn : public TWinControl {
 public:
  using TWinControl::TWinControl;
  const char* ClassName() const override { return "TBitBtn"; }

  std::string Caption;
  RefPtr<GdkPixbuf> Glyph;              // empty: the caption stands alone; opaque ones get alpha
  int Spacing = 4;                      // pixels between glyph and caption, never scaled
  TCursor Cursor = TCursor::crDefault;  // the pointer's shape over the button
  TNotifyEvent OnClick;

  void SetProperty(const DefinitionProperty& p, DefinitionReader& reader) override;

 protected:
  GtkWidget* CreateWidget() override;

 private:
  // The glyph as drawn in the normal, pointer-over, pressed and insensitive states; each but
  // the normal one made when it is first drawn.
  enum GlyphState { kNormal, kHot, kPressed, kDisabled, kGlyphStates };
  const GdkPixbuf* GlyphFor(GtkStateType state);

  static void OnClicked(GtkButton* button, gpointer self) noexcept;
  static gboolean OnPointerEnter(GtkWidget* button, GdkEventCrossing* event,
                                 gpointer self) noexcept;
  static gboolean OnGlyphExpose(GtkWidget* image, GdkEventExpose* event, gpointer self) noexcept;

  std::array<RefPtr<GdkPixbuf>, kGlyphStates> glyph_states_;
};
