/*
 * Finishes each text line at once and appends it to a list, which the mutex guards while lines are
 * added, copied out or cleared.
 */
#include "engine/script/TextLineHost.h"

#include "engine/script/Script.h"
#include "engine/script/StatementState.h"

ExecuteResult RecordingTextLineHost::ExecuteTextLine(Script& script, const Statement& statement) {
  // The line starts: the text-position targets follow it, as on the display.
  Statements().textTargets.Write(script.current, script.name);
  // Built before the lock is taken, so the lock covers only the append.
  Line line{script.name, script.current, PlainText(statement)};
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
  return ExecuteResult::Next;
}

std::vector<RecordingTextLineHost::Line> RecordingTextLineHost::Lines() const {
  std::lock_guard lock(mutex_);
  // The copy is made before the lock is released, so later lines do not change the caller's list.
  return lines_;
}

void RecordingTextLineHost::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

std::string RecordingTextLineHost::PlainText(const Statement& statement) {
  return statement.textLine.CharacterText();
}
