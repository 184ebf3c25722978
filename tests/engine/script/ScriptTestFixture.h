/*
 * Gives each interpreter test a freshly reset runtime wired to in-memory scripts, scripted message
 * boxes and a recording debugger. A test stores images with AddScript and runs them with
 * RunScript, which goes through the script table like a normal load. The runtime is shared by all
 * tests and holds plain pointers to the fixture's members, so SetUp and TearDown must bracket each
 * use.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/script/Command.h"
#include "engine/script/ImageCursor.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptMainLoop.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptSource.h"
#include "engine/script/statements/CommandStatements.h"
#include "tests/engine/script/TestImage.h"

using MemorySource = MemoryScriptSource;

// Records the debugger's system messages.
class RecordingDebugger : public ScriptDebugger {
 public:
  struct Row {
    std::string name, text;
    int32_t line;
  };
  std::vector<Row> rows;
  int ends = 0;
  void AddSystemMessage(std::string_view name, std::string_view text, int32_t line) override {
    // Copies both views, since the caller's text need not outlive the call.
    rows.push_back({std::string(name), std::string(text), line});
  }
  void NotifyEnd() override { ++ends; }
};

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptRuntime& rt = Runtime();
    // Resets first, so that the hosts and flags set below are not reset again.
    rt.ResetAll();
    rt.source = &source;
    rt.boxes = &boxes;
    rt.debugger = &debugger;
    InitCommandTable();
    rt.runningFlag = true;
    // The process id and the test name keep tests that run at the same time out of each other's
    // folder.
    folder = std::filesystem::temp_directory_path() /
             ("kvr-script-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    rt.errorFolder = folder;
  }
  void TearDown() override {
    // Runs while source, boxes and debugger still exist, because the runtime points at them.
    Runtime().ResetAll();
    std::error_code ec;
    // With an error code a failed removal does not throw and does not fail the test.
    std::filesystem::remove_all(folder, ec);
  }

  // Call it before GlobalInt or GlobalString, which index the declared variables without a range
  // check.
  void SetGlobals(const testimage::Declarations& decls) {
    auto bytes = testimage::DeclarationBytes(decls);
    ImageCursor c(bytes);
    ASSERT_TRUE(Runtime().globals.ReadDeclarations(c));
    Runtime().globals.Reset();
  }
  void AddScript(const std::string& name, const testimage::Image& image) {
    // Changes only the source; a script already loaded under that name stays in the table.
    source.files[name] = testimage::Build(image);
  }
  ExecuteResult RunScript(const std::string& name) {
    return RunScriptChain(*Runtime().scripts.Load(name));
  }
  // Runs one statement of that opcode, without arguments, through its class's command.
  ExecuteResult ExecuteStatement(int32_t opcode) {
    testimage::Image img;
    img.Add(spt::op::Parameters);
    img.Add(opcode);
    const std::string name = "statement" + std::to_string(opcode) + ".spt";
    AddScript(name, img);
    Script* script = Runtime().scripts.Load(name);
    if (script == nullptr) return ExecuteResult::Stop;
    // Statement 0 is Parameters, so the one under test is at 1. The command is called directly,
    // without the run loop.
    script->current = 1;
    return Runtime().CommandOf(opcode).Execute(*script);
  }
  // Every opcode of the class that its statement list leaves without a handler, or does not
  // name, answers Unhandled; gives how many were tried.
  int ExpectUnhandledWithoutAHandler(spt::CommandClass commandClass) {
    const int32_t id = static_cast<int32_t>(commandClass);
    int tried = 0;
    // A class owns 256 opcodes: id 2 covers 0x200 to 0x2FF.
    for (int32_t opcode = id << 8; opcode < (id + 1) << 8; ++opcode) {
      const spt::StatementInfo* statement = spt::FindStatement(opcode);
      if (statement != nullptr && statement->handled) continue;
      EXPECT_EQ(ExecuteStatement(opcode), ExecuteResult::Unhandled) << std::hex << opcode;
      ++tried;
    }
    // Lets the caller check that the loop did not skip nearly everything.
    return tried;
  }
  int32_t& GlobalInt(int32_t index, int32_t element = 0) {
    return *Runtime().globals.Vars<spt::ValueType::Int>()[index].elements[element];
  }
  std::string& GlobalString(int32_t index, int32_t element = 0) {
    return *Runtime().globals.Vars<spt::ValueType::String>()[index].elements[element];
  }

  MemorySource source;
  ScriptedMessageBoxHost boxes;
  RecordingDebugger debugger;
  std::filesystem::path folder;
};
