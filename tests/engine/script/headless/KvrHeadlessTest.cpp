#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/CodePage.h"
#include "tests/engine/script/TestImage.h"

namespace {

using namespace testimage;
namespace fs = std::filesystem;

class KvrHeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = fs::temp_directory_path() /
           ("kvr-headless-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(game);
    Declarations globals;
    globals[0].push_back({"total"});
    globals[3].push_back({"word"});
    Write("global.dat", BuildGlobalData(globals));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(game, ec);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(game / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Runs the runner; returns its exit status and keeps its standard output.
  int Run(const std::string& args) {
    const std::string exe = KVR_HEADLESS_PATH;
    const std::string cmd = exe + " " + args + " > " + (game / "out.txt").string() + " 2> " +
                            (game / "err-out.txt").string();
    const int raw = std::system(cmd.c_str());
    output = Read(game / "out.txt");
    errors = Read(game / "err-out.txt");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  fs::path game;
  std::string output;
  std::string errors;
};

ExpressionToken Total() {
  return Global(ValueType::Int, 0);
}

TEST_F(KvrHeadlessTest, RunsTheStartScriptAndExitsWithItsResult) {
  // lib.spt (preloaded): total += 5; word = "done".  Main.spt: call lib 3 times, return total.
  Image lib;
  lib.Add(spt::op::Parameters);
  lib.Add(spt::op::Expression, {Total(), Int(5), O(Op::AddAssign)});
  lib.Add(spt::op::Expression, {Global(ValueType::String, 0), Str("done"), O(Op::Assign)});
  Write("lib.spt", Build(lib));
  Declarations globals;
  globals[0].push_back({"total"});
  globals[3].push_back({"word"});
  Write("global.dat", BuildGlobalData(globals, 0, {"lib"}));
  Image main;
  main.Add(spt::op::Parameters);
  for (int k = 0; k < 3; ++k) main.Add(spt::op::Call, {}, {{Str("LIB.spt")}, {Int(0)}});
  main.Add(spt::op::Return, {}, {{Total()}});
  Write("Main.spt", Build(main));
  EXPECT_EQ(Run("--dump-globals " + game.string() + " main.spt"), 15) << errors;
  EXPECT_NE(output.find("total[0]=15"), std::string::npos) << output;
  EXPECT_NE(output.find("word[0]=done"), std::string::npos) << output;
}

TEST_F(KvrHeadlessTest, FatalErrorWritesTheReportAndExitsWith255) {
  Image main;
  main.Add(spt::op::Parameters);
  main.Add(spt::op::Expression, {Total(), Int(0), O(Op::Remainder)}).line = 41;
  Write("main.spt", Build(main));
  EXPECT_EQ(Run("--box ok " + game.string() + " main.spt"), 255);
  const std::string report = Read(game / "Debug" / "err.txt");
  EXPECT_EQ(report, os::Utf8ToCp932Lossy("□Error Message\r\nInteger Divide by Zero\r\nスクリプト名:"
                                         "main.spt\r\nライン:41\r\n\r\n□Call Stack Info\r\n"
                                         "スクリプト名:main.spt\r\nライン:41\r\n"));
}

TEST_F(KvrHeadlessTest, MissingStartScriptAndDamagedGlobalsFail) {
  EXPECT_EQ(Run(game.string() + " nothing.spt"), 255);
  EXPECT_NE(Read(game / "Debug" / "err.txt").find("nothing.spt"), std::string::npos);
  Write("global.dat", {1, 2, 3});
  EXPECT_EQ(Run(game.string() + " nothing.spt"), 1);
  EXPECT_EQ(Run("--bogus"), 2);
}

}  // namespace
