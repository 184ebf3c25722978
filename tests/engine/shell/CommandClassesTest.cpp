// The one installer of the command classes, which kvr and kvr-headless both call.
#include <gtest/gtest.h>

#include "engine/script/ScriptRuntime.h"
#include "engine/script/statements/CommandStatements.h"
#include "engine/shell/CommandClasses.h"

namespace {

// A class whose list binds a handler to any statement must be installed, in both drawing modes:
// otherwise its statements do nothing in the engine or in the script-testing runner, and nothing
// says so.
TEST(CommandClassesTest, EveryClassWithAHandledStatementIsInstalled) {
  for (const bool gdiMode : {false, true}) {
    SCOPED_TRACE(gdiMode ? "GDI mode" : "Direct3D mode");
    ScriptRuntime& rt = Runtime();
    rt.ResetAll();
    const Command* unhandled = &rt.CommandOf(-1);
    InstallCommandClasses({.gdiMode = gdiMode});
    int installed = 0;
    for (const spt::CommandClassInfo& info : spt::kCommandClasses) {
      bool handled = false;
      for (const spt::StatementInfo& s : info.statements) handled = handled || s.handled;
      if (!handled) continue;
      const Command* command = &rt.CommandOf(info.id << 8);
      EXPECT_NE(command, unhandled) << "class " << info.id << " (" << info.prefix << ")";
      installed += command != unhandled;
    }
    EXPECT_GE(installed, 3);  // at least the core, function and sprite classes
    rt.ResetAll();
  }
}

}  // namespace
