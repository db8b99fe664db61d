// Starting an external program in the background through an intermediate process, without a
// shell: the argument reaches the program as it is, whatever bytes it holds.
//
// The caller ignores SIGINT and SIGQUIT and blocks SIGCHLD while it forks and waits, so that
// neither a key press on the terminal nor a handler of child exits elsewhere in the program
// can interfere: the wait below is the only one to collect the intermediate process.
//
// The intermediate process forks the program's process at once and ends. Both children keep
// SIGINT and SIGQUIT ignored from the caller's setting, so none of the caller's own signal
// handlers ever runs in them; the program's process then only takes back the caller's signal
// mask. That is everything a restore of the caller's signal state would give it: execve(2)
// resets every caught signal to its default anyway, and SIGINT and SIGQUIT stay ignored, as
// for any command that a shell without job control runs in the background.
//
// Between fork(2) and execve(2) only async-signal-safe calls are made and nothing is
// allocated, so the children are safe even when the caller has other threads.

#include "background_process.h"

#include <fcntl.h>
// sigaction(2) and sigprocmask(2) are POSIX: declared by <signal.h>, not by <csignal>.
#include <signal.h>  // NOLINT(modernize-deprecated-headers)
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

// The exit status of a child that could not start the program, as a shell gives it.
constexpr int kCannotStart = 127;
// The null device that the program reads as its standard input.
constexpr char kNullDevice[] = "/dev/null";

// The caller's signal state, kept while the program is started and put back afterwards.
struct SignalState {
  struct sigaction interrupt {};
  struct sigaction quit {};
  sigset_t mask{};
};

// Ignores SIGINT and SIGQUIT and blocks SIGCHLD, keeping what was there before in `saved`.
void ShieldCaller(SignalState& saved) noexcept {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &saved.interrupt);
  sigaction(SIGQUIT, &ignore, &saved.quit);
  sigset_t childExits;
  sigemptyset(&childExits);
  sigaddset(&childExits, SIGCHLD);
  sigprocmask(SIG_BLOCK, &childExits, &saved.mask);
}

// Puts the caller's dispositions of SIGINT and SIGQUIT and its signal mask back.
void RestoreCaller(const SignalState& saved) noexcept {
  sigaction(SIGINT, &saved.interrupt, nullptr);
  sigaction(SIGQUIT, &saved.quit, nullptr);
  sigprocmask(SIG_SETMASK, &saved.mask, nullptr);
}

// Makes the null device the standard input; false when it cannot be opened.
bool ReadFromNullDevice() noexcept {
  int device = open(kNullDevice, O_RDONLY);
  if (device < 0) return false;
  // cppcheck-suppress resourceLeak ; the descriptor is standard input from here on
  if (device == STDIN_FILENO) return true;
  bool moved = dup2(device, STDIN_FILENO) == STDIN_FILENO;
  close(device);
  return moved;
}

// The program's process: standard input from the null device, the caller's signal mask,
// SIGINT and SIGQUIT still ignored, then the program itself. Never returns.
[[noreturn]] void RunProgram(char* const argv[], const sigset_t& callerMask) noexcept {
  if (ReadFromNullDevice()) {
    sigprocmask(SIG_SETMASK, &callerMask, nullptr);
    execve(argv[0], argv, environ);
  }
  _exit(kCannotStart);
}

// The intermediate process: starts the program's process and ends at once, without running
// any of the caller's exit-time clean-up. Never returns.
[[noreturn]] void RunIntermediate(char* const argv[], const sigset_t& callerMask) noexcept {
  pid_t program = fork();
  if (program == 0) RunProgram(argv, callerMask);
  _exit(program < 0 ? kCannotStart : 0);
}

// Waits for the intermediate process to end; a wait cut short by a signal is repeated, any
// other failure ends the waiting.
void WaitFor(pid_t child) noexcept {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

void StartInBackground(const char* program, const std::string& argument) noexcept {
  if (program == nullptr) return;
  // Built before forking: the children only use it.
  char* const argv[] = {const_cast<char*>(program), const_cast<char*>(argument.c_str()),
                        nullptr};
  int savedErrno = errno;
  SignalState saved;
  ShieldCaller(saved);
  pid_t child = fork();
  if (child == 0) RunIntermediate(argv, saved.mask);
  if (child > 0) WaitFor(child);
  RestoreCaller(saved);
  errno = savedErrno;  // The outcome is not reported, not even through errno.
}
