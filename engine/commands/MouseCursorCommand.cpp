/*
 * Loads cursor files into numbered slots, ties sprites to slots, moves the pointer and keeps the
 * flag for the cursor bitmap. A cursor handle belongs to the window system that created it, so the
 * slots remember their owner and are emptied when another system takes over. Slot 0 is the one put
 * on the main window.
 */
#include "engine/commands/MouseCursorCommand.h"

#include <cmath>
#include <numbers>

#include "engine/commands/InputDevices.h"
#include "engine/commands/InputMessages.h"
#include "engine/commands/SpriteDevices.h"
#include "engine/commands/SpriteObject.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "platform/os/Clock.h"
#include "platform/ui/IconFile.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/File.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/JoinPath.h"

namespace ui = kvr::ui;

namespace {

// The pointer's glide moves it this often.
constexpr int32_t kGlideStepMs = 10;

// The folder of plain picture files; with the pictures packed that is the program folder, where
// the game's relative names start.
std::string CursorFolder(const GameSystem* game) {
  if (game == nullptr) return {};
  const GameSystem::DataFolders& folders = game->dataFolders;
  return folders.picturesFolder.empty() ? folders.programFolder : folders.picturesFolder;
}

}  // namespace

// Atomic, so other threads can read the flag without a lock. It starts as false.
std::atomic<bool>& CursorBitmapShown() {
  static std::atomic<bool> shown{false};
  return shown;
}

const StatementHandlers<MouseCursorCommand>& MouseCursorCommand::Handlers() {
  static constexpr auto kTable = [] {
    StatementHandlers<MouseCursorCommand> table(spt::CommandClass::MouseCursor);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&MouseCursorCommand::handler>(opcode);
#include "engine/script/statements/Cursor.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult MouseCursorCommand::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

int32_t MouseCursorCommand::SlotArg() const {
  return GetIntArgInRange(0, CursorHandles::kSlotCount, 0);
}

// Checks the range itself and answers null outside it, where SlotArg raises the script's range
// error.
SpriteObject* MouseCursorCommand::CursorSprite(int32_t slot) const {
  if (slot < 0 || slot >= CursorHandles::kSlotCount) return nullptr;
  return sprites_[static_cast<size_t>(slot)].Get();
}

// Handles are destroyed only through the system that made them; those of another system are just
// forgotten. The current system then becomes the owner, and the sprite ties are dropped as well.
void MouseCursorCommand::ResetSlots() {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  for (size_t i = 0; i < CursorHandles::kSlotCount; ++i) {
    if (cursors_.loaded[i] && system != nullptr && system == cursors_.owner) {
      (void)system->DestroyCursor(cursors_.handles[i]);
    }
  }
  cursors_ = CursorHandles();
  cursors_.owner = system;
  sprites_.fill(ElementRef<SpriteObject>());
}

// On failure `why` holds the reason and `file` the name to log: the bare name if it was refused,
// otherwise the joined path. The slot keeps its old cursor in that case. The file is read and
// decoded before the window system is needed, so a bad file fails without one too.
bool MouseCursorCommand::Load(int32_t slot, const std::string& name, std::string& file,
                              std::string& why) {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  file = name;
  if (!StaysInside(name)) {
    why = "the name leads outside the pictures folder";
    return false;
  }
  file = JoinPath(CursorFolder(TheSpriteDevices().system), name);
  File data;
  if (!data.LoadFile(file, /*unpack=*/false)) {
    why = GameSystem::ExplainFileFailure(file).reason;
    return false;
  }
  std::optional<ui::CursorImage> image = ui::IconFile::ReadCursor(
      std::span(data.GetData(), static_cast<size_t>(data.GetDataSize())), &why);
  if (!image) return false;
  if (system == nullptr) return true;  // nothing shows a pointer without a window system
  // Resetting marks all slots as not loaded, so the old handle read below is not destroyed through
  // the wrong system.
  if (cursors_.owner != system) ResetSlots();
  // The new cursor is in place before the old one goes: the window never shows a freed one.
  const ui::Hcursor cursor = system->CreateCursor(std::move(*image));
  const auto index = static_cast<size_t>(slot);
  const ui::Hcursor old = cursors_.handles[index];
  // The flag, not the handle's value, tells whether the slot holds a cursor to destroy.
  const bool oldLoaded = cursors_.loaded[index];
  cursors_.handles[index] = cursor;
  cursors_.loaded[index] = true;
  if (slot == 0) {
    const input::WindowId window = TheInputDevices().MainWindowId();
    if (window != 0) (void)system->SetWindowCursor(window, cursor);
  }
  if (oldLoaded) (void)system->DestroyCursor(old);
  return true;
}

void MouseCursorCommand::LoadCursor() {
  const int32_t slot = SlotArg();
  std::string file;
  std::string why;
  if (Load(slot, script->FormatString(1), file, why)) return;
  LogRuntimeDetail(file, why);
  // Always fatal: the game's pointer is part of its look.
  FatalRuntimeError("%s", InputText(InputMessage::CursorLoadFailed).c_str());
}

void MouseCursorCommand::SetCursorSprite() {
  const int32_t slot = SlotArg();
  sprites_[static_cast<size_t>(slot)] =
      ElementRef<SpriteObject>(GetElementArg<spt::ValueType::Sprite>(1));
}

// Holds the script until the glide is over. With a time of 0 or less the pointer jumps at once. If
// the runtime stops during the glide the loop ends early, but the pointer is still set on the
// target.
void MouseCursorCommand::MoveCursor() {
  const InputDevices& devices = TheInputDevices();
  const Point target(GetIntArg(0), GetIntArg(1));
  const int32_t time = GetIntArg(2);
  const Point start = devices.MousePos();
  const uint32_t started = os::TickCount();
  // The pointer starts at full speed and slows down to the target (a quarter sine wave).
  while (time > 0 && Runtime().runningFlag.load(std::memory_order_relaxed)) {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
    // gives 32.
    const uint32_t elapsed = os::TickCount() - started;
    if (elapsed > static_cast<uint32_t>(time)) break;
    // The share of the way still to go, from 1 down to 0. Moving from 0 to 100 in 1000 ms, at 500
    // ms the sine is 0.707 and 0.293 is left, so the pointer stands at 100 - 29 = 71.
    const double left =
        1.0 - std::sin(std::numbers::pi / 2.0 * static_cast<double>(elapsed) / time);
    // The remaining distance is cut toward zero, so rounding favours the target in both
    // directions.
    const auto along = [left](int32_t from, int32_t to) {
      return to - static_cast<int32_t>(std::trunc(static_cast<double>(to - from) * left));
    };
    (void)devices.SetMousePos(along(start.x, target.x), along(start.y, target.y));
    devices.Sleep(kGlideStepMs);
  }
  (void)devices.SetMousePos(target.x, target.y);
}

void MouseCursorCommand::SetCursorBitmapShown() {
  CursorBitmapShown() = GetBoolArg(0);
}

void MouseCursorCommand::GetCursorBitmapShown() {
  SetBoolArg(0, CursorBitmapShown());
}

// The one instance, built on the first call; the runtime gets this same object.
MouseCursorCommand& TheMouseCursorCommand() {
  static MouseCursorCommand command;
  return command;
}

void InstallMouseCursorCommand() {
  MouseCursorCommand& command = TheMouseCursorCommand();
  // Runs before the command is registered, so installing again starts with empty slots owned by
  // the current window system.
  command.ResetSlots();
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::MouseCursor), &command);
}
