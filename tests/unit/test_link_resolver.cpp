// Resolving symbolic links in a path, on a small tree of folders, files and links.

#include "link_resolver.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Stands for the tree's root folder in the paths of the tables below.
constexpr std::string_view kRootToken = "@R";
// The unprivileged user and group (nobody, nogroup) for the permission cases.
constexpr uid_t kUnprivilegedId = 65534;
// Exit status of the unprivileged helper when it could not take on that user.
constexpr int kCannotDropPrivileges = 3;
// Exit status of the unprivileged helper when that user cannot reach the tree at all.
constexpr int kTreeUnreachable = 4;
// A folder that may be read but not searched: nobody can reach what it holds.
constexpr mode_t kUnsearchableMode = 0644;
// The mode of ordinary folders of the tree, open to every user.
constexpr mode_t kOpenFolderMode = 0755;

// `text` with every kRootToken replaced by `root`.
std::string WithRoot(std::string_view text, const std::string& root) {
  std::string result;
  size_t start = 0;
  for (size_t found; (found = text.find(kRootToken, start)) != std::string_view::npos;
       start = found + kRootToken.size()) {
    result.append(text.substr(start, found - start));
    result += root;
  }
  result.append(text.substr(start));
  return result;
}

// The name of the link number `index` of a chain: "<prefix><index>".
std::string ChainLink(std::string_view prefix, int index) {
  return std::string(prefix) + std::to_string(index);
}

// A temporary tree of folders, files and links, removed with everything in it at the end.
// Its root is an absolute path without links, so that resolved paths can be predicted.
class TemporaryTree {
 public:
  TemporaryTree() {
    std::string pattern = testing::TempDir() + "link_resolver_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category());
    // The temporary folder itself may lie behind a link; the tree is built at its real place.
    root_ = std::filesystem::canonical(pattern).string();
    Check(chmod(root_.c_str(), kOpenFolderMode));
  }
  ~TemporaryTree() {
    // Open every folder again, so that the tree can be removed by any user.
    for (const std::string& folder : closedFolders_) chmod(folder.c_str(), kOpenFolderMode);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TemporaryTree(const TemporaryTree&) = delete;
  TemporaryTree& operator=(const TemporaryTree&) = delete;

  const std::string& Root() const { return root_; }
  // The path of `relative` in the tree.
  std::string At(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  void Folder(std::string_view relative) { Check(mkdir(At(relative).c_str(), kOpenFolderMode)); }
  void File(std::string_view relative, std::string_view content = {}) {
    int fd = creat(At(relative).c_str(), 0644);
    Check(fd < 0 ? -1 : 0);
    const bool written =
        write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    Check(close(fd) != 0 || !written ? -1 : 0);
  }
  // A link at `relative` whose target is `target`, kRootToken standing for the root.
  void Link(std::string_view relative, std::string_view target) {
    Check(symlink(WithRoot(target, root_).c_str(), At(relative).c_str()));
  }
  // `count` links named "<prefix>1"... in `folder`, each leading to the next, the last to
  // `target`.
  void Chain(std::string_view folder, std::string_view prefix, int count, std::string_view target) {
    for (int index = 1; index <= count; ++index) {
      std::string name = std::string(folder) + "/" + ChainLink(prefix, index);
      Link(name, index < count ? ChainLink(prefix, index + 1) : std::string(target));
    }
  }
  void CloseFolder(std::string_view relative) {
    closedFolders_.push_back(At(relative));
    Check(chmod(closedFolders_.back().c_str(), kUnsearchableMode));
  }

 private:
  static void Check(int result) {
    if (result != 0) throw std::system_error(errno, std::generic_category());
  }

  std::string root_;
  std::vector<std::string> closedFolders_;
};

// A name that is not valid UTF-8 (a lone continuation byte and bytes that never occur).
const std::string kOddFolder = "\xff\xfe odd\x80";
// A link name that is not valid UTF-8.
const std::string kOddLink = "l\x80";
// A file name in Latin-1, not valid UTF-8.
const std::string kLatin1File = "caf\xe9.swf";
// Contents of the two x.swf files of the tree: the one a link through a linked folder opens,
// and the one beside that link, which folding the link's ".." as text would give instead.
constexpr std::string_view kDeepContent = "FWS deep";
constexpr std::string_view kBesideContent = "FWS beside";

// The tree that the cases below walk through.
void BuildTree(TemporaryTree& tree) {
  tree.Folder("real");
  tree.File("real/file.swf");
  tree.File("real/" + kLatin1File);
  tree.Folder("real/sub");
  tree.File("real/sub/deep.swf");
  tree.Link("real/sub/back", "../file.swf");
  tree.Link("real/sublink", "sub/deep.swf");
  tree.Chain("real", "f", 11, "file.swf");

  tree.Link("abs", "@R/real/file.swf");
  tree.Link("rel", "real/file.swf");
  tree.Link("dirlink", "real");
  tree.Link("slashy", "@R//real///sub/");
  tree.Link("viadir", "@R/dirlink/file.swf");
  tree.Link("self", "self");
  tree.Link("dangling", "@R/real/missing.swf");

  tree.Folder("links");
  tree.Link("links/up", "../real/file.swf");
  tree.Link("links/dotted", "./../real/./sub/../file.swf");
  tree.Link("links/todeep", "../real/sub");
  tree.Link("links/viadir", "../dirlink/file.swf");

  tree.Folder("chain11");
  tree.Chain("chain11", "c", 11, "@R/real/file.swf");
  tree.Folder("chain12");
  tree.Chain("chain12", "c", 12, "@R/real/file.swf");
  tree.Folder("dchain");
  tree.Chain("dchain", "d", 11, "@R/real");

  tree.Folder("loop");
  tree.Link("loop/a", "b");
  tree.Link("loop/b", "a");

  tree.Folder(kOddFolder);
  tree.Link(kOddFolder + "/" + kOddLink, "../real/" + kLatin1File);

  // d -> srv/deep/dir, so l.swf -> d/../x.swf opens srv/deep/x.swf, not the x.swf beside it.
  tree.Folder("srv");
  tree.Folder("srv/deep");
  tree.Folder("srv/deep/dir");
  tree.File("srv/deep/x.swf", kDeepContent);
  tree.File("x.swf", kBesideContent);
  tree.Link("d", "srv/deep/dir");
  tree.Link("l.swf", "d/../x.swf");
  tree.Link("k.swf", "l.swf");

  tree.Folder("locked");
  tree.File("locked/inner.swf");
  tree.Link("locked/l", "@R/real/file.swf");
  tree.Link("tolocked", "@R/locked/inner.swf");
  tree.CloseFolder("locked");
}

struct LinkCase {
  const char* label;
  std::string input;     // kRootToken stands for the tree's root.
  std::string expected;  // Likewise.
};

// Names a case by its label in test output.
void PrintTo(const LinkCase& one, std::ostream* out) { *out << one.label; }

// The path is returned as given.
LinkCase Unchanged(const char* label, std::string input) { return {label, input, input}; }

const LinkCase kLinkCases[] = {
    // Links that are replaced.
    {"AbsoluteLink", "@R/abs", "@R/real/file.swf"},
    {"RelativeLink", "@R/rel", "@R/real/file.swf"},
    {"RelativeLinkClimbing", "@R/links/up", "@R/real/file.swf"},
    {"DotsFoldedInTarget", "@R/links/dotted", "@R/real/file.swf"},
    {"TargetWithRepeatedSlashes", "@R/slashy", "@R/real/sub"},
    {"LinkInFolderComponent", "@R/dirlink/file.swf", "@R/real/file.swf"},
    {"LinkToFolderAsLastComponent", "@R/dirlink", "@R/real"},
    {"FolderLinkThenFileLinkUnderIt", "@R/dirlink/sublink", "@R/real/sub/deep.swf"},
    {"RelativeTargetJoinedToResolvedFolder", "@R/links/todeep/back", "@R/real/file.swf"},
    {"DotDotLeavesTargetOfFolderLink", "@R/links/todeep/../file.swf", "@R/real/file.swf"},
    {"ChainOf11Links", "@R/chain11/c1", "@R/real/file.swf"},
    {"LimitCountsPerComponent", "@R/dchain/d1/f1", "@R/real/file.swf"},
    {"NotUtf8", "@R/" + kOddFolder + "/" + kOddLink, "@R/real/" + kLatin1File},
    {"DotDotAfterFolderLinkInPath", "@R/d/../x.swf", "@R/srv/deep/x.swf"},
    // The text of a target is not walked again: a link in its folder part stays.
    {"AbsoluteTargetNotWalkedAgain", "@R/viadir", "@R/dirlink/file.swf"},
    {"RelativeTargetNotWalkedAgain", "@R/links/viadir", "@R/dirlink/file.swf"},
    // A ".." in a target folded as text where the kernel goes up from a linked folder's
    // target: the text names another file, so the path is returned as given.
    Unchanged("DotDotAfterFolderLinkInTarget", "@R/l.swf"),
    Unchanged("ChainEndingInSuchATarget", "@R/k.swf"),
    // Paths without links, and the forms of the path itself.
    Unchanged("PlainPath", "@R/real/sub/deep.swf"),
    {"InputDotsAndSlashesFolded", "@R//real/./sub/..//file.swf", "@R/real/file.swf"},
    {"DotDotAtRootStaysAtRoot", "/../..@R/abs", "@R/real/file.swf"},
    {"TrailingSlashOnFolderLink", "@R/dirlink/", "@R/real"},
    {"Root", "/", "/"},
    Unchanged("Empty", ""),
    Unchanged("RelativePath", "real/file.swf"),
    // Failures: the path is returned as given.
    Unchanged("ChainOf12Links", "@R/chain12/c1"),
    Unchanged("Loop", "@R/loop/a"),
    Unchanged("SelfLink", "@R/self"),
    Unchanged("DanglingLink", "@R/dangling"),
    Unchanged("MissingFileBehindLink", "@R/dirlink/missing.swf"),
    Unchanged("MissingFolder", "@R/nothing/file.swf"),
    Unchanged("FileUsedAsFolder", "@R/real/file.swf/x"),
    Unchanged("DotAfterFile", "@R/real/file.swf/."),
    Unchanged("DotDotAfterFile", "@R/real/file.swf/../file.swf"),
    Unchanged("TrailingSlashOnFile", "@R/real/file.swf/"),
    Unchanged("NulInPath", std::string("@R/abs\0x", 8)),
};

class LinkResolution : public testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override { BuildTree(tree_); }
  TemporaryTree tree_;
};

// The device and inode that `path` leads to, links followed; nothing when it names no file.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
  struct stat info {};
  if (path.find('\0') != std::string::npos || stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::make_pair(info.st_dev, info.st_ino);
}

// The whole content of the file at `path`.
std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_P(LinkResolution, GivesExpectedPath) {
  const LinkCase& one = GetParam();
  std::string input = WithRoot(one.input, tree_.Root());
  std::string result = ResolveLinks(input);
  EXPECT_EQ(result, WithRoot(one.expected, tree_.Root())) << "input: " << input;
  // Whatever the walk does, a path that names a file still names that file afterwards.
  if (auto chosen = FileIdentity(input)) {
    EXPECT_EQ(FileIdentity(result), chosen) << "input: " << input << ", result: " << result;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LinkResolution, testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase>& testCase) {
                           return std::string(testCase.param.label);
                         });

// What ResolveLinks gave for each path when run as an unprivileged user, or the exit status
// of the helper process when it could not do so.
struct UnprivilegedOutcome {
  std::vector<std::string> results;
  int helperStatus = 0;
};

// Reads everything from `fd` until its end.
std::string ReadToEnd(int fd) {
  std::string content;
  char chunk[4096];
  for (;;) {
    ssize_t count = read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return content;
    content.append(chunk, static_cast<size_t>(count));
  }
}

// In a child process that has become the unprivileged user: checks that it can reach
// `root`, resolves each path and writes the results, each followed by a NUL byte.
[[noreturn]] void ResolveAsUnprivileged(int out, const std::string& root,
                                        const std::vector<std::string>& inputs) {
  if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0) {
    _exit(kCannotDropPrivileges);
  }
  if (access(root.c_str(), X_OK) != 0) _exit(kTreeUnreachable);
  std::string report;
  for (const std::string& input : inputs) {
    report += ResolveLinks(input);
    report += '\0';
  }
  for (size_t done = 0; done < report.size();) {
    ssize_t written = write(out, report.data() + done, report.size() - done);
    if (written <= 0) _exit(1);
    done += static_cast<size_t>(written);
  }
  _exit(0);
}

// Resolves `inputs` as the unprivileged user: directly when this process is one already,
// otherwise in a child process that gives up root first.
UnprivilegedOutcome ResolveUnprivileged(const std::string& root,
                                        const std::vector<std::string>& inputs) {
  UnprivilegedOutcome outcome;
  if (geteuid() != 0) {
    for (const std::string& input : inputs) outcome.results.push_back(ResolveLinks(input));
    return outcome;
  }
  int channel[2];
  if (pipe(channel) != 0) throw std::system_error(errno, std::generic_category());
  pid_t child = fork();
  if (child < 0) throw std::system_error(errno, std::generic_category());
  if (child == 0) {
    close(channel[0]);
    ResolveAsUnprivileged(channel[1], root, inputs);
  }
  close(channel[1]);
  std::string report = ReadToEnd(channel[0]);
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.helperStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  for (size_t start = 0, end; (end = report.find('\0', start)) != std::string::npos;
       start = end + 1) {
    outcome.results.push_back(report.substr(start, end - start));
  }
  return outcome;
}

class LinkResolutionSameFile : public testing::Test {
 protected:
  void SetUp() override { BuildTree(tree_); }
  TemporaryTree tree_;
};

// The trap the tree sets: the x.swf beside l.swf exists and is another file than the one l.swf
// opens. The path handed on must still open the chosen file.
TEST_F(LinkResolutionSameFile, LinkThroughALinkedFolderKeepsTheChosenFile) {
  const std::string chosen = tree_.At("l.swf");
  ASSERT_EQ(Content(chosen), kDeepContent);
  ASSERT_EQ(Content(tree_.At("x.swf")), kBesideContent);

  const std::string result = ResolveLinks(chosen);
  EXPECT_EQ(result, chosen);
  EXPECT_EQ(FileIdentity(result), FileIdentity(tree_.At("srv/deep/x.swf")));
  EXPECT_EQ(Content(result), kDeepContent);
}

class LinkResolutionPermissions : public testing::Test {
 protected:
  void SetUp() override { BuildTree(tree_); }
  TemporaryTree tree_;
};

// A folder that the user may not search hides what it holds: a path through it, or a link
// whose target lies in it, is returned as given, while a path elsewhere in the same tree is
// still resolved for the same user.
TEST_F(LinkResolutionPermissions, FolderTheUserMayNotSearch) {
  const std::string reachable = tree_.At("abs");
  const std::string throughLocked = tree_.At("locked/l");
  const std::string intoLocked = tree_.At("tolocked");
  if (geteuid() == 0) {
    // For root the folder is no obstacle, so what differs below is the permission alone.
    ASSERT_EQ(ResolveLinks(throughLocked), tree_.At("real/file.swf"));
  }
  UnprivilegedOutcome outcome =
      ResolveUnprivileged(tree_.Root(), {reachable, throughLocked, intoLocked});
  if (outcome.helperStatus == kCannotDropPrivileges) {
    GTEST_SKIP() << "cannot become uid/gid " << kUnprivilegedId << " to test permissions";
  }
  if (outcome.helperStatus == kTreeUnreachable) {
    GTEST_SKIP() << "uid " << kUnprivilegedId << " cannot reach " << tree_.Root();
  }
  ASSERT_EQ(outcome.helperStatus, 0);
  ASSERT_EQ(outcome.results.size(), 3u);
  EXPECT_EQ(outcome.results[0], tree_.At("real/file.swf"));
  EXPECT_EQ(outcome.results[1], throughLocked);
  EXPECT_EQ(outcome.results[2], intoLocked);
}

}  // namespace
