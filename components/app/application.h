// The application object: the life cycle of a GUI program, its main form, its event loop,
// and the reporting of errors that no handler catches.
#pragma once

#include <glib.h>

#include <exception>
#include <string>

#include "component.h"
#include "form.h"
#include "form_loader.h"
#include "glib_glue.h"

// When set, every form class created through the application must have a stored definition.
extern bool RequireDerivedFormResource;

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;
  const char* ClassName() const override { return "TApplication"; }

  bool Scaled = false;            // forms follow the screen resolution
  std::string Title;              // empty: the executable's name
  bool ShowMainForm = true;       // Run shows the main form
  bool CaptureExceptions = true;  // errors escaping handlers go to the error box
  int ExitCode = 0;               // the exit status of an ordinary end
  TCustomForm* MainForm = nullptr;

  // Clears the termination request and reads the screen's resolution.
  void Initialize();
  // Creates a form of class T owned by the application; `reference` points to it from the
  // moment its construction begins. The form is read from its definition, runs OnCreate, is
  // scaled from its design resolution to the screen's and gets its native window, hidden.
  // The first form created becomes MainForm.
  template <class T>
  void CreateForm(T*& reference);
  // Shows the main form and runs the event loop until termination is requested.
  void Run();
  // Requests termination: the event loop returns once the event under way has been handled,
  // and no further input reaches a handler.
  void Terminate();
  // Whether the user chose Abort in the error box: the program ends with status 0 as soon as
  // the code under way has returned.
  bool Aborted() const { return aborted_; }

  // The title of the error box: Title, or the executable's name without folder and extension.
  std::string ShownTitle() const;

  // Shows an error in the error box. Abort requests termination, declines every modal dialog
  // still open, and marks the program as aborted; nothing is destroyed under the caller.
  void ShowException(const std::exception_ptr& error) noexcept;

 private:
  void AdoptForm(TCustomForm* form);
  bool terminated_ = false;
  bool aborted_ = false;
  MainLoopPtr loop_;  // the running event loop, while Run runs
  int screen_ppi_ = 0;
};

// The one application object, alive between platform start-up and shutdown.
extern TApplication* Application;

// The platform around a program's main block: adopts the user's locale, initialises the
// toolkit, creates Application, runs `body`, destroys Application. Returns the exit status:
// Application->ExitCode; 217 after an error escaped `body`; 0 after Abort in the error box;
// 1 when the display cannot be opened, after the toolkit's own diagnostic ("cannot open
// display: ..."), without running `body`. Application is destroyed before it returns, on every
// way; nothing is registered to run at exit.
int RunProgram(int argc, char** argv, void (*body)());

template <class T>
void TApplication::CreateForm(T*& reference) {
  T* form = new T(this);  // owned by the application from here on
  reference = form;
  try {
    BuildForm(*form, RequireDerivedFormResource, Scaled, screen_ppi_);
  } catch (...) {
    reference = nullptr;
    delete form;
    throw;
  }
  AdoptForm(form);
}
