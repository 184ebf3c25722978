#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The engine's run flags and backlog settings that the system-information tab shows.
struct SystemInfoValues {
  bool systemLock = false;
  bool inputBlocked = false;
  bool closeRequest = false;
  bool menuRunning = false;
  bool popupRunning = false;
  bool voice = false;
  bool backlogVoice = false;
  int32_t backlogSize = 0;
  int32_t backlogLimit = -1;  // -1: no limit
  bool mmx = false;
};

// The eleven rows of the system-information tab ("ButtonMessage" never has a value).
class SystemInfoTab {
 public:
  static constexpr std::array<const char*, 11> kLabels = {
      "SystemLock", "SystemProcess", "Close",        "ButtonMessage", "Menu", "Popup",
      "Voice",      "BackLog Voice", "BackLog Size", "BackLog Limit", "MMX"};
  static std::vector<std::vector<std::string>> Rows(const SystemInfoValues& values);
  // The rows before the values were first read: the labels, every value empty.
  static std::vector<std::vector<std::string>> LabelRows();
};
