// Game folders assembled from source text, run by kvr-headless.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/CodePage.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

namespace {

namespace fs = std::filesystem;
using kvr::tools::AsmError;
using kvr::tools::AsmOptions;
using kvr::tools::ScriptAssembler;
using kvr::tools::ScriptImageFile;

// Assembles small scripts into a temporary game folder, runs the headless program on it as a
// separate process and judges the run by its exit status, its two output streams and the error
// report it leaves in the folder. The global data is written before each test body, and a test
// that needs other globals writes the file again. Scripts must be in the folder before the run,
// and each run replaces the captured output of the one before.
constexpr const char* kGlobals = "global int total, cells[2][3]\nglobal string word\n";

class KvrHeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    game = fs::temp_directory_path() /
           ("kvr-headless-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(game);
    Assemble("global.dat", ".globaldata\n.include \"globals.kvs\"\n");
  }
  void TearDown() override {
    std::error_code ec;
    // With an error code the removal does not throw, so a leftover folder cannot fail a test.
    fs::remove_all(game, ec);
  }

  // Assembles source (which sees the globals) into the game folder.
  void Assemble(const std::string& name, const std::string& source) {
    AsmOptions options;
    options.fileName = name;
    // Whatever file name an include asks for, it gets the shared declarations.
    options.readFile = [](const std::string&) -> std::optional<std::string> { return kGlobals; };
    AsmError error;
    // The search from position 0 is a prefix test: global data includes the declarations itself,
    // other sources get them put in front.
    const std::string text =
        source.rfind(".globaldata", 0) == 0 ? source : ".include \"globals.kvs\"\n" + source;
    auto out = ScriptAssembler::Assemble(text, options, &error);
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(out) << error.Format();
    const auto bytes = out->isGlobalData ? ScriptImageFile::Global(out->global)
                                         : ScriptImageFile::Script(out->script, out->debugMode);
    std::ofstream f(game / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    // A file that does not exist reads as an empty string, so a missing report shows up as a
    // failed comparison.
    s << f.rdbuf();
    return s.str();
  }
  // Runs the runner; returns its exit status and keeps its standard output.
  int Run(const std::string& args) {
    const std::string cmd = std::string(KVR_HEADLESS_PATH) + " " + args + " > " +
                            (game / "out.txt").string() + " 2> " + (game / "log.txt").string();
    const int raw = std::system(cmd.c_str());
    output = Read(game / "out.txt");
    log = Read(game / "log.txt");
    // The raw value is a wait status, not an exit code. An abnormal end gives -1, which no exit
    // status (0 to 255) can equal.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  fs::path game;
  std::string output;
  std::string log;
};

TEST_F(KvrHeadlessTest, RunsTheStartScriptAndExitsWithItsResult) {
  Assemble("global.dat", ".globaldata\n.include \"globals.kvs\"\n.preload \"lib\"\n");
  Assemble("lib.spt", "param int n\ntotal += n\nword = \"done\"\n");
  Assemble("Main.spt",
           "int i\n"
           "while (i < 3) {\n"
           "  call(\"LIB.spt\")(i + 4)\n"
           "  cells[1][i] = i * 10\n"
           "  i += 1\n"
           "}\n"
           "return total\n");
  // The calls add 4, 5 and 6 to total, which makes 15. The script and library names differ in case
  // from their files and must still be found.
  EXPECT_EQ(Run("--dump-globals " + game.string() + " main.spt"), 15) << log;
  EXPECT_NE(output.find("total[0]=15"), std::string::npos) << output;
  // The dump numbers array elements in one row: cells[1][2] is element 1 * 3 + 2 = 5, set to 2 *
  // 10.
  EXPECT_NE(output.find("cells[5]=20"), std::string::npos) << output;
  EXPECT_NE(output.find("word[0]=done"), std::string::npos) << output;
}

TEST_F(KvrHeadlessTest, ScriptSwitchContinuesInTheTargetWithItsArguments) {
  Assemble("a.spt", "call(\"b.spt\")()\ntotal = 99\n");
  Assemble("b.spt", "int k\nk = 7\nswitchscript(0, \"c%d.spt\", 1)(k, \"w\")\ntotal = 98\n");
  Assemble("c1.spt", "param int k\nparam string s\ntotal = k\nword = s\nreturn k\n");
  // The format and its argument 1 name c1.spt, which gets k = 7 and returns it as the result of
  // the whole run.
  EXPECT_EQ(Run("--dump-globals " + game.string() + " a.spt"), 7) << log;
  EXPECT_NE(output.find("word[0]=w"), std::string::npos) << output;
}

TEST_F(KvrHeadlessTest, TextLinesAreRecordedAndBoxesAnswered) {
  Assemble("main.spt",
           "text \"はい{wait 5}!\"\n"
           "AskBox(3, 2, \"質問\", \"%d?\", 7)\n"
           "total = int(AskBox(3, 2, \"質問\", \"again\"))\n"
           "return total\n");
  // The rule picks "no" for boxes with this title. That is button 7, as the log shows, and the
  // script receives one less, 6.
  EXPECT_EQ(Run("--box no:質問 " + game.string() + " main.spt"), 6) << log;
  EXPECT_NE(log.find("text main.spt:1 はい!"), std::string::npos) << log;
  EXPECT_NE(log.find("box [質問] 7? -> 7"), std::string::npos) << log;
}

TEST_F(KvrHeadlessTest, FatalErrorWritesTheReportAndExitsWith255) {
  Assemble("main.spt", "int zero\ntotal = 1\ntotal = total % zero line 41\n");
  EXPECT_EQ(Run("--box ok " + game.string() + " main.spt"), 255);
  EXPECT_NE(log.find("Integer Divide by Zero"), std::string::npos) << log;
  EXPECT_EQ(Read(game / "Debug" / "err.txt"),
            os::Utf8ToCp932Lossy("□Error Message\r\nInteger Divide by Zero\r\nスクリプト名:"
                                 "main.spt\r\nライン:41\r\n\r\n□Call Stack Info\r\n"
                                 "スクリプト名:main.spt\r\nライン:41\r\n"));
}

TEST_F(KvrHeadlessTest, MissingStartScriptAndDamagedGlobalsFail) {
  EXPECT_EQ(Run(game.string() + " nothing.spt"), 255);
  EXPECT_NE(Read(game / "Debug" / "err.txt").find("nothing.spt"), std::string::npos);
  // The temporary stream closes at the end of this statement, so the three bytes are on disk
  // before the next run.
  std::ofstream(game / "global.dat", std::ios::binary) << "abc";
  // The start script is still missing, yet the status is now 1 and not 255: damaged globals end
  // the run first.
  EXPECT_EQ(Run(game.string() + " nothing.spt"), 1);
  EXPECT_EQ(Run("--bogus"), 2);
}

}  // namespace
