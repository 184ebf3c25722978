#include "engine/script/TextLineHost.h"

#include "engine/script/Script.h"
#include "engine/script/StatementState.h"

namespace {

// Entry kind of one character; its third word holds the character's bytes, low byte first.
constexpr int32_t kCharEntry = 7;

}  // namespace

ExecuteResult RecordingTextLineHost::ExecuteTextLine(Script& script, const Statement& statement) {
  // The line starts: the text-position targets follow it, as on the display.
  Statements().textTargets.Write(script.current, script.name);
  Line line{script.name, script.current, PlainText(statement)};
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
  return ExecuteResult::Next;
}

std::vector<RecordingTextLineHost::Line> RecordingTextLineHost::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void RecordingTextLineHost::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

std::string RecordingTextLineHost::PlainText(const Statement& statement) {
  std::string text;
  for (const auto& e : statement.textLine.entries) {
    if (e.words[0] != kCharEntry) continue;
    const uint32_t bytes = static_cast<uint32_t>(e.words[2]);
    for (int b = 0; b < 4; ++b) {
      const char c = static_cast<char>((bytes >> (8 * b)) & 0xFF);
      if (c == 0) break;
      text += c;
    }
  }
  return text;
}
