#pragma once

// A game folder assembled from source text and run by kvr-headless, one per test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/SavedFrame.h"
#include "tools/ScriptImageFile.h"
#include "tools/asm/ScriptAssembler.h"
#include "tools/asm/ScriptDisassembler.h"

inline constexpr const char* kGlobals = "global int total, cells[2][3]\nglobal string word\n";

class HeadlessGame : public ::testing::Test {
 protected:
  void SetUp() override {
    game = std::filesystem::temp_directory_path() /
           ("kvr-headless-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(game);
    Assemble("global.dat", ".globaldata\n.include \"globals.kvs\"\n");
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(game, ec);
  }

  // Assembles source (which sees the globals) into the game folder; the script's source as
  // kvr-disasm prints it is kept in `disassembled`.
  void Assemble(const std::string& name, const std::string& source) {
    kvr::tools::AsmOptions options;
    options.fileName = name;
    options.readFile = [](const std::string&) -> std::optional<std::string> { return kGlobals; };
    kvr::tools::AsmError error;
    const std::string text =
        source.rfind(".globaldata", 0) == 0 ? source : ".include \"globals.kvs\"\n" + source;
    auto out = kvr::tools::ScriptAssembler::Assemble(text, options, &error);
    ASSERT_TRUE(out) << error.Format();
    const auto bytes = out->isGlobalData
                           ? kvr::tools::ScriptImageFile::Global(out->global)
                           : kvr::tools::ScriptImageFile::Script(out->script, out->debugMode);
    if (!out->isGlobalData) {
      disassembled = kvr::tools::ScriptDisassembler::Script(out->script, out->debugMode);
    }
    std::filesystem::create_directories((game / name).parent_path());
    std::ofstream f(game / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Runs the runner (or, prefixed, the command line as given); returns its exit status and keeps
  // its standard output.
  int Run(const std::string& args, bool prefixed = false) {
    const std::string cmd = (prefixed ? args : std::string(KVR_HEADLESS_PATH) + " " + args) +
                            " > " + (game / "out.txt").string() + " 2> " +
                            (game / "log.txt").string();
    const int raw = std::system(cmd.c_str());
    output = Read(game / "out.txt");
    log = Read(game / "log.txt");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // ARGB of the presented frame's pixel; 0 (and a failure) when the frame cannot be read.
  static uint32_t Pixel(const std::filesystem::path& png, int32_t x, int32_t y) {
    const savedframe::SavedFrame frame = savedframe::ReadFrame(png);
    if (x >= frame.width || y >= frame.height) return 0;
    return 0xFF000000u | frame.At(x, y);
  }
  // Whether some pixel of the frame in [x0, x1) x [y0, y1) is lit (a glyph's ink on black).
  static bool Ink(const std::filesystem::path& png, int32_t x0, int32_t y0, int32_t x1,
                  int32_t y1) {
    const savedframe::SavedFrame frame = savedframe::ReadFrame(png);
    for (int32_t y = y0; y < std::min(y1, frame.height); ++y) {
      for (int32_t x = x0; x < std::min(x1, frame.width); ++x) {
        const uint32_t rgb = frame.At(x, y);
        if (std::max({rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF}) > 96) return true;
      }
    }
    return false;
  }

  std::filesystem::path game;
  std::string output;
  std::string log;
  std::string disassembled;
};
