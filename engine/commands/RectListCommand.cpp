/*
 * Fills, edits and queries lists of rectangles for scripts. Execute picks a handler from a
 * compile-time table, and the handlers that take a list change or read it in place. Rectangles
 * come from record files through AppendRecords, from a sprite's animation frames through
 * FrameRects, or from the statement's arguments. Files and the main window are reached through
 * TheSystemDevices(), and a load that fails or a sprite without animation ends in a fatal runtime
 * error.
 */
#include "engine/commands/RectListCommand.h"

#include <vector>

#include "engine/commands/DataMessages.h"
#include "engine/commands/ElementHandlers.h"
#include "engine/commands/SpriteObject.h"
#include "engine/commands/StatementResults.h"
#include "engine/commands/SystemDevices.h"
#include "engine/script/LoadProblem.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/window/WindowControl.h"

using statement::Results;

const StatementHandlers<RectListCommand>& RectListCommand::Handlers() {
  using Binder = ElementHandlers<RectListCommand, spt::ValueType::RectList>;
  static constexpr auto kTable = [] {
    StatementHandlers<RectListCommand> table(spt::CommandClass::RectList);
#define KVR_STATEMENT(opcode, name, handler, ...) \
  table.Bind(opcode, Binder::Bound<&RectListCommand::handler>());
#include "engine/script/statements/RectList.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult RectListCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

int32_t RectListCommand::IndexArg(const RectList& list) const {
  return GetIndexArg(1, list.Size(), 0);
}

bool RectListCommand::AppendRecords(RectList& list, const std::string& name) {
  GameSystem* system = TheSystemDevices().system;
  // The records are read into a separate vector first, so a file that cannot be loaded leaves the
  // list as it was.
  std::vector<Rect> rects;
  // Without a game system there is nothing to ask for the cause, so this failure prints no load
  // problem.
  if (system == nullptr) return false;
  if (!system->LoadRecordFile(rects, name)) {
    PrintLoadProblem(*system, GameSystem::DataKind::kData, name);
    return false;
  }
  list.Reserve(static_cast<size_t>(list.Size()) + rects.size());
  for (const Rect& r : rects) list.Add(r.left, r.top, r.right, r.bottom);
  return true;
}

void RectListCommand::LoadRectRecords(RectList& list) {
  const std::string name = script->FormatString(1);
  if (AppendRecords(list, name)) return;
  FatalRuntimeError("%s", DataText(DataMessage::FileLoadFailed, name).c_str());
}

// Line k of the list file fills the k-th element from the argument's on, while the variable has
// elements left.
void RectListCommand::LoadRectRecordList(RectList& list) {
  const std::string listName = script->FormatString(1);
  GameSystem* system = TheSystemDevices().system;
  std::vector<std::string> lines;
  if (system == nullptr || !system->LoadListFile(lines, listName)) {
    if (system != nullptr) PrintLoadProblem(*system, GameSystem::DataKind::kData, listName);
    FatalRuntimeError("%s", DataText(DataMessage::RecordListLoadFailed, listName).c_str());
  }
  const auto* variable = GetVariableArg<spt::ValueType::RectList>(0);
  // An index of -1 means the list has no known place in a variable; then the first line of the
  // file is used and the rest are ignored.
  int32_t index = variable != nullptr ? variable->IndexOf(&list) : -1;
  RectList* element = &list;
  for (size_t line = 0; line < lines.size() && element != nullptr; ++line) {
    // The records are added to what the element already holds, since nothing here clears it. If a
    // later line fails, the elements filled before it keep their new records.
    if (!AppendRecords(*element, lines[line])) {
      FatalRuntimeError(
          "%s", DataText(DataMessage::RecordListLineFailed, static_cast<int>(line + 1), lines[line])
                    .c_str());
    }
    element = nullptr;
    if (index >= 0 && ++index < static_cast<int32_t>(variable->elements.size())) {
      element = variable->elements[static_cast<size_t>(index)];
    }
  }
}

void RectListCommand::ClearRects(RectList& list) {
  list.Clear();
}

void RectListCommand::ReleaseRectLists() {
  const auto lists = ElementRangeArg<spt::ValueType::RectList>(0, GetIntArg(1));
  // The loop below dereferences lists without another test, so it depends on this call not
  // returning.
  if (!lists) FatalRuntimeError("%s", DataText(DataMessage::ReleaseNotRectList).c_str());
  for (RectList* list : *lists) {
    if (list != nullptr) list->Clear();
  }
}

void RectListCommand::SetListRect(RectList& list) {
  // Argument 0 is the list and 1 the index, so the rectangle starts at argument 2.
  const Rect r = GetRectArgs(2);
  (void)list.SetRect(IndexArg(list), r.left, r.top, r.right, r.bottom);
}

void RectListCommand::SetListRectFrom(RectList& list) {
  // The index is taken before the rectangle is looked up, so a bad index raises the range error
  // even when argument 2 holds no Rect.
  const int32_t index = IndexArg(list);
  if (const Rect* r = GetRectArg(2))
    (void)list.SetRect(index, r->left, r->top, r->right, r->bottom);
}

void RectListCommand::GetListRect(RectList& list) {
  SetRectArgs(2, list.GetRectAt(IndexArg(list)));
}

void RectListCommand::GetListRectTo(RectList& list) {
  SetRectArg(2, list.GetRectAt(IndexArg(list)));
}

// In the main window's scaled client coordinates, and only while the window is in front.
void RectListCommand::HitTestRects(RectList& list) {
  WindowControl* window = TheSystemDevices().mainWindow;
  // With no main window, or one that is not in front, the answer is -1 and the pointer position is
  // not read.
  if (window == nullptr || !window->foreground.Get()) {
    Results().resultInt = -1;
    return;
  }
  const Point cursor = window->mouse.GetPos();
  Results().resultInt = list.HitTest(cursor.x, cursor.y);
}

void RectListCommand::AddRect(RectList& list) {
  const Rect r = GetRectArgs(1);
  list.Add(r.left, r.top, r.right, r.bottom);
}

void RectListCommand::AddRectFrom(RectList& list) {
  if (const Rect* r = GetRectArg(1)) list.Add(r->left, r->top, r->right, r->bottom);
}

void RectListCommand::EraseRect(RectList& list) {
  (void)list.Erase(IndexArg(list));
}

void RectListCommand::RectsFromFrames(RectList& list) {
  FrameRects(list, /*atSource=*/false);
}

void RectListCommand::RectsFromFrameOffsets(RectList& list) {
  FrameRects(list, /*atSource=*/true);
}

void RectListCommand::FrameRects(RectList& list, bool atSource) {
  auto* slot = GetElementArg<spt::ValueType::Sprite>(1);
  SpriteObject* sprite = slot != nullptr ? slot->As<SpriteObject>() : nullptr;
  if (sprite == nullptr || !sprite->hasAnimation) {
    FatalRuntimeError("%s", DataText(DataMessage::SpriteNotAnimation).c_str());
  }
  // Cleared only after the sprite has passed its check; the new rectangles replace the old ones
  // instead of following them.
  list.Clear();
  const Animation& animation = sprite->GetAnimation();
  const int32_t total = animation.FrameCount();
  int32_t start = GetIntArg(2);
  // A start equal to the frame count is let through and gives an empty list, because end then
  // becomes total as well.
  if (start < 0 || start > total) start = 0;
  // A count of 0 or less, or one past the frames, takes every frame from the start.
  int64_t end = int64_t{start} + GetIntArg(3);
  // The sum is 64 bits wide, so a huge count cannot overflow it. With 10 frames, start 2 and count
  // 3 take frames 2 to 4; start 8 and count 5 reach 13, which is cut to 10, so frames 8 and 9 are
  // taken.
  if (end < 0 || end > total || end <= start) end = total;
  for (int32_t i = start; i < end; ++i) {
    const AnimeBltInfo& info = animation.frames[static_cast<size_t>(i)].info;
    const Rect& r = atSource ? info.source : info.destination;
    list.Add(r.left, r.top, r.right, r.bottom);
  }
}

namespace {

RectListCommand gRectListCommand;

}  // namespace

void InstallRectListCommand() {
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::RectList), &gRectListCommand);
}
