#pragma once

// Running the kvr executable from a test and reading the frames it saved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/text/SkipMap.h"
#include "platform/video/PictureDecoder.h"
#include "tests/support/AssembleFile.h"
#include "tests/support/TempFolder.h"
#include "tools/HostFiles.h"
#include "tools/StartupFileWriter.h"

namespace kvr_run {

struct Outcome {
  int status = -1;
  std::string err;
  std::string out;
};

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs kvr with the arguments, its standard output and error kept in the folder; `child` prepares
// the child process (its environment, limits) before the program starts.
inline Outcome RunKvr(const TempFolder& folder, std::vector<std::string> args,
                      const std::function<void()>& child = {}) {
  args.insert(args.begin(),
              (std::filesystem::path(std::getenv("KVR_BINARY_DIR")) / "kvr").string());
  const std::string errFile = folder / "stderr.txt";
  const std::string outFile = folder / "stdout.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (child) child();
    ::dup2(::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    ::dup2(::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadAll(errFile),
          ReadAll(outFile)};
}

// A game whose start script is `start` (assembler source): its start-up file named after the
// test folder (the title keys the single-instance check), as `adjust` changes it, an empty skip
// map and empty global data.
inline void WriteOneScriptGame(const std::filesystem::path& game, const std::string& title,
                               const std::string& start,
                               const std::function<void(StartupFile&)>& adjust = {}) {
  StartupFile startup;
  startup.scripts = {"", "", "", "", "", "start"};
  startup.gameInfo = {"", title + " " + game.parent_path().filename().string(), ""};
  if (adjust) adjust(startup);
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "kvr.agi").string(),
                                           kvr::tools::WriteStartupFile(startup)));
  const std::string skip = SkipMap().Serialize();
  ASSERT_TRUE(kvr::tools::HostFiles::Write((game / "skip.map").string(),
                                           std::vector<uint8_t>(skip.begin(), skip.end())));
  AssembleFile(game / "global.dat", ".globaldata\n");
  AssembleFile(game / "start.spt", start);
}

// A saved frame: pixels 0xRRGGBB, rows top to bottom.
struct SavedFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int32_t x, int32_t y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

inline SavedFrame ReadFrame(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
  std::string why;
  const auto picture = video::PictureDecoder::Decode(png.data(), png.size(), &why);
  SavedFrame frame;
  if (!picture) {
    ADD_FAILURE() << path << ": " << why;
    return frame;
  }
  frame.width = static_cast<int32_t>(picture->width);
  frame.height = static_cast<int32_t>(picture->height);
  for (size_t i = 0; i + 3 < picture->pixels.size(); i += 4) {
    const uint8_t* p = picture->pixels.data() + i;  // B, G, R, A
    frame.rgb.push_back(static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
                        p[0]);
  }
  return frame;
}

}  // namespace kvr_run
