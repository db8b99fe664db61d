// Starting the player in the background, checked with a fake player that records how it was
// started (tests/fixtures/fake_player.c).

#include "background_process.h"

#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// The fake player, built beside the tests.
constexpr char kFakePlayer[] = FAKE_PLAYER;
// How long a started player may take to record how it was started.
constexpr auto kRecordDeadline = std::chrono::seconds(10);
// The pause between two looks for the player's records.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// Seconds that a player asked to stay keeps running; far longer than the test needs.
constexpr char kStaySeconds[] = "60";
// Stands for the path of a file that an injected command would create.
constexpr std::string_view kMarkerToken = "@P";
// A variable with awkward bytes, so that the inherited environment is not a plain one.
constexpr char kOddVariable[] = "FAKE_PLAYER_ODD";
// A descriptor number far above those a test process holds, inherited unless closed on exec.
constexpr int kHighDescriptor = 200;
// Random bytes that no loader takes for a program: the generator's starting value and their
// count.
constexpr unsigned kNoiseStart = 20261213;
constexpr int kNoiseLength = 512;
// User ids from here on, one per test process, are taken to have no processes on the machine.
constexpr uid_t kUnusedUserBase = 0x3fff0000;
constexpr uid_t kUnusedUserSpread = 0x10000;

// The whole content of the file at `path`, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Polls for `path` until it exists or the deadline has passed.
bool WaitForFile(const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + kRecordDeadline;
  while (!Exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

// The environment of this process in the form the fake player records it.
std::string EnvironmentBlock() {
  std::string block;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    block += *entry;
    block += '\0';
  }
  return block;
}

// The signal set as the bits of /proc/<pid>/status: signal n is bit n-1.
uint64_t SignalBits(const sigset_t& set) {
  uint64_t bits = 0;
  for (int signal = 1; signal <= 64; ++signal) {
    if (sigismember(&set, signal) == 1) bits |= uint64_t{1} << (signal - 1);
  }
  return bits;
}

uint64_t Bit(int signal) { return uint64_t{1} << (signal - 1); }

// What a started player has ignored: SIGINT and SIGQUIT, nothing else.
const uint64_t kInterruptAndQuit = Bit(SIGINT) | Bit(SIGQUIT);

// The signals between the standard ones and SIGRTMIN belong to the C library, which refuses to
// change their disposition (sigaction fails with EINVAL): a player inherits them as the
// caller's own parents left them (GNU make, which runs a Debian package's build tests, leaves
// them ignored). The dispositions compared are the others.
uint64_t Settable(uint64_t bits) {
  for (int signal = SIGSYS + 1; signal < SIGRTMIN; ++signal) bits &= ~Bit(signal);
  return bits;
}

uint64_t CurrentSignalMask() {
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  return SignalBits(mask);
}

// The hexadecimal value that the fake player copied from /proc/self/status.
uint64_t ParseHex(const std::string& text) { return std::stoull(text, nullptr, 16); }

long ParseNumber(const std::string& text) { return std::stol(text); }

// The files of a player's record, read after it has finished recording.
class PlayerRecord {
 public:
  explicit PlayerRecord(std::string folder) : folder_(std::move(folder)) {}
  bool WaitUntilDone() const { return WaitForFile(folder_ + "/done"); }
  bool Has(const std::string& name) const { return Exists(folder_ + "/" + name); }
  std::string Text(const std::string& name) const {
    std::optional<std::string> content = ReadFile(folder_ + "/" + name);
    if (!content) throw std::runtime_error("the player recorded no " + name);
    return *content;
  }
  long Number(const std::string& name) const { return ParseNumber(Text(name)); }
  uint64_t Hex(const std::string& name) const { return ParseHex(Text(name)); }

 private:
  std::string folder_;
};

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A fresh folder for each test: "out" receives the player's record, "work" becomes the
// working directory and holds files that a shell would match with patterns. Standard input
// is a file, and SIGINT and SIGQUIT take their default action meanwhile, so that what the
// player shows is not merely inherited from the test.
class PlayerStart : public testing::Test {
 protected:
  void SetUp() override {
    MakeFolders();
    ReplaceInput();
    oldDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(work_);
    outVariable_.emplace("FAKE_PLAYER_OUT", out_);
    oddVariable_.emplace(kOddVariable, "two words; $HOME \xff\n*");
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGINT, &byDefault, &oldInterrupt_);
    sigaction(SIGQUIT, &byDefault, &oldQuit_);
  }
  void TearDown() override {
    if (stayingPlayer_ > 0 && IsFakePlayer(stayingPlayer_)) kill(stayingPlayer_, SIGTERM);
    sigaction(SIGINT, &oldInterrupt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
    oddVariable_.reset();
    outVariable_.reset();
    std::filesystem::current_path(oldDirectory_);
    RestoreInput();
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }

  // True when the process `pid` runs the fake player (so that it may be ended).
  static bool IsFakePlayer(pid_t pid) {
    std::optional<std::string> commandLine = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    return commandLine && commandLine->rfind(std::string(kFakePlayer) + '\0', 0) == 0;
  }

  PlayerRecord Record() const { return PlayerRecord(out_); }

  void MakeFolders() {
    std::string pattern = testing::TempDir() + "player_start_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category());
    base_ = std::filesystem::canonical(pattern).string();
    out_ = base_ + "/out";
    work_ = base_ + "/work";
    std::filesystem::create_directory(out_);
    std::filesystem::create_directory(work_);
    for (const char* name : {"a.swf", "b.swf", "x"}) std::ofstream(work_ + "/" + name).put('.');
  }

  // Standard input leads to a file meanwhile, so that a player that inherited it would show.
  void ReplaceInput() {
    oldInput_ = dup(STDIN_FILENO);
    int input = open((work_ + "/x").c_str(), O_RDONLY);
    dup2(input, STDIN_FILENO);
    close(input);
  }
  void RestoreInput() {
    if (oldInput_ < 0) {
      close(STDIN_FILENO);
      return;
    }
    dup2(oldInput_, STDIN_FILENO);
    close(oldInput_);
  }

  std::string base_;
  std::string out_;
  std::string work_;
  pid_t stayingPlayer_ = 0;

 private:
  std::filesystem::path oldDirectory_;
  int oldInput_ = -1;
  std::optional<ScopedVariable> outVariable_;
  std::optional<ScopedVariable> oddVariable_;
  struct sigaction oldInterrupt_ {};
  struct sigaction oldQuit_ {};
};

struct ArgumentCase {
  const char* label;
  std::string name;  // kMarkerToken stands for a file that must never be created.
};

// Names a case by its label in test output.
void PrintTo(const ArgumentCase& one, std::ostream* out) { *out << one.label; }

// Every byte value from 1 to 255 but the slash, in order.
std::string AllBytesButSlash() {
  std::string name;
  for (int byte = 1; byte <= 255; ++byte) {
    if (byte != '/') name += static_cast<char>(byte);
  }
  return name;
}

const ArgumentCase kArgumentCases[] = {
    {"Blanks", "my  film .swf"},
    {"Tab", "a\tb.swf"},
    {"SingleQuotes", "it's 'quoted'.swf"},
    {"QuoteEscapeSequence", "'\\''"},
    {"DoubleQuotes", "say \"hi\".swf"},
    {"Semicolon", "x; touch @P"},
    {"Dollar", "$HOME ${PATH}.swf"},
    {"CommandSubstitution", "$(touch @P)"},
    {"Backquotes", "`touch @P`"},
    {"Ampersands", "x && touch @P & y"},
    {"Bar", "x | touch @P"},
    {"Redirection", "x > @P"},
    {"Asterisk", "*.swf"},
    {"QuestionMark", "?.swf"},
    {"Brackets", "[ab].swf"},
    {"Braces", "{a,b}.swf"},
    {"Tilde", "~"},
    {"Parentheses", "(x).swf"},
    {"Backslashes", "back\\slash\\n\\"},
    {"Hash", "#x"},
    {"LineBreak", "first\nsecond.swf"},
    {"TrailingLineBreaks", "name.swf\n\n"},
    {"Cyrillic", "Мой фильм.swf"},
    {"NotUtf8", "\xff\xfe\x80\xc0 bad.swf"},
    {"LeadingDash", "-rf"},
    {"DoubleDash", "--help"},
    {"Empty", ""},
    {"OneBlank", " "},
    {"EmptyQuotes", "''"},
    {"EmptyDoubleQuotes", "\"\""},
    {"AllBytesButSlash", AllBytesButSlash()},
    {"VeryLong", std::string(100000, 'a') + "'\"\\$"},
};

class PlayerArguments : public PlayerStart, public testing::WithParamInterface<ArgumentCase> {
 protected:
  // The case's name with the marker token replaced by the path of the marker file.
  std::string Name() const {
    std::string name = GetParam().name;
    for (size_t at; (at = name.find(kMarkerToken)) != std::string::npos;) {
      name.replace(at, kMarkerToken.size(), Marker());
    }
    return name;
  }
  std::string Marker() const { return base_ + "/PWNED"; }
};

// The player gets the name as its one argument, byte for byte, and is started the way a
// shell without job control starts a command in the background, with no signal blocked.
TEST_P(PlayerArguments, ReachPlayerUnchanged) {
  const std::string name = Name();
  const std::string environment = EnvironmentBlock();

  EXPECT_TRUE(StartInBackground(kFakePlayer, name).Started());

  PlayerRecord record = Record();
  ASSERT_TRUE(record.WaitUntilDone()) << "the player did not start or did not finish recording";
  EXPECT_EQ(record.Text("argc"), "2");
  EXPECT_EQ(record.Text("arg0"), kFakePlayer);
  EXPECT_EQ(record.Text("arg1"), name);
  EXPECT_FALSE(record.Has("arg2"));
  EXPECT_NE(record.Number("ppid"), getpid()) << "the player is a child of the caller";
  EXPECT_EQ(record.Number("pgid"), getpgrp());
  EXPECT_EQ(record.Number("sid"), getsid(0));
  EXPECT_EQ(Settable(record.Hex("sigign")), kInterruptAndQuit);
  EXPECT_EQ(record.Hex("sigblk"), 0U);
  EXPECT_EQ(record.Text("stdin"), "/dev/null");
  EXPECT_EQ(record.Text("cwd"), work_);
  EXPECT_TRUE(record.Text("env") == environment) << "the environment differs";
  EXPECT_FALSE(Exists(Marker())) << "a command in the name ran";
}

INSTANTIATE_TEST_SUITE_P(Table, PlayerArguments, testing::ValuesIn(kArgumentCases),
                         [](const testing::TestParamInfo<ArgumentCase>& testCase) {
                           return std::string(testCase.param.label);
                         });

// Signal dispositions and a signal mask of the caller, to be kept across a start.
struct CallerSignals {
  const char* label;
  bool interruptIgnored;   // SIGINT ignored, otherwise caught; SIGQUIT is always caught.
  bool childExitsBlocked;  // SIGCHLD blocked as well as SIGUSR1.
};

const CallerSignals kCallerSignals[] = {
    {"CaughtSignals", false, false},
    {"IgnoredInterruptAndBlockedChildExits", true, true},
};

void PrintTo(const CallerSignals& one, std::ostream* out) { *out << one.label; }

void CallerHandler(int) {}

struct sigaction Disposition(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current;
}

// Compares what matters of two dispositions: the action, its flags and its mask.
void ExpectSameDisposition(int signal, const struct sigaction& before) {
  struct sigaction after = Disposition(signal);
  EXPECT_EQ(after.sa_handler, before.sa_handler) << "signal " << signal;
  EXPECT_EQ(after.sa_flags, before.sa_flags) << "signal " << signal;
  EXPECT_EQ(SignalBits(after.sa_mask), SignalBits(before.sa_mask)) << "signal " << signal;
}

class CallerSignalState : public PlayerStart, public testing::WithParamInterface<CallerSignals> {
 protected:
  void SetUp() override {
    PlayerStart::SetUp();
    sigprocmask(SIG_SETMASK, nullptr, &oldMask_);
  }
  void TearDown() override {
    sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
    PlayerStart::TearDown();
  }

  // Sets up the caller's signals as the case asks.
  static void Arrange(const CallerSignals& state) {
    struct sigaction caught {};
    caught.sa_handler = CallerHandler;
    caught.sa_flags = SA_RESTART;
    sigemptyset(&caught.sa_mask);
    sigaddset(&caught.sa_mask, SIGUSR2);
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigaction(SIGINT, state.interruptIgnored ? &ignored : &caught, nullptr);
    sigaction(SIGQUIT, &caught, nullptr);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    if (state.childExitsBlocked) sigaddset(&blocked, SIGCHLD);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
  }

 private:
  sigset_t oldMask_{};
};

// The caller's dispositions and mask are the same after the start as before; the player
// has SIGINT and SIGQUIT ignored and no signal blocked whatever the caller's handlers and mask
// were.
TEST_P(CallerSignalState, IsKeptAndPlayerGetsItsOwn) {
  Arrange(GetParam());
  const struct sigaction interruptBefore = Disposition(SIGINT);
  const struct sigaction quitBefore = Disposition(SIGQUIT);
  const uint64_t maskBefore = CurrentSignalMask();

  EXPECT_TRUE(StartInBackground(kFakePlayer, "film.swf").Started());

  ExpectSameDisposition(SIGINT, interruptBefore);
  ExpectSameDisposition(SIGQUIT, quitBefore);
  EXPECT_EQ(CurrentSignalMask(), maskBefore);
  PlayerRecord record = Record();
  ASSERT_TRUE(record.WaitUntilDone()) << "the player did not start or did not finish recording";
  EXPECT_EQ(Settable(record.Hex("sigign")), kInterruptAndQuit);
  EXPECT_EQ(record.Hex("sigblk"), 0U);
}

INSTANTIATE_TEST_SUITE_P(Table, CallerSignalState, testing::ValuesIn(kCallerSignals),
                         [](const testing::TestParamInfo<CallerSignals>& testCase) {
                           return std::string(testCase.param.label);
                         });

// True when this process has no child at all, running or ended.
bool HasNoChildren() {
  int status = 0;
  return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// ---- what a start reports ----------------------------------------------------------------

// Writes `content` to a new file at `path` with the permissions `mode`; returns the path.
std::string MakeFile(const std::string& path, const std::string& content, mode_t mode) {
  std::ofstream(path, std::ios::binary) << content;
  chmod(path.c_str(), mode);
  return path;
}

// A file that a shell would create if it ran a script that the kernel refused.
std::string ScriptMarker(const std::string& base) { return base + "/script-ran"; }

// The first bytes of a 64-bit little-endian ELF executable for a machine number that no
// processor has, so that no emulator registered with binfmt_misc takes it either.
std::string ElfHeaderOfNoMachine() {
  std::string header(64, '\0');
  header.replace(0, 4,
                 "\x7f"
                 "ELF");
  header[4] = 2;        // 64-bit
  header[5] = 1;        // little-endian
  header[6] = 1;        // ELF version
  header[16] = 2;       // an executable
  header[18] = '\xfe';  // the machine, 0x7ffe
  header[19] = '\x7f';
  header[20] = 1;  // ELF version again
  return header;
}

// Bytes that no loader recognises: no "#!", no ELF magic, the same in every run.
std::string Noise() {
  std::minstd_rand generator(kNoiseStart);
  std::string bytes;
  for (int index = 0; index < kNoiseLength; ++index) {
    bytes += static_cast<char>('a' + generator() % 26);
  }
  return bytes;
}

// A copy of the fake player whose loader (the path in its PT_INTERP segment) names a file that
// does not exist: the last letter of the path is changed. Empty when the player has none.
std::string ProgramWithMissingLoader() {
  std::string program = ReadFile(kFakePlayer).value_or("");
  if (program.size() < sizeof(Elf64_Ehdr)) return "";
  Elf64_Ehdr header;
  std::memcpy(&header, program.data(), sizeof header);
  if (header.e_ident[EI_CLASS] != ELFCLASS64) return "";
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    const std::size_t at = header.e_phoff + static_cast<std::size_t>(i) * header.e_phentsize;
    if (at + sizeof segment > program.size()) return "";
    std::memcpy(&segment, program.data() + at, sizeof segment);
    if (segment.p_type != PT_INTERP || segment.p_filesz < 2) continue;
    char& last = program[segment.p_offset + segment.p_filesz - 2];  // before the NUL
    last = last == 'X' ? 'Y' : 'X';
    return program;
  }
  return "";
}

// How the program to start is made below the test's folder, and what starting it gives.
struct OutcomeCase {
  const char* label;
  std::string (*make)(const std::string& base);  // makes the program; returns its path
  int error;
  StartStep step;
  bool folder;
  bool exists;  // after a failed execution: something is at the program's path
};

void PrintTo(const OutcomeCase& one, std::ostream* out) { *out << one.label; }

const OutcomeCase kOutcomeCases[] = {
    {"Missing", [](const std::string& base) { return base + "/missing/player"; }, ENOENT,
     StartStep::Execute, false, false},
    {"NotExecutable",
     [](const std::string& base) { return MakeFile(base + "/player", "not a program\n", 0644); },
     EACCES, StartStep::Execute, false, true},
    {"Folder",
     [](const std::string& base) {
       std::filesystem::create_directory(base + "/player");
       return base + "/player";
     },
     EACCES, StartStep::Execute, true, true},
    // A shell would run it; the kernel does not, and that must be what the caller hears.
    {"ScriptWithoutInterpreterLine",
     [](const std::string& base) {
       return MakeFile(base + "/player", "touch " + ScriptMarker(base) + "\n", 0755);
     },
     ENOEXEC, StartStep::Execute, false, true},
    {"ProgramForAnotherMachine",
     [](const std::string& base) {
       return MakeFile(base + "/player", ElfHeaderOfNoMachine(), 0755);
     },
     ENOEXEC, StartStep::Execute, false, true},
    {"Noise", [](const std::string& base) { return MakeFile(base + "/player", Noise(), 0755); },
     ENOEXEC, StartStep::Execute, false, true},
    {"Program", [](const std::string&) { return std::string(kFakePlayer); }, 0, StartStep::None,
     false, false},
    // The program is there, but the interpreter its "#!" line names, or the loader it asks
    // for, is not: execve(2) says ENOENT all the same.
    {"MissingInterpreter",
     [](const std::string& base) {
       return MakeFile(base + "/player",
                       "#!/nonexistent/interpreter\ntouch " + ScriptMarker(base) + "\n", 0755);
     },
     ENOENT, StartStep::Execute, false, true},
    {"MissingLoader",
     [](const std::string& base) {
       return MakeFile(base + "/player", ProgramWithMissingLoader(), 0755);
     },
     ENOENT, StartStep::Execute, false, true},
    {"LinkLoop",
     [](const std::string& base) {
       std::filesystem::create_symlink(base + "/player", base + "/player");
       return base + "/player";
     },
     ELOOP, StartStep::Execute, false, false},
};

class StartOutcome : public PlayerStart, public testing::WithParamInterface<OutcomeCase> {};

// The call returns what became of the start, with the errno of the failed step, and leaves
// no child behind either way.
TEST_P(StartOutcome, IsReported) {
  const OutcomeCase& expected = GetParam();
  const std::string program = expected.make(base_);
  ASSERT_TRUE(HasNoChildren()) << "an earlier test left a child behind";

  StartResult result = StartInBackground(program.c_str(), "film.swf");

  EXPECT_EQ(result.error, expected.error) << std::strerror(result.error);
  EXPECT_EQ(static_cast<int>(result.step), static_cast<int>(expected.step));
  EXPECT_EQ(result.program_is_folder, expected.folder);
  EXPECT_EQ(result.program_exists, expected.exists);
  EXPECT_EQ(result.Started(), expected.error == 0);
  EXPECT_TRUE(HasNoChildren());
  if (result.Started()) {
    EXPECT_TRUE(Record().WaitUntilDone()) << "the player did not start";
  }
  EXPECT_FALSE(Exists(ScriptMarker(base_))) << "the refused program ran through a shell";
}

INSTANTIATE_TEST_SUITE_P(Table, StartOutcome, testing::ValuesIn(kOutcomeCases),
                         [](const testing::TestParamInfo<OutcomeCase>& testCase) {
                           return std::string(testCase.param.label);
                         });

// How many processes the starting user may have, and the step that then fails.
struct ProcessLimitCase {
  const char* label;
  rlim_t processes;  // the caller itself counts as one
  StartStep step;
};

void PrintTo(const ProcessLimitCase& one, std::ostream* out) { *out << one.label; }

const ProcessLimitCase kProcessLimitCases[] = {
    {"NoneForTheIntermediate", 1, StartStep::IntermediateProcess},
    {"NoneForTheProgram", 2, StartStep::ProgramProcess},
};

// A user id that no process on the machine runs as, different for each test process.
uid_t UnusedUser() { return kUnusedUserBase + static_cast<uid_t>(getpid()) % kUnusedUserSpread; }

// Whether `id` is one of the ids that the map file of this process's user namespace
// (/proc/self/uid_map or gid_map: "first-inside first-outside count" a line) maps. In the
// machine's own namespace every id is; in a build daemon's namespace often only 65536 of them.
bool IdMapped(const char* mapFile, unsigned long id) {
  std::ifstream map(mapFile);
  unsigned long first = 0;
  unsigned long outside = 0;
  unsigned long count = 0;
  while (map >> first >> outside >> count) {
    if (id >= first && id - first < count) return true;
  }
  return false;
}

// Starts the player in a child process that runs as `user`, a user without other processes,
// and may have `processes` of them; returns what the start gave there, or nothing when the
// child could not be set up.
std::optional<StartResult> StartUnderProcessLimit(uid_t user, rlim_t processes) {
  int ends[2];
  if (pipe(ends) != 0) return std::nullopt;
  const std::string argument = "film.swf";
  pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const struct rlimit limit = {processes, processes};
    // The limit comes last: the change of user is counted against the old one.
    bool ready = setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0 &&
                 setrlimit(RLIMIT_NPROC, &limit) == 0;
    if (!ready) _exit(1);
    StartResult result = StartInBackground(kFakePlayer, argument);
    _exit(write(ends[1], &result, sizeof result) == sizeof result ? 0 : 1);
  }
  close(ends[1]);
  StartResult result;
  ssize_t count = child > 0 ? read(ends[0], &result, sizeof result) : -1;
  close(ends[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  if (count != sizeof result) return std::nullopt;
  return result;
}

class ProcessLimit : public PlayerStart, public testing::WithParamInterface<ProcessLimitCase> {};

// When no process can be created, the start says so, whichever of the two forks fails.
TEST_P(ProcessLimit, FailedForkIsReported) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run as a user that has no processes";
  const uid_t user = UnusedUser();
  if (!IdMapped("/proc/self/uid_map", user) || !IdMapped("/proc/self/gid_map", user)) {
    GTEST_SKIP() << "user and group id " << user << ", which no process uses, is not mapped in "
                 << "this user namespace (/proc/self/uid_map, gid_map)";
  }
  std::optional<StartResult> result = StartUnderProcessLimit(user, GetParam().processes);
  ASSERT_TRUE(result.has_value()) << "the child could not change its user and limit";
  EXPECT_FALSE(result->Started());
  EXPECT_EQ(result->error, EAGAIN) << std::strerror(result->error);
  EXPECT_EQ(static_cast<int>(result->step), static_cast<int>(GetParam().step));
}

INSTANTIATE_TEST_SUITE_P(Table, ProcessLimit, testing::ValuesIn(kProcessLimitCases),
                         [](const testing::TestParamInfo<ProcessLimitCase>& testCase) {
                           return std::string(testCase.param.label);
                         });

// ---- the player starts clean ----------------------------------------------------------------

// The descriptor numbers of the fake player's "fds" record.
std::vector<long> DescriptorNumbers(const std::string& record) {
  std::vector<long> numbers;
  std::istringstream lines(record);
  for (std::string line; std::getline(lines, line);) numbers.push_back(std::stol(line));
  return numbers;
}

// The descriptors that the fake player has when it starts with nothing open but 0, 1 and 2,
// its record written to `folder`: those three, and any that a library preloaded into every
// program (libfaketime, under a build that varies the time) opens in the player itself.
std::vector<long> DescriptorsOfPlayerAlone(const std::string& folder) {
  std::filesystem::create_directory(folder);
  std::string outVariable = "FAKE_PLAYER_OUT=" + folder;
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).rfind("FAKE_PLAYER_OUT=", 0) != 0) environment.push_back(*entry);
  }
  environment.push_back(outVariable.data());
  environment.push_back(nullptr);
  char* arguments[] = {const_cast<char*>(kFakePlayer), nullptr};
  pid_t child = fork();
  if (child == 0) {
    close_range(STDERR_FILENO + 1, ~0U, 0);
    execve(kFakePlayer, arguments, environment.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the player started alone failed");
  }
  return DescriptorNumbers(PlayerRecord(folder).Text("fds"));
}

// While a test runs, the caller holds descriptors that are not close-on-exec (one of them far
// above the others), ignores SIGPIPE and SIGHUP and blocks SIGTERM and SIGUSR1: all of it
// would reach a player that merely inherited the caller's state.
class CleanStart : public PlayerStart {
 protected:
  void SetUp() override {
    PlayerStart::SetUp();
    low_ = open((work_ + "/x").c_str(), O_RDONLY);
    high_ = dup2(low_, kHighDescriptor);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &oldPipe_);
    sigaction(SIGHUP, &ignore, &oldHangUp_);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    sigprocmask(SIG_BLOCK, &blocked, &oldMask_);
  }
  void TearDown() override {
    sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
    sigaction(SIGHUP, &oldHangUp_, nullptr);
    sigaction(SIGPIPE, &oldPipe_, nullptr);
    if (high_ >= 0) close(high_);
    if (low_ >= 0) close(low_);
    PlayerStart::TearDown();
  }

  int low_ = -1;
  int high_ = -1;

 private:
  struct sigaction oldPipe_ {};
  struct sigaction oldHangUp_ {};
  sigset_t oldMask_{};
};

// The player gets descriptors 0, 1 and 2 only, SIGINT and SIGQUIT ignored, every other
// signal at its default disposition (exec leaves none caught) and an empty signal mask. Its
// descriptors are compared with those of the player started alone with only 0, 1 and 2 open:
// a preloaded library's own descriptor is then in both, at the same number, while one that
// the start passed on is in the first only (or moves the library's to another number).
TEST_F(CleanStart, PlayerGetsOnlyStandardDescriptorsAndDefaultSignals) {
  ASSERT_EQ(high_, kHighDescriptor);
  ASSERT_EQ(fcntl(low_, F_GETFD) & FD_CLOEXEC, 0);
  ASSERT_EQ(fcntl(high_, F_GETFD) & FD_CLOEXEC, 0);
  ASSERT_NE(CurrentSignalMask() & Bit(SIGTERM), 0U);
  const std::vector<long> alone = DescriptorsOfPlayerAlone(base_ + "/alone");
  ASSERT_GE(alone.size(), 3U);
  ASSERT_EQ(std::vector<long>(alone.begin(), alone.begin() + 3), (std::vector<long>{0, 1, 2}));

  EXPECT_TRUE(StartInBackground(kFakePlayer, "film.swf").Started());

  PlayerRecord record = Record();
  ASSERT_TRUE(record.WaitUntilDone()) << "the player did not start or did not finish recording";
  EXPECT_EQ(DescriptorNumbers(record.Text("fds")), alone)
      << "started: " << record.Text("fds")
      << "alone: " << PlayerRecord(base_ + "/alone").Text("fds");
  EXPECT_EQ(Settable(record.Hex("sigign")), kInterruptAndQuit);
  EXPECT_EQ(record.Hex("sigblk"), 0U);
  EXPECT_EQ(fcntl(low_, F_GETFD) & FD_CLOEXEC, 0) << "the caller's descriptor was changed";
}

// A player that stays running: the call has returned while it runs, and it is not a child
// of the caller, so it can never be left behind as a defunct child.
TEST_F(PlayerStart, PlayerThatStaysIsNotOurChild) {
  ScopedVariable stay("FAKE_PLAYER_STAY", kStaySeconds);

  EXPECT_TRUE(StartInBackground(kFakePlayer, "film.swf").Started());

  PlayerRecord record = Record();
  ASSERT_TRUE(record.WaitUntilDone()) << "the player did not start or did not finish recording";
  stayingPlayer_ = static_cast<pid_t>(record.Number("pid"));
  ASSERT_TRUE(IsFakePlayer(stayingPlayer_)) << "the player is no longer running";
  int status = 0;
  pid_t waited = waitpid(stayingPlayer_, &status, WNOHANG);
  int error = errno;
  EXPECT_EQ(waited, -1);
  EXPECT_EQ(error, ECHILD);
  EXPECT_TRUE(HasNoChildren());
}

}  // namespace
