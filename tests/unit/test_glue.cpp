// The owners and the system calls of libc_glue.h and glib_glue.h. A call on a descriptor that a
// signal interrupts is made again until it is not: the tests interrupt the process every
// millisecond while the call waits for another process, and count that it really was
// interrupted. An event source is removed when its holder goes, so that its callback never runs
// on what is gone, and left alone once its callback has ended it.
#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers)
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "glib_glue.h"
#include "libc_glue.h"

namespace {

volatile sig_atomic_t interruptions = 0;

extern "C" void CountInterruption(int) { interruptions = interruptions + 1; }

// SIGALRM every millisecond for the holder's life, with a handler installed without SA_RESTART,
// so that a blocking read(2), write(2), open(2) or waitpid(2) fails with EINTR.
class Interruptions {
 public:
  Interruptions() {
    interruptions = 0;
    struct sigaction action {};
    action.sa_handler = CountInterruption;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &before_);
    const itimerval every{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every, nullptr);
  }
  ~Interruptions() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &before_, nullptr);
  }
  Interruptions(const Interruptions&) = delete;
  Interruptions& operator=(const Interruptions&) = delete;

 private:
  struct sigaction before_ {};
};

constexpr useconds_t kPause = 30000;  // the other process's pauses: many interruptions long

// A child process that runs `work` and ends with its status; the parent gets its pid.
template <class Work>
pid_t Child(Work work) {
  const pid_t child = fork();
  if (child == 0) _exit(work());
  return child;
}

struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    reading.reset(ends[0]);
    writing.reset(ends[1]);
  }
  FD reading;
  FD writing;
};

std::vector<char> Pattern(std::size_t size) {
  std::vector<char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

}  // namespace

TEST(InterruptedCalls, ReadFullGetsEveryByteThatComesInParts) {
  const std::vector<char> sent = Pattern(64);
  Pipe channel;
  const pid_t child = Child([&] {
    channel.reading.reset();
    usleep(kPause);
    if (!WriteAll(channel.writing.get(), sent.data(), sent.size() / 2)) return 1;
    usleep(kPause);
    if (!WriteAll(channel.writing.get(), sent.data() + sent.size() / 2, sent.size() / 2)) return 1;
    usleep(kPause);  // so that the parent's wait is interrupted too
    return 0;
  });
  ASSERT_GT(child, 0);
  channel.writing.reset();
  std::vector<char> received(sent.size() + 1);
  int status = -1;
  {
    const Interruptions signals;
    EXPECT_EQ(ReadFull(channel.reading.get(), received.data(), received.size()), sent.size());
    EXPECT_EQ(WaitForChild(child, &status), child);
  }
  EXPECT_GT(interruptions, 0) << "nothing interrupted the calls: the test shows nothing";
  received.pop_back();
  EXPECT_EQ(received, sent);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(InterruptedCalls, WriteAllWritesMoreThanThePipeHolds) {
  // Four times what a pipe holds by default: the writer waits for the reader again and again.
  const std::vector<char> sent = Pattern(256 * 1024);
  Pipe channel;
  const pid_t child = Child([&] {
    channel.writing.reset();
    usleep(kPause);
    std::vector<char> received(sent.size() + 1);
    const std::size_t count = ReadFull(channel.reading.get(), received.data(), received.size());
    received.resize(count);
    return received == sent ? 0 : 1;
  });
  ASSERT_GT(child, 0);
  channel.reading.reset();
  int status = -1;
  {
    const Interruptions signals;
    EXPECT_TRUE(WriteAll(channel.writing.get(), sent.data(), sent.size()));
    channel.writing.reset();
    EXPECT_EQ(WaitForChild(child, &status), child);
  }
  EXPECT_GT(interruptions, 0) << "nothing interrupted the calls: the test shows nothing";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader got other bytes";
}

TEST(InterruptedCalls, OpenDescriptorWaitsForTheOtherEndOfAFifo) {
  char folder[] = "/tmp/glue-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading waits until a writer opens it.
  const pid_t child = Child([&] {
    usleep(kPause);
    const FD writer = OpenDescriptor(fifo.c_str(), O_WRONLY);
    return writer && WriteAll(writer.get(), "x", 1) ? 0 : 1;
  });
  ASSERT_GT(child, 0);
  FD reader;
  int status = -1;
  {
    const Interruptions signals;
    reader = OpenDescriptor(fifo.c_str(), O_RDONLY);
    EXPECT_EQ(WaitForChild(child, &status), child);
  }
  EXPECT_GT(interruptions, 0) << "nothing interrupted the calls: the test shows nothing";
  ASSERT_TRUE(reader) << "open failed: " << errno;
  char byte = 0;
  EXPECT_EQ(ReadFull(reader.get(), &byte, 1), 1u);
  EXPECT_EQ(byte, 'x');
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  unlink(fifo.c_str());
  rmdir(folder);
}

namespace {

gboolean CountRun(gpointer runs) {
  ++*static_cast<int*>(runs);
  return G_SOURCE_CONTINUE;
}

// Counts GLib's critical warnings (g_source_remove of a source that is gone gives one).
int glib_criticals = 0;
void CountCritical(const gchar*, GLogLevelFlags, const gchar*, gpointer) { ++glib_criticals; }

void RunPending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// An idle source that ends itself, releasing its holder first, as the form's paint-error report
// does.
struct SelfEnding {
  SourceId source;
  int runs = 0;
  static gboolean Run(gpointer self) {
    auto* ending = static_cast<SelfEnding*>(self);
    ++ending->runs;
    ending->source.release();
    return G_SOURCE_REMOVE;
  }
};

}  // namespace

TEST(SourceId, RemovesItsSourceWhenItGoesAndLeavesOneThatEndedItself) {
  const guint handler = g_log_set_handler("GLib", G_LOG_LEVEL_CRITICAL, CountCritical, nullptr);
  glib_criticals = 0;

  int runs = 0;
  {
    const SourceId idle(g_idle_add(CountRun, &runs));
    ASSERT_TRUE(idle);
  }
  RunPending();
  EXPECT_EQ(runs, 0) << "the callback ran after its holder went";

  SourceId moved;
  {
    SourceId idle(g_idle_add(CountRun, &runs));
    moved = std::move(idle);
  }
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(runs, 1) << "moving the holder removed the source";
  moved.reset();
  RunPending();
  EXPECT_EQ(runs, 1) << "reset left the source";

  {
    SelfEnding ending;
    ending.source.reset(g_idle_add(SelfEnding::Run, &ending));
    RunPending();
    EXPECT_EQ(ending.runs, 1);
    EXPECT_FALSE(ending.source);
  }
  EXPECT_EQ(glib_criticals, 0) << "a source that had ended was removed again";
  g_log_remove_handler("GLib", handler);
}
