#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/ProcessLauncher.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/Watchdog.h"

namespace {

namespace fs = std::filesystem;

class ProcessLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("kvr-launch-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a shell command line as an argument vector (the shell is the program under test's
  // stand-in here, not a way of starting it) and waits for it.
  int RunShell(const std::string& script, std::vector<std::string> extra = {},
               std::string folder = "") {
    os::LaunchRequest request{"/bin/sh", {"-c", script, "sh"}, std::move(folder)};
    for (auto& e : extra) request.arguments.push_back(e);
    auto child = launcher_.Launch(request);
    if (!child) return -100;
    if (!child->Wait(10000)) return -200;
    return child->ExitStatus();
  }

  // Starts a shell that writes its process id into "pid" and then waits until a line can be read
  // from the pipe "go" (made here) before it ends; answers the id once it is written.
  pid_t LaunchWaiter(os::ProcessLauncher& launcher, std::unique_ptr<os::ChildProcess>& child) {
    EXPECT_EQ(mkfifo((dir_ / "go").c_str(), 0600), 0);
    child = launcher.Launch({"/bin/sh", {"-c", "echo $$ > pid; read line < go"}, dir_.string()});
    if (!child) return 0;
    std::string written;
    EXPECT_TRUE(WaitUntil([&] {
      written = ReadText(dir_ / "pid");
      return written.ends_with('\n');
    }));
    return static_cast<pid_t>(std::atoi(written.c_str()));
  }

  // Lets the waiter end.
  void LetTheWaiterGo() { std::ofstream(dir_ / "go") << "go\n"; }

  std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  os::PosixProcessLauncher launcher_;
  fs::path dir_;
};

TEST_F(ProcessLauncherTest, ExitStatusesArrive) {
  EXPECT_EQ(RunShell("exit 0"), 0);
  EXPECT_EQ(RunShell("exit 3"), 3);
  EXPECT_EQ(RunShell("kill -9 $$"), 128 + 9);
}

TEST_F(ProcessLauncherTest, ArgumentsArriveUnchangedWithoutAShell) {
  const std::string out = (dir_ / "args").string();
  EXPECT_EQ(RunShell("out=\"$1\"; shift; printf '%s|' \"$@\" > \"$out\"",
                     {out, "a b", "\"q\"", "$HOME", "`x`;y"}),
            0);
  EXPECT_EQ(ReadText(out), "a b|\"q\"|$HOME|`x`;y|");
}

TEST_F(ProcessLauncherTest, WorkingFolderAndRelativeProgramPaths) {
  EXPECT_EQ(RunShell("pwd > here", {}, dir_.string()), 0);
  EXPECT_EQ(ReadText(dir_ / "here"), dir_.string() + "\n");

  // A relative program path is taken from the engine's folder, not the child's.
  fs::path old = fs::current_path();
  fs::current_path("/bin");
  auto child = launcher_.Launch({"sh", {"-c", "exit 4"}, dir_.string()});
  fs::current_path(old);
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->Wait(10000));
  EXPECT_EQ(child->ExitStatus(), 4);
}

TEST_F(ProcessLauncherTest, ProgramsThatCannotRunHereFail) {
  std::ofstream(dir_ / "game.exe", std::ios::binary) << "MZ\x90\0\x03\0\0\0";
  fs::permissions(dir_ / "game.exe", fs::perms::owner_all);
  std::ofstream(dir_ / "plain.txt") << "text";
  EXPECT_FALSE(launcher_.Launch({(dir_ / "game.exe").string(), {}, ""}));
  EXPECT_FALSE(launcher_.Launch({(dir_ / "plain.txt").string(), {}, ""}));
  EXPECT_FALSE(launcher_.Launch({(dir_ / "missing").string(), {}, ""}));
  EXPECT_FALSE(launcher_.Launch({"", {}, ""}));
  EXPECT_FALSE(launcher_.Launch({"/bin/sh", {}, (dir_ / "no-such-folder").string()}));
}

// Each refusal says which of the program and its folder is at fault, and why.
TEST_F(ProcessLauncherTest, AProgramThatCannotRunSaysWhy) {
  std::ofstream(dir_ / "game.exe", std::ios::binary) << "MZ\x90\0\x03\0\0\0";
  fs::permissions(dir_ / "game.exe", fs::perms::owner_all);
  std::ofstream(dir_ / "plain.sh") << "#!/bin/sh\n";
  fs::permissions(dir_ / "plain.sh", fs::perms::owner_read);
  const std::string exe = (dir_ / "game.exe").string();
  const std::string plain = (dir_ / "plain.sh").string();
  const std::string missing = (dir_ / "missing").string();
  const std::string noFolder = (dir_ / "no-such-folder").string();
  const struct {
    os::LaunchRequest request;
    std::string why;
  } cases[] = {
      {{exe, {}, ""}, exe + " is not a program for this system (Exec format error)"},
      {{plain, {}, ""}, plain + ": Permission denied"},
      {{missing, {}, ""}, "no program at " + missing + " (No such file or directory)"},
      {{missing, {}, noFolder}, "no program at " + missing + " (No such file or directory)"},
      {{"/bin/sh", {}, noFolder},
       "its folder " + noFolder + " cannot be entered (No such file or directory)"},
      {{"", {}, ""}, "no program is named"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.program + " in " + c.request.workingFolder);
    std::string why;
    EXPECT_FALSE(launcher_.Launch(c.request, why));
    EXPECT_EQ(why, c.why);
  }
}

TEST_F(ProcessLauncherTest, WaitIsBoundedAndDescriptorsAreNotInherited) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 3);
  EXPECT_EQ(RunShell("test ! -e /proc/self/fd/" + std::to_string(fd)), 0);
  close(fd);

  // The sleeper lets go of the test's output pipes so the runner need not wait for it.
  auto child = launcher_.Launch({"/bin/sh", {"-c", "exec sleep 10 >/dev/null 2>&1"}, ""});
  ASSERT_TRUE(child);
  // A wait that were not bounded would come back only when the sleeper ends, with its status.
  EXPECT_FALSE(child->Wait(30));
  EXPECT_EQ(child->ExitStatus(), -1);
  // Destroying a running child hands it to a background reaper: the test does not wait 10 s.
}

TEST_F(ProcessLauncherTest, AChildLetGoWhileRunningIsReapedWhenItEnds) {
  std::unique_ptr<os::ChildProcess> child;
  const pid_t pid = LaunchWaiter(launcher_, child);
  ASSERT_GT(pid, 0);
  child.reset();
  const fs::path process = "/proc/" + std::to_string(pid);
  EXPECT_TRUE(fs::exists(process));
  LetTheWaiterGo();
  // An ended child that nobody reaps stays in the process table (and in /proc) as a zombie.
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(process); }));
}

TEST_F(ProcessLauncherTest, ALauncherThatGoesDoesNotWaitForTheChildrenItLetGo) {
  Watchdog watchdog(std::chrono::seconds(60));
  pid_t pid = 0;
  {
    os::PosixProcessLauncher launcher;
    std::unique_ptr<os::ChildProcess> child;
    pid = LaunchWaiter(launcher, child);
    ASSERT_GT(pid, 0);
    // The handle goes first, then the launcher, while the child still waits for its line.
  }
  LetTheWaiterGo();
  // Still the test's child: the launcher neither waited for it nor left a thread to reap it.
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(RecordingProcessLauncherTest, RecordsAndAnswersAsTold) {
  os::RecordingProcessLauncher launcher;
  auto child = launcher.Launch({"p", {"a"}, "f"});
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->Wait(0));
  launcher.childrenEnded = false;
  EXPECT_FALSE(launcher.Launch({"q", {}, ""})->Wait(0));
  launcher.succeed = false;
  EXPECT_FALSE(launcher.Launch({"r", {}, ""}));
  ASSERT_EQ(launcher.requests.size(), 3u);
  EXPECT_EQ(launcher.requests[0].arguments, std::vector<std::string>{"a"});
}

}  // namespace
