#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/FileRegistryStore.h"
#include "platform/os/HostFile.h"

namespace os {
namespace {

namespace fs = std::filesystem;

constexpr auto kUser = RegistryRoot::CurrentUser;
constexpr std::string_view kKey = "Software\\varnel\\ukvr3.0";

RegistryValue Text(std::string_view text) {
  return {RegistryType::String, std::vector<uint8_t>(text.begin(), text.end())};
}

class FileRegistryStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kvr-registry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    file = folder / "config" / "registry";
  }
  void TearDown() override { fs::remove_all(folder); }

  // Runs body in a child process and answers its exit status (the child exits 0 when body
  // answers true).
  static int InChild(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body() ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  fs::path folder;
  fs::path file;
};

TEST_F(FileRegistryStoreTest, ValuesPersistAcrossProcesses) {
  ASSERT_EQ(InChild([&] {
              FileRegistryStore store(file);
              return store.CreateKey(kUser, kKey) &&
                     store.SetValue(kUser, kKey, "title", Text("written by the first"));
            }),
            0);
  FileRegistryStore second(file);
  EXPECT_EQ(second.GetValue(kUser, kKey, "TITLE"), Text("written by the first"));
  // A store that is already open sees the next process's change too.
  ASSERT_EQ(InChild([&] {
              FileRegistryStore store(file);
              return store.SetValue(kUser, kKey, "title", Text("changed"));
            }),
            0);
  EXPECT_EQ(second.GetValue(kUser, kKey, "title"), Text("changed"));
}

TEST_F(FileRegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kValues = 40;
  FileRegistryStore setup(file);
  ASSERT_TRUE(setup.CreateKey(kUser, kKey));
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    if (children[c] == 0) {
      FileRegistryStore store(file);
      for (int i = 0; i < kValues; ++i) {
        const std::string name = "p" + std::to_string(c) + "-" + std::to_string(i);
        if (!store.SetValue(kUser, kKey, name, Text(name))) ::_exit(1);
      }
      ::_exit(0);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "p" + std::to_string(c) + "-" + std::to_string(i);
      EXPECT_EQ(setup.GetValue(kUser, kKey, name), Text(name)) << name;
    }
  }
}

TEST_F(FileRegistryStoreTest, FailedWriteKeepsThePreviousStore) {
  FileRegistryStore store(file);
  ASSERT_TRUE(store.CreateKey(kUser, kKey));
  ASSERT_TRUE(store.SetValue(kUser, kKey, "kept", Text("old")));
  const auto sizeBefore = fs::file_size(file);
  // The child may write only a few bytes more than the store holds: the big value fails
  // part-way through the temporary file, as on a full disk.
  EXPECT_EQ(InChild([&] {
              std::signal(SIGXFSZ, SIG_IGN);
              const rlimit limit{sizeBefore + 16, sizeBefore + 16};
              ::setrlimit(RLIMIT_FSIZE, &limit);
              FileRegistryStore child(file);
              return child.SetValue(kUser, kKey, "big", Text(std::string(4096, 'x')));
            }),
            1);
  FileRegistryStore reader(file);
  EXPECT_EQ(reader.GetValue(kUser, kKey, "kept"), Text("old"));
  EXPECT_FALSE(reader.GetValue(kUser, kKey, "big").has_value());
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << "left behind: " << entry.path();
  }
}

TEST_F(FileRegistryStoreTest, ProcessKilledMidWriteLeavesTheStoreReadable) {
  FileRegistryStore store(file);
  ASSERT_TRUE(store.CreateKey(kUser, kKey));
  ASSERT_TRUE(store.SetValue(kUser, kKey, "kept", Text("old")));
  // What a process killed while writing leaves: half a temporary file (and, had it held the
  // lock, a lock that died with it).
  std::ofstream(file.string() + ".tmp") << "kvr-registry 1\nkey :HKEY_CURRENT_USER :Sof";
  EXPECT_EQ(InChild([&] {
              FileRegistryStore child(file);
              if (!child.SetValue(kUser, kKey, "child", Text("x"))) return false;
              ::raise(SIGKILL);
              return true;
            }),
            128 + SIGKILL);
  FileRegistryStore reader(file);
  EXPECT_EQ(reader.GetValue(kUser, kKey, "kept"), Text("old"));
  ASSERT_TRUE(reader.SetValue(kUser, kKey, "after", Text("new")));
  EXPECT_EQ(FileRegistryStore(file).GetValue(kUser, kKey, "after"), Text("new"));
}

TEST_F(FileRegistryStoreTest, MissingOrForeignFileReadsAsEmpty) {
  FileRegistryStore store(file);
  EXPECT_FALSE(store.KeyExists(kUser, kKey));
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "something else entirely";
  EXPECT_FALSE(store.KeyExists(kUser, "something"));
  EXPECT_TRUE(store.KeyExists(kUser, ""));
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files beside the store whose name starts with the store's name and the marker.
std::vector<fs::path> Siblings(const fs::path& store, const std::string& marker) {
  std::vector<fs::path> found;
  const std::string prefix = store.filename().string() + marker;
  for (const auto& entry : fs::directory_iterator(store.parent_path())) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  }
  return found;
}

TEST_F(FileRegistryStoreTest, StoresWrittenElsewhereAreReadWhole) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"CR LF line ends", "kvr-registry 1\r\nkey :HKEY_CURRENT_USER :game\r\nvalue 1 :v :x\r\n"},
      {"byte-order mark",
       "\xEF\xBB\xBFkvr-registry 1\nkey :HKEY_CURRENT_USER :game\nvalue 1 :v :x\n"},
      {"empty lines", "kvr-registry 1\n\nkey :HKEY_CURRENT_USER :game\n\nvalue 1 :v :x\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << c.text;
    FileRegistryStore store(file);
    EXPECT_EQ(store.GetValue(kUser, "game", "v"), (RegistryValue{RegistryType::String, {'x'}}));
    testing::internal::CaptureStderr();
    const bool written = store.SetValue(kUser, "game", "w", Text("y"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(written);
    EXPECT_TRUE(Siblings(file, ".damaged").empty());
    FileRegistryStore reader(file);
    EXPECT_EQ(reader.GetValue(kUser, "game", "v"), (RegistryValue{RegistryType::String, {'x'}}));
    EXPECT_EQ(reader.GetValue(kUser, "game", "w"), Text("y"));
  }
}

// What another process renames into place as the store is opened: the name and the new file.
fs::path gReplaced;
fs::path gReplacement;

int ReplaceAsItOpens(const std::string& hostPath, HostFile::Mode) {
  if (!gReplaced.empty() && hostPath == gReplaced.string()) {
    fs::rename(gReplacement, gReplaced);
    gReplaced.clear();
  }
  return 0;
}

// The store is read from the file that was opened: a longer store another process renames into
// place as this one looks at it is read whole, and nothing of it is taken for damage.
TEST_F(FileRegistryStoreTest, AStoreReplacedAsItIsOpenedIsReadWhole) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "kvr-registry 1\nkey :HKEY_CURRENT_USER :game\n";
  const fs::path longer = folder / "config" / "longer";
  std::ofstream(longer, std::ios::binary)
      << "kvr-registry 1\nkey :HKEY_CURRENT_USER :game\nvalue 1 :v :x\nvalue 1 :w :yz\n";
  gReplaced = file;
  gReplacement = longer;
  HostFile::SetOpenFault(&ReplaceAsItOpens);
  FileRegistryStore store(file);
  const std::optional<RegistryValue> read = store.GetValue(kUser, "game", "w");
  HostFile::SetOpenFault(nullptr);
  EXPECT_TRUE(gReplaced.empty()) << "the store was replaced as it was opened";
  EXPECT_EQ(read, Text("yz"));
  EXPECT_EQ(store.GetValue(kUser, "game", "v"), (RegistryValue{RegistryType::String, {'x'}}));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(store.SetValue(kUser, "game", "n", Text("1")));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(Siblings(file, ".damaged").empty());
  FileRegistryStore reader(file);
  EXPECT_EQ(reader.GetValue(kUser, "game", "w"), Text("yz"));
}

TEST_F(FileRegistryStoreTest, AStoreThatCannotBeReadIsNeverLost) {
  const std::string whole = "kvr-registry 1\nkey :HKEY_CURRENT_USER :other\nvalue 1 :kept :k\n";
  const struct {
    const char* name;
    std::string text;
    int64_t size;          // grows the file to this size when not 0
    bool newer;            // left untouched, writes refused
    bool keepsOtherValue;  // the readable value of another game survives in the new store
    const char* said;      // in the message on stderr
  } cases[] = {
      {"newer version", "kvr-registry 2\nkey :HKEY_CURRENT_USER :other\n", 0, true, false,
       "newer version"},
      {"older or unknown header", "kvr-registry 0\n", 0, false, false, "not a registry store"},
      {"not a store", "something else entirely", 0, false, false, "not a registry store"},
      {"damaged line", whole + "value 3 :broken :%zz\n", 0, false, true, "damaged at line 4"},
      {"over 64 MiB", whole, (int64_t{64} << 20) + 1, false, false, "larger than 64 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << c.text;
    if (c.size != 0) fs::resize_file(file, static_cast<uintmax_t>(c.size));
    // The big file is compared by size: reading it whole would only slow the test down.
    const std::string before = c.size == 0 ? ReadAll(file) : std::to_string(fs::file_size(file));
    const auto contents = [&c](const fs::path& path) {
      return c.size == 0 ? ReadAll(path) : std::to_string(fs::file_size(path));
    };
    FileRegistryStore store(file);
    testing::internal::CaptureStderr();
    const bool written = store.SetValue(kUser, "", "mine", Text("new"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(file.string()), std::string::npos) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    if (c.newer) {
      EXPECT_FALSE(written);
      EXPECT_EQ(contents(file), before);
      EXPECT_TRUE(Siblings(file, ".damaged").empty());
      // Reported once, not on every refused change.
      testing::internal::CaptureStderr();
      const bool again = store.SetValue(kUser, "", "mine", Text("again"));
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      EXPECT_FALSE(again);
      continue;
    }
    EXPECT_TRUE(written);
    const std::vector<fs::path> backups = Siblings(file, ".damaged-");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_NE(said.find(backups[0].string()), std::string::npos) << said;
    EXPECT_EQ(contents(backups[0]), before);
    FileRegistryStore reader(file);
    EXPECT_EQ(reader.GetValue(kUser, "", "mine"), Text("new"));
    EXPECT_EQ(reader.GetValue(kUser, "other", "kept").has_value(), c.keepsOtherValue);
  }
}

TEST_F(FileRegistryStoreTest, WritingRemovesTemporaryFilesOfProcessesThatNoLongerRun) {
  FileRegistryStore store(file);
  ASSERT_TRUE(store.CreateKey(kUser, kKey));
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const fs::path stale = file.string() + ".tmp" + std::to_string(gone);
  const fs::path running = file.string() + ".tmp1";  // init always runs
  const fs::path foreign = file.string() + ".tmpsave";
  for (const fs::path& path : {stale, running, foreign}) std::ofstream(path) << "half a store";
  ASSERT_TRUE(store.SetValue(kUser, kKey, "v", Text("x")));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(foreign));
}

TEST_F(FileRegistryStoreTest, DefaultPathIsUnderTheXdgConfigFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  EXPECT_EQ(FileRegistryStore::DefaultPath(), folder / "kvr" / "registry");
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(FileRegistryStore::DefaultPath().parent_path().parent_path().filename(), ".config");
  if (saved != nullptr) {
    ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace os
