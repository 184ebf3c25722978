#include "engine/shell/LaunchOptions.h"

#include <charconv>

namespace {

bool ParseCount(const std::string& text, int64_t& out) {
  const auto* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, out);
  return result.ec == std::errc() && result.ptr == end && out >= 0;
}

}  // namespace

const char* LaunchOptions::Usage() {
  return "usage: kvr [GAME_FOLDER] [--headless] [--answer yes|no|ok|cancel] [--frames N]\n"
         "           [--time-limit MS] [--dump-frames DIR]\n";
}

bool LaunchOptions::Parse(const std::vector<std::string>& args, std::string& why) {
  bool folderSeen = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--answer" && hasValue) {
      boxAnswer = args[++i];
      if (boxAnswer != "yes" && boxAnswer != "no" && boxAnswer != "ok" && boxAnswer != "cancel") {
        why = "--answer takes yes, no, ok or cancel";
        return false;
      }
    } else if (arg == "--frames" && hasValue) {
      if (!ParseCount(args[++i], frameLimit)) {
        why = "--frames takes a count";
        return false;
      }
    } else if (arg == "--time-limit" && hasValue) {
      if (!ParseCount(args[++i], timeLimitMs)) {
        why = "--time-limit takes milliseconds";
        return false;
      }
    } else if (arg == "--dump-frames" && hasValue) {
      frameDumpFolder = args[++i];
    } else if (!arg.empty() && arg[0] != '-' && !folderSeen) {
      gameFolder = arg;
      folderSeen = true;
    } else {
      why = "unexpected argument: " + arg;
      return false;
    }
  }
  return true;
}
