// Putting a save slot in order on an arbitrary manifest and journal: the bytes up to the first
// 0xFF are the slot's manifest, those after it its journal. Whatever they say, nothing outside
// the slots' folders changes: the files beside the game folder stay as they were.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/shell/SlotFiles.h"

namespace {

namespace fs = std::filesystem;

// Left to the end of the process (never destroyed), so that the exit handler can still read it.
const std::string& Place() {
  static const std::string& path = *new std::string(
      (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) +
      "/kvr-fuzz-slot-" + std::to_string(getpid()));
  static const bool cleaned = [] {
    return std::atexit([] {
             std::error_code ignored;
             fs::remove_all(Place(), ignored);
           }) == 0;
  }();
  (void)cleaned;
  return path;
}

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& place = Place();
  const std::string game = place + "/game";
  std::error_code ignored;
  fs::remove_all(place, ignored);
  fs::create_directories(game + "/Thumbs/sub");
  Write(place + "/victim.txt", "victim");
  Write(place + "/victim.txt.slot03", "staged victim");
  Write(game + "/Thumbs/spd01.sav", "another slot");
  Write(game + "/Thumbs/std03.sav.slot03", "new comment");
  fs::create_directory_symlink(place, game + "/Thumbs/link", ignored);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\xFF');
  Write(game + "/Thumbs/slot03.commit", input.substr(0, split));
  if (split != std::string_view::npos) {
    Write(game + "/Thumbs/slot03.staging", input.substr(split + 1));
  }
  // What the slot tells of is of no interest here.
  const int err = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  (void)SlotFiles(game).Recover(3);
  dup2(err, 2);
  close(null);
  close(err);
  if (Read(place + "/victim.txt") != "victim" ||
      Read(place + "/victim.txt.slot03") != "staged victim" ||
      Read(game + "/Thumbs/spd01.sav") != "another slot") {
    __builtin_trap();
  }
  return 0;
}
