// Runtime errors as a player meets them: going on after one, ending on one, and what the message
// names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/shell/headless/HeadlessGame.h"

namespace {

class RuntimeErrorRunTest : public HeadlessGame {
 protected:
  bool ReportWritten() { return std::filesystem::exists(game / "Debug" / "err.txt"); }
};

// An error the player goes on from is printed on standard error and leaves no report behind;
// the same error not gone on from ends the game with its report.
TEST_F(RuntimeErrorRunTest, GoingOnAfterAnErrorWritesNoReport) {
  Assemble("main.spt", "ScanSetResultMode(300, 0)\nreturn 7\n");
  EXPECT_EQ(Run("--continue --box yes " + game.string() + " main.spt"), 7) << log;
  EXPECT_NE(log.find("kvr: runtime error: "), std::string::npos) << log;
  EXPECT_EQ(log.find("kvr: error report"), std::string::npos) << log;
  EXPECT_FALSE(ReportWritten());

  EXPECT_EQ(Run("--continue --box no " + game.string() + " main.spt"), 255) << log;
  EXPECT_NE(log.find("kvr: runtime error: "), std::string::npos) << log;
  EXPECT_NE(log.find("kvr: error report: "), std::string::npos) << log;
  EXPECT_TRUE(ReportWritten());
}

// A reference parameter that the call gives no argument points nowhere: reading it, in an
// expression, through a member of a rect or in an assignment, ends the game with an error that
// names the reference, not an index beyond an array.
TEST_F(RuntimeErrorRunTest, AnUnboundReferenceIsNamedAsSuch) {
  const struct {
    const char* what;
    const char* parameter;
    const char* use;
    const char* message;
  } cases[] = {
      {"an int read", "param ref int r", "total = r + 1", "参照[ r ]は何も指していません。"},
      {"a rect's member", "param ref rect area", "total = area.left",
       "参照[ area ]は何も指していません。"},
      {"a string assigned", "param ref string name", "word = name",
       "参照[ name ]は何も指していません。"},
  };
  Assemble("main.spt", "call(\"f.spt\")()\nreturn 9\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Assemble("f.spt", std::string(c.parameter) + "\n" + c.use + "\nreturn 1\n");
    EXPECT_EQ(Run("--box ok " + game.string() + " main.spt"), 255) << log;
    EXPECT_NE(log.find(std::string("kvr: runtime error: ") + c.message), std::string::npos) << log;
    EXPECT_NE(log.find("    Index = 0\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("領域を超えて"), std::string::npos) << log;
  }
}

// A render target without a texture cannot be made in Direct3D mode: going on skips the
// statement, not going on ends the game.
TEST_F(RuntimeErrorRunTest, ARenderTargetWithoutATextureEndsTheGameUnlessGoneOn) {
  Assemble("main.spt",
           "sprite s\n"
           "Sprite.CreateRenderTarget(s, 10, 10, true, false)\n"
           "return 7\n");
  EXPECT_EQ(Run("--box ok " + game.string() + " main.spt"), 255) << log;
  EXPECT_NE(log.find("kvr: runtime error: テクスチャのないレンダリングターゲットは作成できません"),
            std::string::npos)
      << log;
  EXPECT_TRUE(ReportWritten());

  std::filesystem::remove_all(game / "Debug");
  EXPECT_EQ(Run("--continue --box yes " + game.string() + " main.spt"), 7) << log;
  EXPECT_FALSE(ReportWritten());
}

}  // namespace
