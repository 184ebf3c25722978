/*
 * Turns the engine's flags and backlog figures into two-cell rows of label and value text. Rows
 * and LabelRows both walk kLabels, so the tab has the same rows in the same order before and after
 * the values are first read.
 */
#include "engine/debugger/SystemInfoTab.h"

#include "engine/debugger/DebuggerTexts.h"

std::vector<std::vector<std::string>> SystemInfoTab::Rows(const SystemInfoValues& v) {
  const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  const auto usable = [](bool on) {
    return DebuggerTextOf(on ? DebuggerText::kUsable : DebuggerText::kUnusable);
  };
  // Paired with kLabels by position: a new label needs its value at the same index here, and the
  // empty fourth text belongs to "ButtonMessage". A backlogLimit of -1 is shown as "-1".
  const std::array<std::string, 11> values = {flag(v.systemLock),
                                              flag(v.inputBlocked),
                                              flag(v.closeRequest),
                                              "",
                                              flag(v.menuRunning),
                                              flag(v.popupRunning),
                                              usable(v.voice),
                                              usable(v.backlogVoice),
                                              std::to_string(v.backlogSize),
                                              std::to_string(v.backlogLimit),
                                              usable(v.mmx)};
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < kLabels.size(); ++i) rows.push_back({kLabels[i], values[i]});
  return rows;
}

std::vector<std::vector<std::string>> SystemInfoTab::LabelRows() {
  std::vector<std::vector<std::string>> rows;
  for (const char* label : kLabels) rows.push_back({label, ""});
  return rows;
}
