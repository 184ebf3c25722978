#pragma once

// Tests that assemble scripts from source text (the assembler's language) and run them on the
// test thread with no window: text lines are recorded, boxes answered from a table, programs
// started through a recording launcher.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "engine/script/GlobalData.h"
#include "engine/script/StatementState.h"
#include "engine/script/TextLineHost.h"
#include "platform/os/CodePage.h"
#include "platform/os/ProcessLauncher.h"
#include "tests/engine/script/ScriptTestFixture.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"

// The globals every assembled test script sees.
inline constexpr const char* kTestGlobals =
    "global int r, i, j, k, n, a[10], b[10], idx[10], out[10], big[2000], pos\n"
    "global bool ok, ba[4]\n"
    "global float f, fa[4]\n"
    "global string s, sa[5], who\n";

class AssembledScriptTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    StatementState& st = Statements();
    st.textLines = &textLines;
    st.launcher = &launcher;
    st.random.Seed(1);
    std::vector<uint8_t> file = AssembleBytes("global.dat", ".globaldata\n" + Globals());
    GlobalData data;
    std::string error;
    ASSERT_TRUE(data.Read(file, Runtime().globals, error)) << error;
  }

  virtual std::string Globals() const { return kTestGlobals; }

  std::vector<uint8_t> AssembleBytes(const std::string& name, const std::string& source) {
    kvr::tools::AsmOptions options;
    options.fileName = name;
    kvr::tools::AsmError error;
    auto out = kvr::tools::ScriptAssembler::Assemble(source, options, &error);
    EXPECT_TRUE(out) << error.Format();
    if (!out) return {};
    return out->isGlobalData ? kvr::tools::ScriptImageFile::Global(out->global)
                             : kvr::tools::ScriptImageFile::Script(out->script, out->debugMode);
  }
  // Assembles a script function (which sees the test globals) under `name`.
  void Assemble(const std::string& name, const std::string& source) {
    source_.files[name] = AssembleBytes(name, Globals() + source);
  }
  // Assembles and runs "main.spt".
  ExecuteResult RunSource(const std::string& source) {
    Runtime().scripts.Clear();
    Assemble("main.spt", source);
    return RunScript("main.spt");
  }

  template <spt::ValueType VT>
  ElementOf<VT>* Find(const std::string& name, int32_t element) {
    for (auto& v : Runtime().globals.Vars<VT>())
      if (v.name == name && element >= 0 && element < static_cast<int32_t>(v.elements.size()))
        return v.elements[element];
    return nullptr;
  }

  // Checks space-separated expectations "NAME=VALUE" or "NAME[K]=VALUE" against the globals,
  // and RI, RS, RF, RSTR against the result registers.
  void Expect(const std::string& expectations) {
    std::istringstream in(expectations);
    for (std::string item; in >> item;) {
      SCOPED_TRACE(item);
      const size_t eq = item.find('=');
      ASSERT_NE(eq, std::string::npos);
      std::string name = item.substr(0, eq);
      const std::string value = item.substr(eq + 1);
      int32_t element = 0;
      if (const size_t b = name.find('['); b != std::string::npos) {
        element = std::stoi(name.substr(b + 1));
        name.resize(b);
      }
      const StateRecord& r = Runtime().stateStack.current;
      if (name == "RI") {
        EXPECT_EQ(r.resultInt, std::stoi(value));
      } else if (name == "RS") {
        EXPECT_EQ(r.resultStatus, value == "1");
      } else if (name == "RF") {
        EXPECT_NEAR(r.resultFloat, std::stof(value), 1e-5);
      } else if (name == "RSTR") {
        EXPECT_EQ(r.resultString, value);
      } else if (auto* iv = Find<spt::ValueType::Int>(name, element)) {
        EXPECT_EQ(*iv, std::stoi(value));
      } else if (auto* bv = Find<spt::ValueType::Bool>(name, element)) {
        EXPECT_EQ(bv->Get(), std::stoi(value));
      } else if (auto* fv = Find<spt::ValueType::Float>(name, element)) {
        EXPECT_NEAR(*fv, std::stof(value), 1e-5);
      } else if (auto* sv = Find<spt::ValueType::String>(name, element)) {
        EXPECT_EQ(*sv, value);
      } else {
        ADD_FAILURE() << "no global " << name;
      }
    }
  }

  // One statement-table row: a script body and what must hold after it ran.
  struct Row {
    const char* source;
    const char* expect;
  };
  void RunRows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.source);
      Runtime().globals.Reset();
      Runtime().stateStack.current = StateRecord{};
      EXPECT_EQ(RunSource(row.source), ExecuteResult::Return);
      Expect(row.expect);
    }
  }

  RecordingTextLineHost textLines;
  os::RecordingProcessLauncher launcher;
  MemorySource& source_ = source;
};
