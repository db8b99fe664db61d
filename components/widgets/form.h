// Forms: top-level windows built from a window definition carried inside the program.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <exception>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "control.h"
#include "exceptions.h"
#include "glib_glue.h"

// What a form class offers its definition by name: component fields and event handlers.
class Published {
 public:
  template <class T>
  void Field(const std::string& name, T*& slot) {
    fields_[name] = [&slot, name](TComponent* c) {
      slot = dynamic_cast<T*>(c);
      if (!slot) throw Exception("Field " + name + " cannot hold a " + c->ClassName());
    };
  }
  template <class F>
  void Method(const std::string& name, F* form, void (F::*method)(TObject*)) {
    methods_[name] = [form, method](TObject* sender) { (form->*method)(sender); };
  }

  // Stores a new component in the field of its name, if the form has one.
  void AssignField(TComponent* component) const;
  // The handler of that name, or an empty function.
  TNotifyEvent FindMethod(const std::string& name) const;

 private:
  std::map<std::string, std::function<void(TComponent*)>> fields_;
  std::map<std::string, TNotifyEvent> methods_;
};

enum class TFormBorderStyle { bsSizeable, bsSingle };
enum class TPosition { poDesigned, poScreenCenter };

class TCustomForm : public TControl {
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  std::string Caption;
  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
  TPosition Position = TPosition::poDesigned;
  int ClientWidth = 0, ClientHeight = 0;
  bool Scaled = true;
  int DesignTimePPI = 96;
  RefPtr<GdkPixbuf> Icon;
  TNotifyEvent OnCreate;

  // Runs OnCreate; an error escaping it goes to the error handler and the construction goes on.
  void DoCreate();
  // Places the controls by their anchor rules in the client area.
  void ApplyLayout();
  // Creates the native window, still hidden.
  void HandleNeeded();
  // Places, pins the size, gives the window its icon, shows, and gives the keyboard focus to
  // the first control; then, while the window is being mapped, lets the controls it paints
  // prepare their first paint.
  void Show();
  // The window manager's close control. Nothing is asked: the form calls OnMainFormClose,
  // which the application sets on its main form so that closing it ends the application.
  void Close();
  std::function<void()> OnMainFormClose;

  GtkWindow* ParentWindow() const override;

  void SetProperty(const DefinitionProperty& p, DefinitionReader& reader) override;
  // Scales the form and its controls from DesignTimePPI to `ppi`, then lays them out anew.
  void ScaleForPPI(int ppi, int design_ppi) override;

  // The component fields and handler methods this form's class offers its definition.
  Published PublishedNames() {
    Published published;
    Publish(published);
    return published;
  }

 protected:
  // Derived form classes name their component fields and handler methods here.
  virtual void Publish(Published& published);

 private:
  void PaintGraphicControls(GtkWidget* canvas, GdkEventExpose* event);
  // An error raised while painting is reported from an idle callback, outside the toolkit's
  // expose handling, and each message once for the life of the form.
  void DeferPaintError(const std::exception_ptr& error) noexcept;
  static gboolean ReportPaintErrors(gpointer self) noexcept;
  static gboolean OnExpose(GtkWidget* widget, GdkEventExpose* event, gpointer self) noexcept;
  static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self) noexcept;

  RefPtr<GtkWidget> window_;                     // the top-level window, one reference of ours
  GtkWidget* client_ = nullptr;                  // the client area inside it, owned by the window
  std::set<std::string> paint_errors_reported_;  // messages of painting errors so far
  std::vector<std::exception_ptr> pending_paint_errors_;  // waiting for the idle report
  SourceId paint_error_report_;                           // the idle report, while pending
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};
