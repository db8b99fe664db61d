#include "application.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <clocale>
#include <utility>

#include "errorbox.h"
#include "exceptions.h"
#include "modal_run.h"
#include "scaling.h"

bool RequireDerivedFormResource = false;
TApplication* Application = nullptr;

namespace {

// Exit status of a program whose main block ended with an error.
constexpr int kUnhandledErrorStatus = 217;
constexpr int kAbortStatus = 0;

std::string ExecutableName() {
  std::string name = ProgramName();
  if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// The application's error handler: the error box while errors are captured, otherwise
// standard error.
void ReportToApplication(const std::exception_ptr& error) noexcept {
  if (Application && Application->CaptureExceptions) Application->ShowException(error);
  else WriteException(error);
}

// Exit status when the display cannot be opened, as the toolkit's own initialisation has it.
constexpr int kNoDisplayStatus = 1;

// The toolkit's own diagnostic for a display that cannot be opened, word for word and in its
// log domain, as gtk_init writes it before it ends the process.
void ReportNoDisplay() noexcept {
  const char* name = gdk_get_display_arg_name();
  if (!name) name = g_getenv("DISPLAY");
  g_log("Gtk", G_LOG_LEVEL_WARNING, "cannot open display: %s", name ? name : "");
}

// The application object between platform start-up and shutdown: created with the holder, and
// destroyed with its forms when the holder goes, however RunProgram returns.
class ApplicationLife {
 public:
  ApplicationLife() { Application = new TApplication(nullptr); }
  ~ApplicationLife() {
    delete std::exchange(Application, nullptr);
    SetErrorHandler(nullptr);
  }
  ApplicationLife(const ApplicationLife&) = delete;
  ApplicationLife& operator=(const ApplicationLife&) = delete;
};

}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  SetErrorHandler(ReportToApplication);
}

TApplication::~TApplication() { DestroyComponents(); }

void TApplication::Initialize() {
  terminated_ = false;
  GdkScreen* screen = gdk_screen_get_default();
  gtk_settings_get_for_screen(screen);  // the font resolution is known once settings exist
  screen_ppi_ = ::ScreenPPI(gdk_screen_get_resolution(screen), gdk_screen_get_width(screen),
                            gdk_screen_get_width_mm(screen));
}

void TApplication::AdoptForm(TCustomForm* form) {
  if (!MainForm) {
    MainForm = form;
    form->OnMainFormClose = [this] { Terminate(); };
  }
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
  loop_.reset(g_main_loop_new(nullptr, FALSE));
  g_main_loop_run(loop_.get());
  loop_.reset();
}

void TApplication::Terminate() {
  terminated_ = true;
  if (loop_) g_main_loop_quit(loop_.get());
}

std::string TApplication::ShownTitle() const { return Title.empty() ? ExecutableName() : Title; }

void TApplication::ShowException(const std::exception_ptr& error) noexcept {
  try {
    if (ShowErrorBox(ShownTitle(), ExceptionMessage(error)) == ErrorBoxChoice::Abort) {
      // The program ends through the normal shutdown: the handler under way returns, every
      // dialog still open answers as if declined, and the event loop stops.
      aborted_ = true;
      Terminate();
      EndModalDialogs();
    }
  } catch (...) {
    WriteException(error);  // the box could not be shown; the program goes on as after OK
  }
}

int RunProgram(int argc, char** argv, void (*body)()) {
  std::setlocale(LC_ALL, "");
  // The font map starts loading the font configuration on a thread of Pango's own. The first
  // text laid out waits for it; started before the toolkit, it runs while the toolkit connects
  // to the display and the main form is being built, instead of after them. The toolkit takes
  // this same map, the default one of this thread.
  pango_cairo_font_map_get_default();
  // gtk_init would end the process itself when the display cannot be opened; this says the
  // same and ends the same way, with nothing of the program's made yet.
  if (!gtk_init_check(&argc, &argv)) {
    ReportNoDisplay();
    return kNoDisplayStatus;
  }
  // From here the program ends in one of two ways. Through the shutdown below: the end of the
  // event loop (a window closed, the player started, the refusal, Abort in the error box) or
  // an error escaping the main block. Or by the toolkit's exit(3) when the connection to the X
  // server is lost; nothing of the program's has to run then, as it holds nothing that outlives
  // the process and runs no thread that the libraries' teardown could meet.
  const ApplicationLife life;
  int status = 0;
  try {
    body();
    status = Application->ExitCode;
  } catch (...) {
    Application->ShowException(std::current_exception());
    status = kUnhandledErrorStatus;
  }
  if (Application->Aborted()) status = kAbortStatus;
  return status;
}
