// Starting an external program in the background through an intermediate process, without a
// shell: the argument reaches the program as it is, whatever bytes it holds.
//
// This is our own code rather than GLib's g_spawn_async: when execve(2) fails with ENOEXEC,
// GLib tries the file once more as a shell script through /bin/sh. A program built for another
// machine would then "start" as a shell that fails on its first line, and the caller would
// never learn that the program cannot run.
//
// The caller ignores SIGINT and SIGQUIT and blocks SIGCHLD while it forks and waits, so that
// neither a key press on the terminal nor a handler of child exits elsewhere in the program
// can interfere: the wait below is the only one to collect the intermediate process. Around
// each fork(2) every signal is blocked as well, so that none of the caller's handlers can run
// in a child before the child has put its signals in order.
//
// The intermediate process starts the program's process at once (with vfork(2)) and ends.
// The program's process starts clean: standard input from the null device, every descriptor
// above standard error marked close-on-exec, every signal at its default disposition except
// SIGINT and SIGQUIT, which stay ignored as for any command that a shell without job control
// runs in the background, and an empty signal mask.
//
// A failure in a child is carried back through a pipe whose write end is close-on-exec: the
// child that fails writes the step and its errno and ends; a successful execve(2) closes the
// pipe without a word. The caller reads until the last write end is gone, so it returns only
// once the program runs or has failed to.
//
// Between fork(2) and execve(2) only async-signal-safe calls are made and nothing is
// allocated, so the children are safe even when the caller has other threads.

#include "background_process.h"

#include <fcntl.h>
// sigaction(2) and sigprocmask(2) are POSIX: declared by <signal.h>, not by <csignal>.
#include <signal.h>  // NOLINT(modernize-deprecated-headers)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "libc_glue.h"

extern char** environ;

namespace {

// The exit status of a child that could not go on, as a shell gives it.
constexpr int kCannotStart = 127;
// The first descriptor after standard input, output and error: none from here on is inherited.
constexpr int kFirstPrivateDescriptor = 3;
constexpr int kNoProgramError = EFAULT;
// The kernel's default ceiling on descriptors per process (fs.nr_open), for when the process's
// own limit cannot be read or is higher.
constexpr rlim_t kMostDescriptors = 1 << 20;

// The caller's signal state, kept while the program is started and put back afterwards.
struct SignalState {
  struct sigaction interrupt {};
  struct sigaction quit {};
  sigset_t mask{};
};

// What a child that fails writes to the report pipe.
struct FailureReport {
  int error;
  StartStep step;
};

// Both ends of the report pipe.
struct ReportPipe {
  FD reading;
  FD writing;
};

// Ignores SIGINT and SIGQUIT and blocks SIGCHLD, keeping what was there before in `saved`.
void ShieldCaller(SignalState& saved) noexcept {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &saved.interrupt);
  sigaction(SIGQUIT, &ignore, &saved.quit);
  sigset_t child_exits;
  sigemptyset(&child_exits);
  sigaddset(&child_exits, SIGCHLD);
  sigprocmask(SIG_BLOCK, &child_exits, &saved.mask);
}

// Puts the caller's dispositions of SIGINT and SIGQUIT and its signal mask back.
void RestoreCaller(const SignalState& saved) noexcept {
  sigaction(SIGINT, &saved.interrupt, nullptr);
  sigaction(SIGQUIT, &saved.quit, nullptr);
  sigprocmask(SIG_SETMASK, &saved.mask, nullptr);
}

// fork(2) with every signal blocked across it; the caller's mask is back on return, while the
// child keeps every signal blocked until it sets its own mask.
pid_t ForkWithSignalsBlocked() noexcept {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &before);
  pid_t child = fork();
  if (child == 0) return 0;
  const ErrnoSaver saved;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return child;
}

// Moves a descriptor above standard error (keeping it close-on-exec), so that setting up the
// child's standard input can never replace it; holds nothing when that fails.
FD AboveStandardDescriptors(FD descriptor) noexcept {
  if (descriptor.get() >= kFirstPrivateDescriptor) return descriptor;
  return FD(fcntl(descriptor.get(), F_DUPFD_CLOEXEC, kFirstPrivateDescriptor));
}

// Makes the report pipe, both ends close-on-exec and above standard error.
bool OpenReportPipe(ReportPipe& pipe) noexcept {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  pipe.reading = AboveStandardDescriptors(FD(ends[0]));
  pipe.writing = AboveStandardDescriptors(FD(ends[1]));
  if (pipe.reading && pipe.writing) return true;
  pipe = ReportPipe();  // closes the end that was made; errno stays that of the failure
  return false;
}

// In a child: reports the failed step with the current errno and ends without running any of
// the caller's exit-time clean-up. One write of a few bytes to a pipe is never split.
[[noreturn]] void FailIn(StartStep step, int report_descriptor) noexcept {
  const FailureReport report{errno, step};
  WriteAll(report_descriptor, &report, sizeof report);
  _exit(kCannotStart);
}

// Makes the null device the standard input; false when it cannot be opened.
bool ReadFromNullDevice() noexcept {
  FD device = OpenDescriptor(kNullDevice, O_RDONLY);
  if (!device) return false;
  if (device.get() == STDIN_FILENO) {
    device.release();  // standard input from here on
    return true;
  }
  return dup2(device.get(), STDIN_FILENO) == STDIN_FILENO;
}

// Marks every descriptor above standard error close-on-exec, so that the program inherits
// none of them while the report pipe still works until the execve(2). Kernels before 5.11 lack
// close_range(2) with CLOSE_RANGE_CLOEXEC; then each possible descriptor up to `limit` is
// marked by itself.
void KeepOnlyStandardDescriptors(int limit) noexcept {
  if (close_range(kFirstPrivateDescriptor, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (int descriptor = kFirstPrivateDescriptor; descriptor < limit; ++descriptor) {
    fcntl(descriptor, F_SETFD, FD_CLOEXEC);
  }
}

// Every signal at its default disposition but SIGINT and SIGQUIT, which are ignored; then no
// signal blocked. Signals that cannot be changed (SIGKILL, SIGSTOP, those the C library keeps
// for itself) make sigaction(2) fail, which changes nothing.
void ResetSignals() noexcept {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  struct sigaction ignore = by_default;
  ignore.sa_handler = SIG_IGN;
  for (int number = 1; number < NSIG; ++number) {
    bool ignored = number == SIGINT || number == SIGQUIT;
    sigaction(number, ignored ? &ignore : &by_default, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The program's process: standard input from the null device, only the standard descriptors
// inherited, signals reset, then the program itself. Never returns.
[[noreturn]] void ExecuteProgram(char* const argv[], int report_descriptor,
                                 int descriptor_limit) noexcept {
  if (!ReadFromNullDevice()) FailIn(StartStep::NullDevice, report_descriptor);
  KeepOnlyStandardDescriptors(descriptor_limit);
  ResetSignals();
  execve(argv[0], argv, environ);
  FailIn(StartStep::Execute, report_descriptor);
}

// The intermediate process: starts the program's process and ends at once, without running
// any of the caller's exit-time clean-up. Never returns.
//
// The intermediate is a throw-away copy of the caller with one thread, so the program's process
// is made with vfork(2): it borrows the intermediate's memory instead of copying its page
// tables, and the intermediate sleeps until the program's execve(2) has succeeded or the child
// has ended. The child makes only system calls that touch its own descriptors and signal
// state (every signal stays blocked until each disposition is back at its default, so no
// handler of the caller can run in the borrowed memory), writes to the report pipe, and never
// returns from ExecuteProgram: what the C library's posix_spawn does in its vfork-like child.
[[noreturn]] void RunIntermediate(char* const argv[], int report_descriptor,
                                  int descriptor_limit) noexcept {
  // Every signal is still blocked here. vfork(2) is meant: see above.
  // cppcheck-suppress vforkCalled
  pid_t program = vfork();  // NOLINT(clang-analyzer-security.insecureAPI.vfork)
  if (program == 0) {
    // Only system calls before execve(2) or _exit(2), as said above.
    ExecuteProgram(argv, report_descriptor, descriptor_limit);  // NOLINT(clang-analyzer-unix.Vfork)
  }
  if (program < 0) FailIn(StartStep::ProgramProcess, report_descriptor);
  _exit(0);
}

// Reads the report pipe until every write end has closed: nothing read means the program
// started. A read that fails for another reason than a signal counts as nothing read.
StartResult ReadReport(int report_descriptor) noexcept {
  FailureReport report{};
  if (ReadFull(report_descriptor, &report, sizeof report) < sizeof report) return {};
  return {report.error, report.step};
}

// True when `path` names something that stat(2) finds, links followed.
bool Exists(const char* path) noexcept {
  struct stat info {};
  return stat(path, &info) == 0;
}

// True when `path` names a folder, which execve(2) refuses with the same EACCES as a file
// without execute permission.
bool IsFolder(const char* path) noexcept {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The highest descriptor number plus one that the process may hold, for marking descriptors
// one by one where close_range(2) cannot.
int DescriptorLimit() noexcept {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > kMostDescriptors) {
    return static_cast<int>(kMostDescriptors);
  }
  return static_cast<int>(limit.rlim_cur);
}

// Forks the intermediate process, waits for it and reads what the children report.
StartResult StartThroughIntermediate(char* const argv[], ReportPipe& pipe) noexcept {
  const int descriptor_limit = DescriptorLimit();
  SignalState saved;
  ShieldCaller(saved);
  pid_t child = ForkWithSignalsBlocked();
  if (child == 0) RunIntermediate(argv, pipe.writing.get(), descriptor_limit);
  StartResult result;
  if (child < 0) result = {errno, StartStep::IntermediateProcess};
  pipe.writing.reset();  // from here on only the children hold the write end
  if (child > 0) {
    int status = 0;
    WaitForChild(child, &status);  // any failure but a signal's ends the waiting
    result = ReadReport(pipe.reading.get());
  }
  RestoreCaller(saved);
  return result;
}

}  // namespace

StartResult StartInBackground(const char* program, const std::string& argument) noexcept {
  if (program == nullptr) return {kNoProgramError, StartStep::Execute};
  // Built before forking: the children only use it.
  char* const argv[] = {const_cast<char*>(program), const_cast<char*>(argument.c_str()), nullptr};
  const ErrnoSaver saved;  // the outcome is the result, not errno
  StartResult result;
  ReportPipe pipe;
  if (OpenReportPipe(pipe)) {
    result = StartThroughIntermediate(argv, pipe);
    pipe.reading.reset();
  } else {
    result = {errno, StartStep::ReportChannel};
  }
  if (result.step == StartStep::Execute) {
    result.program_is_folder = IsFolder(program);
    result.program_exists = Exists(program);
  }
  return result;
}
