/*
 * Carries out the script's button statements by turning their arguments into calls on, and field
 * changes of, a ButtonObject. Execute resolves argument 0 to a set, unsettles that set for
 * statements other than Poll, and runs the handler its table gives for the opcode. Polling also
 * has a direct route that skips Execute; both routes meet in PollSet, which repeats the last poll
 * or reads fresh input depending on the input count. Answers go to the current state record,
 * numbers in resultInt and yes/no in resultStatus.
 */
#include "engine/commands/ButtonScript.h"

#include <type_traits>

#include "engine/commands/ButtonObject.h"
#include "engine/commands/InputDevices.h"
#include "engine/commands/InputMessages.h"
#include "engine/commands/SpriteObject.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/statements/CommandStatements.h"
#include "platform/input/PollStamp.h"
#include "pmx47/window/InputQueues.h"

namespace {

StateRecord& Results() {
  return Runtime().stateStack.current;
}

// The pointer in the picture's pixels; (-1, -1) while the game's window is not in front.
// `published`: whether it changes only as input::PollStamp counts.
Point CurrentMouse(const InputDevices& devices, bool& published) {
  // Stays true for the (-1, -1) answer too, so a poll in the background can also keep its stamp.
  published = true;
  return devices.IsForeground() ? devices.MousePos(published) : Point(-1, -1);
}

Point CurrentMouse(const InputDevices& devices) {
  bool published = false;
  return CurrentMouse(devices, published);
}

}  // namespace

// Chooses by the handler's signature at compile time: one that takes a set is wrapped in
// WithButtons and skipped when there is none, while one without parameters, such as ClearEvents,
// runs regardless.
template <auto H>
constexpr ButtonScript::HandlerTable::Handler ButtonScript::Bound() {
  if constexpr (std::is_same_v<decltype(H), void (ButtonScript::*)(ButtonObject&)>) {
    return &WithButtons<H>;
  } else {
    return &HandlerTable::Call<H>;
  }
}

template <void (ButtonScript::*H)(ButtonObject&)>
void ButtonScript::WithButtons(ButtonScript& c) {
  if (c.buttons_ != nullptr) (c.*H)(*c.buttons_);
}

const ButtonScript::HandlerTable& ButtonScript::Handlers() {
  static constexpr auto kTable = [] {
    HandlerTable table(spt::CommandClass::Button);
// Each statement line of the included list expands to one Bind; the table is complete at compile
// time.
#define KVR_STATEMENT(opcode, name, handler, ...) \
  table.Bind(opcode, Bound<&ButtonScript::handler>());
#include "engine/script/statements/Button.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult ButtonScript::Execute(Script& s) {
  Begin(s);
  auto* slot = GetElementArg<spt::ValueType::Button>(0);
  // Overwritten for each statement, with null too, so a handler cannot act on the set of an
  // earlier statement.
  buttons_ = slot != nullptr ? slot->As<ButtonObject>() : nullptr;
  const int32_t opcode = s.statements[static_cast<size_t>(s.current)].opcode;
  // Done before the handler, which may change button fields directly. Poll is left out because
  // unsettling there would make each PollAgain a whole poll.
  if (buttons_ != nullptr && opcode != spt::op::button::Poll) buttons_->Changed();
  Handlers().Find(opcode)(*this);
  return result;
}

// The reference points into the set's vector, so it must not be kept past an AddButton or a reset.
ButtonRecord& ButtonScript::ButtonArg(ButtonObject& set, size_t i) const {
  const int32_t index = GetIntArgInRange(i, static_cast<int32_t>(set.buttons.size()), 0);
  return set.buttons[static_cast<size_t>(index)];
}

// On false, index still holds the rejected value and must not be used.
bool ButtonScript::CheckedIndex(const ButtonObject& set, int32_t& index) const {
  index = GetIntArg(1);
  return CheckArgumentRange(0, static_cast<int32_t>(set.buttons.size()), index, 2);
}

void ButtonScript::AddButton(ButtonObject& set) {
  auto* slot = GetElementArg<spt::ValueType::Sprite>(1);
  ButtonRecord button;
  button.sprite = ElementRef<SpriteObject>(slot);
  SpriteObject* sprite = button.sprite.Get();
  // Without a sprite the count is 0: the button still takes an index, is drawn as a whole picture,
  // and a coordinate of 0x10000 is then taken literally.
  button.frameCount = sprite != nullptr ? sprite->GetFrameCount() : 0;
  button.x = GetIntArg(2);
  button.y = GetIntArg(3);
  set.buttons.push_back(std::move(button));
}

void ButtonScript::ResetButtons(ButtonObject& set) {
  set.Reset();
}

void ButtonScript::ReleaseButtons() {
  const auto sets = ElementRangeArg<spt::ValueType::Button>(0, GetIntArg(1));
  if (!sets) {
    FatalRuntimeError("%s", InputText(InputMessage::ReleaseNotButton).c_str());
  }
  // The fatal error above must not return, since sets is dereferenced here.
  for (auto* slot : *sets) {
    if (slot != nullptr) slot->Reset();
  }
}

// Both halves are needed: the set forgets its pointer and stamp, and the queue is emptied so that
// earlier releases do not reach the next poll.
void ButtonScript::ResetInput(ButtonObject& set) {
  set.ResetInput();
  (void)TheInputDevices().Queues().TakeMouseEvents();
}

inline void ButtonScript::PollSet(ButtonObject& set) {
  // Taken before the input is read: a change made meanwhile moves the count past it.
  const uint64_t stamp = input::PollStamp::Now();
  // Nothing the set's last poll read has changed since (a game's loop polling a still pointer):
  // no event waits, the cursor stands where that poll found it.
  if (stamp == set.readStamp) {
    Results().resultInt = set.PollAgain();
    return;
  }
  PollReading(set, stamp);
}

// The queue is shared by all sets: the first one to read it in a frame takes every waiting event,
// and a set polled after it sees only newer ones.
void ButtonScript::PollReading(ButtonObject& set, uint64_t stamp) {
  const InputDevices& devices = TheInputDevices();
  // The events that arrive while the buttons are polled wait for the next poll.
  const std::vector<int32_t> events = devices.Queues().TakeMouseEvents();
  bool published = false;
  const Point mouse = CurrentMouse(devices, published);
  // If the count was 7 when taken and an event moves it to 8 during this poll, 7 is stored, so the
  // next poll sees a difference and reads again.
  set.readStamp = published ? stamp : 0;
  Results().resultInt = set.Poll(events, mouse);
}

void ButtonScript::Poll(ButtonObject& set) {
  PollSet(set);
}

// The cast is unchecked and relies on the Button type given at registration. The slot pointer
// itself must not be null; only its content may be missing.
void ButtonScript::PollDirect(void* const* elements) {
  // An empty slot polls nothing, as through the statement.
  auto* slot = static_cast<ElementOf<spt::ValueType::Button>*>(elements[0]);
  if (auto* set = slot->As<ButtonObject>()) PollSet(*set);
}

void ButtonScript::SetHookFunction() {
  const std::string name = script->FormatString(0);
  // An empty name loads nothing and just clears the stored one.
  if (!name.empty()) Runtime().scripts.Load(name);
  hookFunction_ = name;
}

void ButtonScript::SetButtonEnabled(ButtonObject& set) {
  const bool enable = GetBoolArg(2);
  // -1 means all buttons and must be handled before the range check.
  if (GetIntArg(1) == -1) {
    for (ButtonRecord& button : set.buttons) button.enable = enable;
    return;
  }
  int32_t index = 0;
  if (CheckedIndex(set, index)) set.buttons[static_cast<size_t>(index)].enable = enable;
}

// With fixed false only frame 0 is replaced: for fixedFrame 3 on a four-frame button, idle shows
// 3, hover 1 and pressed 2. With fixed true all three show 3, and a fixedFrame of -1 turns the
// rule off.
void ButtonScript::SetFixedFrame(ButtonObject& set) {
  int32_t index = 0;
  if (!CheckedIndex(set, index)) return;
  ButtonRecord& button = set.buttons[static_cast<size_t>(index)];
  button.fixedFrame = GetIntArg(2);
  button.fixed = GetBoolArg(3);
}

void ButtonScript::IsButtonEnabled(ButtonObject& set) {
  int32_t index = 0;
  if (CheckedIndex(set, index))
    Results().resultStatus = set.buttons[static_cast<size_t>(index)].enable;
}

// Changes no focus or pressed state and ignores the set's own enabled flag. Where buttons overlap
// the lowest index wins, whereas a mouse poll gives the focus to the highest.
void ButtonScript::HitTest(ButtonObject& set) {
  // The position of the last mouse move, in the same picture pixels as the poll reads.
  const InputQueues& queues = TheInputDevices().Queues();
  const Point mouse =
      TheInputDevices().ScaledFromClient(Point(queues.mouseX.load(std::memory_order_relaxed),
                                               queues.mouseY.load(std::memory_order_relaxed)));
  int32_t hit = -1;
  for (size_t i = 0; i < set.buttons.size() && hit == -1; ++i) {
    const ButtonRecord& button = set.buttons[i];
    if (button.enable && set.ButtonRect(button).ContainsPoint(mouse)) hit = static_cast<int32_t>(i);
  }
  Results().resultInt = hit;
}

// -1 in either size takes that size from the picture again.
void ButtonScript::SetButtonSize(ButtonObject& set) {
  ButtonRecord& button = ButtonArg(set, 1);
  button.width = GetIntArg(2);
  button.height = GetIntArg(3);
}

void ButtonScript::SetButtonPos(ButtonObject& set) {
  ButtonRecord& button = ButtonArg(set, 1);
  button.x = GetIntArg(2);
  button.y = GetIntArg(3);
}

void ButtonScript::SetButtonSounds(ButtonObject& set) {
  ButtonRecord& button = ButtonArg(set, 1);
  button.onSound = ElementRef<Sound>(GetElementArg<spt::ValueType::Sound>(2));
  button.clickSound = ElementRef<Sound>(GetElementArg<spt::ValueType::Sound>(3));
}

// Arguments 1 to 4 replace all four entries, so unused places need a code such as kNoKey.
void ButtonScript::SetKeys(ButtonObject& set, int keySet) {
  for (size_t k = 0; k < 4; ++k) set.keys[static_cast<size_t>(keySet)][k] = GetIntArg(k + 1);
}

void ButtonScript::SetNextKeys(ButtonObject& set) {
  SetKeys(set, ButtonObject::kNext);
}

void ButtonScript::SetPreviousKeys(ButtonObject& set) {
  SetKeys(set, ButtonObject::kPrevious);
}

void ButtonScript::SetDecideKeys(ButtonObject& set) {
  SetKeys(set, ButtonObject::kDecide);
}

// Gives the resolved rectangle: sizes of -1 and frame offsets are already replaced by the sprite's
// values.
void ButtonScript::GetButtonRect(ButtonObject& set) {
  SetRectArgs(2, set.ButtonRect(ButtonArg(set, 1)));
}

void ButtonScript::GetButtonRectTo(ButtonObject& set) {
  SetRectArg(2, set.ButtonRect(ButtonArg(set, 1)));
}

// A disabled set still draws its idle frames when polled and answers -1; events read by such a
// poll are dropped.
void ButtonScript::SetEnabled(ButtonObject& set) {
  set.enabled = GetBoolArg(1);
}

void ButtonScript::IsEnabled(ButtonObject& set) {
  Results().resultStatus = set.enabled;
}

void ButtonScript::SetButtonSprite(ButtonObject& set) {
  // The frame count stays the one the button was added with.
  ButtonArg(set, 2).sprite = ElementRef<SpriteObject>(GetElementArg<spt::ValueType::Sprite>(1));
}

void ButtonScript::ClearEvents() {
  (void)TheInputDevices().Queues().TakeMouseEvents();
}

// Affects keyboard movement only; the mouse can still choose the button.
void ButtonScript::SetSelectable(ButtonObject& set) {
  ButtonArg(set, 1).selectable = GetBoolArg(2);
}

void ButtonScript::IsSelectable(ButtonObject& set) {
  Results().resultStatus = ButtonArg(set, 1).selectable;
}

void ButtonScript::SetFocus(ButtonObject& set) {
  // The current pointer becomes the previous position, so the next poll sees no movement that
  // would hand the focus back to the mouse.
  set.SetFocus(GetIntArg(1), CurrentMouse(TheInputDevices()));
}

namespace {

ButtonScript gButtonScript;

}  // namespace

void InstallButtonScript() {
  RegisterObjectFactory(spt::ValueType::Button, [] { return std::make_unique<ButtonObject>(); });
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Button), &gButtonScript);
  Runtime().SetDirectStatement(
      {spt::op::button::Poll, &ButtonScript::PollDirect, {spt::ValueType::Button}, &gButtonScript});
}
