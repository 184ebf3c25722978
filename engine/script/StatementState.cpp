/*
 * Sets up, finds and drops the state that statements keep between runs. Waits are keyed by script
 * and statement index, at most one per pair, and ReleaseInto must run before a variable table is
 * freed, because scans, targets and waits may point into it.
 */
#include "engine/script/StatementState.h"

#include <chrono>

#include "engine/script/BoxRequest.h"
#include "engine/script/Script.h"
#include "engine/script/TextLineHost.h"
#include "platform/os/ProcessLauncher.h"
#include "pmx47/base/Process.h"

struct StatementState::Defaults {
  RecordingTextLineHost textLines;
};

StatementState::StatementState() : defaults_(std::make_unique<Defaults>()) {
  Reset();
}

StatementState::~StatementState() = default;

StatementState::Wait& StatementState::BeginWait(const Script& script, int32_t index) {
  EndWait(script, index);
  waits_.push_back(Wait{&script, index, nullptr, nullptr});
  // The reference lasts only until waits_ next changes, since the vector may move its elements.
  return waits_.back();
}

StatementState::Wait* StatementState::FindWait(const Script& script, int32_t index) {
  for (Wait& w : waits_)
    if (w.script == &script && w.index == index) return &w;
  return nullptr;
}

void StatementState::EndWait(const Script& script, int32_t index) {
  std::erase_if(waits_, [&](const Wait& w) { return w.script == &script && w.index == index; });
}

void StatementState::Reset() {
  scans.Reset();
  textTargets.Clear();
  // Whole seconds: two resets within the same second give the same seed.
  random.Seed(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch() /
                                    std::chrono::seconds(1)));
  debugOutputEnabled = true;
  waits_.clear();
  startedProgram.reset();
  defaults_->textLines.Clear();
  textLines = &defaults_->textLines;
  launcher = &os::SystemProcessLauncher();
}

void StatementState::ReleaseInto(const VariableTable& table) {
  scans.ReleaseInto(table);
  textTargets.ReleaseInto(table);
  // A script is itself a variable table, so its own waits end when it goes.
  std::erase_if(
      waits_, [&](const Wait& w) { return static_cast<const VariableTable*>(w.script) == &table; });
}

StatementState& Statements() {
  static StatementState state;
  return state;
}
