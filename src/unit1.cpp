#include "unit1.h"

#include <unistd.h>

#include <cstdio>

#include "application.h"
#include "background_process.h"
#include "showmessage.h"
#include "start_failure_text.h"

TForm1* Form1 = nullptr;

namespace {

// The file whose presence marks the operating system the launcher is made for.
constexpr const char* kSystemMarker = "/etc/tulmar_version";
constexpr const char* kWrongSystemMessage = "Требуется ОС Tulmar Linux SE!";
constexpr const char* kPlayer = "/usr/bin/rirovazizar";
// What the player is, in the accusative, for the message that it could not be started.
constexpr const char* kPlayerNoun = "проигрыватель";
// The name that begins the launcher's lines on standard error.
constexpr const char* kLauncherName = "tulmarflashplayer";
// The exit status after the player could not be started.
constexpr int kPlayerFailedStatus = 1;

// Says on standard error and in an error box that the player could not be started, and
// makes the launcher end with a failure status.
void ReportPlayerFailure(const StartResult& result) {
  std::fputs(StartFailureLine(kLauncherName, kPlayer, result).c_str(), stderr);
  Application->ExitCode = kPlayerFailedStatus;
  ShowError(StartFailureMessage(kPlayerNoun, kPlayer, result));
}

}  // namespace

void TForm1::Publish(Published& published) {
  published.Field("BitBtn1", BitBtn1);
  published.Field("Image1", Image1);
  published.Field("Label1", Label1);
  published.Field("OpenDialog1", OpenDialog1);
  published.Method("BitBtn1Click", this, &TForm1::BitBtn1Click);
  published.Method("FormCreate", this, &TForm1::FormCreate);
}

// The system gate: runs once, before the window is ever shown.
void TForm1::FormCreate(TObject*) {
  if (access(kSystemMarker, F_OK) == 0) return;
  ShowMessage(kWrongSystemMessage);
  Application->Terminate();
}

// Hands the chosen file to the player, which goes on alone, and ends the launcher; a player
// that cannot be started is reported first.
void TForm1::BitBtn1Click(TObject*) {
  if (!OpenDialog1->Execute()) return;
  StartResult started = StartInBackground(kPlayer, OpenDialog1->FileName);
  if (!started.Started()) ReportPlayerFailure(started);
  Application->Terminate();
}
