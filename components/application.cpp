#include "application.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <clocale>
#include <cstdlib>

#include "errorbox.h"
#include "scaling.h"

bool RequireDerivedFormResource = false;
TApplication* Application = nullptr;

namespace {

// Exit status of a program whose main block ended with an error.
constexpr int kUnhandledErrorStatus = 217;

std::string ExecutableName() {
  const char* prgname = g_get_prgname();
  std::string name = prgname ? prgname : "";
  if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Shutdown: destroys the application with its forms. Runs at a normal end and when the
// error box's Abort ends the process from inside a handler.
void DestroyApplication() noexcept {
  TApplication* app = Application;
  Application = nullptr;
  delete app;
}

}  // namespace

std::string ExceptionMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

void ForwardException(const std::exception_ptr& error) noexcept {
  if (Application && Application->CaptureExceptions) Application->ShowException(error);
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() { DestroyComponents(); }

void TApplication::Initialize() {
  terminated_ = false;
  GdkScreen* screen = gdk_screen_get_default();
  gtk_settings_get_for_screen(screen);  // the font resolution is known once settings exist
  screen_ppi_ = ::ScreenPPI(gdk_screen_get_resolution(screen), gdk_screen_get_width(screen),
                            gdk_screen_get_width_mm(screen));
  color_depth_ = gdk_visual_get_depth(gdk_screen_get_system_visual(screen));
}

void TApplication::AdoptForm(TCustomForm* form) {
  if (!MainForm) MainForm = form;
  form->HandleNeeded();
}

void TApplication::Run() {
  // A termination requested before the loop (the system gate) keeps the main form hidden, and
  // the loop makes one pass over what is pending without waiting for input.
  if (terminated_) {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return;
  }
  if (MainForm && ShowMainForm) MainForm->Show();
  // GLib's loop dispatches one window-system event at a time and stops right after the
  // dispatch during which Terminate quits it: whatever input is still queued then (a second
  // Return, a click) never reaches a handler.
  loop_ = g_main_loop_new(nullptr, FALSE);
  if (!terminated_) g_main_loop_run(loop_);
  g_main_loop_unref(loop_);
  loop_ = nullptr;
}

void TApplication::Terminate() {
  terminated_ = true;
  if (loop_) g_main_loop_quit(loop_);
}

std::string TApplication::ShownTitle() const { return Title.empty() ? ExecutableName() : Title; }

void TApplication::ShowException(const std::exception_ptr& error) noexcept {
  try {
    if (ShowErrorBox(ShownTitle(), ExceptionMessage(error)) == ErrorBoxChoice::Abort)
      std::exit(0);  // the exit-time clean-up still destroys the application
  } catch (...) {
    // Nothing is left to report to; the program goes on as after OK.
  }
}

int RunProgram(int argc, char** argv, void (*body)()) {
  std::setlocale(LC_ALL, "");
  gtk_init(&argc, &argv);  // reports a missing display itself and ends the process
  // The font map starts loading the font configuration on a thread of Pango's own. The first
  // text laid out waits for it; started here, it runs while the main form is being built
  // instead of after it.
  pango_cairo_font_map_get_default();
  Application = new TApplication(nullptr);
  std::atexit(DestroyApplication);
  int status = 0;
  try {
    body();
    status = Application ? Application->ExitCode : 0;
  } catch (...) {
    if (Application) Application->ShowException(std::current_exception());
    status = kUnhandledErrorStatus;
  }
  DestroyApplication();
  return status;
}
