#pragma once

// Runs assembled scripts with the data, system and registry command classes on the test thread,
// with no window. The test's folder is the program and data folder, "user/" below it the user
// folder; registry values live in memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/commands/FileCommand.h"
#include "engine/commands/ListStringCommand.h"
#include "engine/commands/PointCommand.h"
#include "engine/commands/RectCommand.h"
#include "engine/commands/RectListCommand.h"
#include "engine/commands/RegistryCommand.h"
#include "engine/commands/StringCommand.h"
#include "engine/commands/SystemCommand.h"
#include "engine/commands/SystemDevices.h"
#include "engine/commands/TimerCommand.h"
#include "platform/os/CodePage.h"
#include "platform/os/MemoryRegistryStore.h"
#include "pmx47/base/GameSystem.h"
#include "tests/engine/script/AssembledScriptTest.h"
#include "tests/support/DeathMessage.h"
#include "tools/HostFiles.h"

class DataScriptTest : public AssembledScriptTest {
 protected:
  void SetUp() override {
    AssembledScriptTest::SetUp();
    const std::string root = folder.string();
    system.dataFolders.programFolder = root;
    // Pictures and data files lie in the game folder, as with empty folder entries.
    system.dataFolders.picturesFolder = root;
    system.dataFolders.dataFolder = root;
    system.dataFolders.userDataFolder = root + "/user/";
    std::filesystem::create_directories(folder / "user");
    SystemDevices& devices = TheSystemDevices();
    devices.system = &system;
    devices.registry = &registry;
    InstallSystemCommand();
    InstallTimerCommand();
    InstallFileCommand();
    InstallRectCommand();
    InstallRectListCommand();
    InstallStringCommand();
    InstallListStringCommand();
    InstallRegistryCommand();
    InstallPointCommand();
  }

  void TearDown() override {
    // File elements land what they hold before the folder goes.
    Runtime().ResetAll();
    TheSystemDevices().Clear();
    InstallRegistryCommand();
    AssembledScriptTest::TearDown();
  }

  std::string Globals() const override {
    return std::string(kTestGlobals) +
           "global rect rc, rca[4]\nglobal rects rl, rla[6]\nglobal stringlist sl, sla[6]\n"
           "global point pt\nglobal timer tm\nglobal file fl\nglobal sprite sp\n";
  }

  // Runtime errors then ask whether to go on, and the default answer goes on.
  void ContinueAfterErrors() {
    Runtime().startupComplete = true;
    Runtime().continueAfterError = true;
  }

  // Runs the source (after resetting the globals) and answers its returned int.
  int32_t Run(const std::string& source) {
    Runtime().stateStack.current = StateRecord{};
    RunSource(source);
    return Runtime().stateStack.current.resultInt;
  }

  // The ResultString (or a String global) in UTF-8.
  std::string Utf8(const std::string& sjis) const { return os::Cp932ToUtf8Lossy(sjis); }
  static std::string Sjis(const char* utf8) { return os::Utf8ToCp932Lossy(utf8); }

  std::vector<uint8_t> FileBytes(const std::string& name) const {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(kvr::tools::HostFiles::Read((folder / name).string(), &bytes)) << name;
    return bytes;
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(kvr::tools::HostFiles::Write((folder / name).string(), bytes)) << name;
  }
  void WriteText(const std::string& name, std::string_view text) {
    ASSERT_TRUE(kvr::tools::HostFiles::WriteText((folder / name).string(), text)) << name;
  }

  // The statements end the engine (in a death test's child) with the runtime error of the
  // message (Shift-JIS), printed and written to the report.
  void ExpectFatal(const std::string& statements, const std::string& message,
                   const std::string& detail = "") {
    SCOPED_TRACE(statements);
    std::filesystem::remove_all(folder / "Debug");
    const std::string firstLine = Utf8(message.substr(0, message.find('\n')));
    // The detail (UTF-8) is printed on stderr before the error.
    const std::string fired = RuntimeErrorFired(firstLine);
    EXPECT_EXIT(Run(statements + "\n"), ::testing::ExitedWithCode(255),
                detail.empty() ? fired : RegexQuoted(detail) + "(.|\n)*" + fired);
    std::ifstream report(folder / "Debug" / "err.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(report)), {});
    EXPECT_NE(text.find(message), std::string::npos) << Utf8(text);
  }
  // Whether some answered box says the text (UTF-8).
  bool BoxSaid(const char* utf8) {
    for (const auto& shown : boxes.Boxes()) {
      if (shown.text.find(Sjis(utf8)) != std::string::npos) return true;
    }
    return false;
  }

  GameSystem system;
  os::MemoryRegistryStore registry;
};
