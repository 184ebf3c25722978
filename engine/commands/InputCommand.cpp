/*
 * Carries out a script's input statements: Execute looks up the current opcode in a table built at
 * compile time and calls the bound handler. Handlers that take the Input element get it through
 * WithInput, the rest run directly. Waits do not loop here; they set `result` to Stay, so that the
 * same statement runs again and polls afresh. Queries leave their answer in the current state
 * record. The wheel flags and key queues are shared with the window side, and the one InputCommand
 * object is reused by nested scripts, so its members hold good only for the statement being run.
 */
#include "engine/commands/InputCommand.h"

#include <type_traits>

#include "engine/commands/InputDevices.h"
#include "engine/commands/InputMessages.h"
#include "engine/commands/InputObject.h"
#include "engine/commands/KeyAssignPage.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/statements/CommandStatements.h"
#include "pmx47/window/InputQueues.h"

namespace {

StateRecord& Results() {
  return Runtime().stateStack.current;
}

// The wheel codes of the two client-area queries.
constexpr int32_t kWheelUp = -1;
// Both wheel codes are negative, outside the polled range 0 to 255, so they cannot clash with a
// key.
constexpr int32_t kWheelDown = -2;

}  // namespace

template <auto H>
constexpr InputCommand::HandlerTable::Handler InputCommand::Bound() {
  if constexpr (std::is_same_v<decltype(H), void (InputCommand::*)(InputObject&)>) {
    return &WithInput<H>;
  } else {
    return &HandlerTable::Call<H>;
  }
}

// Relies on Execute having set input_ for this statement. Without an element the error is reported
// and the handler is not entered, so handlers can use their reference unchecked.
template <void (InputCommand::*H)(InputObject&)>
void InputCommand::WithInput(InputCommand& c) {
  if (c.input_ == nullptr) {
    ContinueAfterInputError(InputMessage::NotInput);
    return;
  }
  (c.*H)(*c.input_);
}

const InputCommand::HandlerTable& InputCommand::Handlers() {
  // The lambda runs once, at compile time. Each entry of Input.def expands to one Bind; the
  // statement's name and the trailing macro arguments are ignored here. An entry whose handler is
  // not a member of this class does not compile.
  static constexpr auto kTable = [] {
    HandlerTable table(spt::CommandClass::Input);
#define KVR_STATEMENT(opcode, name, handler, ...) \
  table.Bind(opcode, Bound<&InputCommand::handler>());
#include "engine/script/statements/Input.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult InputCommand::Execute(Script& s) {
  Begin(s);
  // Assigned at every run, also for statements without an Input element, so that no pointer is
  // left over from an earlier statement.
  auto* slot = GetElementArg<spt::ValueType::Input>(0);
  input_ = slot != nullptr ? slot->As<InputObject>() : nullptr;
  Handlers().Find(s.statements[static_cast<size_t>(s.current)].opcode)(*this);
  return result;
}

bool InputCommand::Blocked() {
  return TheInputDevices().Queues().InputBlocked();
}

bool InputCommand::InClient(const InputObject& input) {
  return input.keyboard.IsMouseInRect(TheInputDevices().ClientRect());
}

// Starts at 1 because argument 0 is the Input element. With no further arguments the answer is
// false, which keeps a wait on its statement. Stopping at the first hit matters where `test` has
// side effects: later trigger latches and wheel flags are left untouched.
template <typename Test>
bool InputCommand::AnyKey(Test&& test) const {
  for (size_t i = 1; i < ArgumentCount(); ++i) {
    if (test(Key(i))) return true;
  }
  return false;
}

void InputCommand::Answer(bool status) {
  Results().resultStatus = status;
}

// ---- Waits ----------------------------------------------------------------------------------

void InputCommand::WaitStep(InputObject& input) {
  Script* function = input.WaitFunction();
  // A wait function that is running already (it waits itself) is not entered again.
  if (function == nullptr || function->depth != 0) {
    TheInputDevices().Sleep(kInputPollMs);
    result = ExecuteResult::Stay;
    return;
  }
  // Rewound so that each poll runs the function from its first statement. This path does not
  // sleep, so the function's own work sets the pace of the polling.
  function->current = 0;
  // Input statements inside the function run on this same object and overwrite `result` and
  // `input_`. That is why `result` is assigned only after the nested run, and why nothing may rely
  // on `input_` after it.
  const ExecuteResult r = RunNested(*function);
  // Stop and SwitchScript leave the waiting script; any other result polls again.
  result = (r == ExecuteResult::Stop || r == ExecuteResult::SwitchScript) ? r : ExecuteResult::Stay;
}

// Unlike WaitStep, this does not run the wait function: it rests while the input is blocked.
void InputCommand::BlockedWait() {
  // A menu or dialog may stay open for long: the script thread sleeps meanwhile.
  TheInputDevices().Sleep(kInputPollMs);
  result = ExecuteResult::Stay;
}

// When `done` is true, `result` stays as it was on entry and the statement ends.
void InputCommand::WaitUnless(bool done, InputObject& input) {
  if (!done) WaitStep(input);
}

void InputCommand::WaitKeyTrigger(InputObject& input) {
  // Tested before any key is polled, so the trigger latches do not move while the input is
  // blocked.
  if (Blocked()) return BlockedWait();
  WaitUnless(AnyKey([&](int32_t key) { return input.keyboard.IsTriggeredIfActive(key); }), input);
}

void InputCommand::WaitKeyTriggerInClient(InputObject& input) {
  if (Blocked()) return BlockedWait();
  // A trigger while the cursor is outside is used up, and the scan goes on.
  WaitUnless(AnyKey([&](int32_t key) {
               return input.keyboard.IsTriggeredIfActive(key) && InClient(input);
             }),
             input);
}

void InputCommand::WaitJoystickTrigger(InputObject& input) {
  if (Blocked()) return BlockedWait();
  WaitUnless(AnyKey([&](int32_t code) { return input.joystick.IsTriggeredIfActive(code); }), input);
}

void InputCommand::WaitAnyTrigger(InputObject& input) {
  if (Blocked()) return BlockedWait();
  // Evaluation stops at the first hit, so the inputs after it are not polled and keep their
  // latches. IsAnyTriggered differs: it polls all three.
  const bool done = input.joystick.IsTriggeredIfActive(Key(3)) ||
                    input.keyboard.IsTriggeredIfActive(Key(1)) ||
                    (input.keyboard.IsTriggeredIfActive(Key(2)) && InClient(input));
  WaitUnless(done, input);
}

void InputCommand::WaitKeyUp(InputObject& input) {
  if (Blocked()) return BlockedWait();
  // Tests the state, not a release: a key that is already up ends the wait at the first poll, and
  // so does a code outside 0 to 255, which is never down.
  WaitUnless(!input.keyboard.IsDownIfActive(Key(1)), input);
}

void InputCommand::WaitKeyUpInClient(InputObject& input) {
  if (Blocked()) return BlockedWait();
  // Both must hold in the same poll. A key released outside the client area keeps the script
  // waiting until the cursor comes in with the key still up.
  WaitUnless(!input.keyboard.IsDownIfActive(Key(1)) && InClient(input), input);
}

void InputCommand::WaitKeyUpUnlessBlocked(InputObject& input) {
  // Leaves `result` alone, so a blocked input ends this wait instead of holding it.
  if (Blocked()) return;
  WaitUnless(!input.keyboard.IsDownIfActive(Key(1)), input);
}

void InputCommand::WaitNotAllDown(InputObject& input) {
  if (Blocked()) return;
  // One released input is enough. With the joystick and key 1 held and key 2 up, the wait ends
  // only if the cursor is in the client area; outside it, key 2 does not count.
  const bool done = !input.joystick.IsDownIfActive(Key(3)) ||
                    !input.keyboard.IsDownIfActive(Key(1)) ||
                    (!input.keyboard.IsDownIfActive(Key(2)) && InClient(input));
  WaitUnless(done, input);
}

// ---- Queries ----------------------------------------------------------------------------------

bool InputCommand::TakeWheel(int32_t key, bool& wheel) {
  // The return value says whether `key` is a wheel code, and `wheel` whether that flag was set.
  // The exchange reads and clears in one step, so a turn reported in between is not lost.
  InputQueues& queues = TheInputDevices().Queues();
  if (key == kWheelUp) {
    wheel = queues.wheelUp.exchange(false);
    return true;
  }
  if (key == kWheelDown) {
    wheel = queues.wheelDown.exchange(false);
    return true;
  }
  return false;
}

void InputCommand::IsKeyDown(InputObject& input) {
  Answer(!Blocked() && AnyKey([&](int32_t key) { return input.keyboard.IsDownIfActive(key); }));
}

bool InputCommand::AnyClientKey(InputObject& input, bool triggered) const {
  return AnyKey([&](int32_t key) {
    bool wheel = false;
    // Wheel codes skip the cursor test and ignore `triggered`. With keys -1 and 65 and the up flag
    // set, the answer is true, the flag is cleared and 65 is not polled.
    if (TakeWheel(key, wheel)) return wheel;
    const bool polled =
        triggered ? input.keyboard.IsTriggeredIfActive(key) : input.keyboard.IsDownIfActive(key);
    return polled && InClient(input);
  });
}

void InputCommand::IsKeyDownInClient(InputObject& input) {
  Answer(!Blocked() && AnyClientKey(input, /*triggered=*/false));
}

void InputCommand::IsJoystickDown(InputObject& input) {
  Answer(!Blocked() && AnyKey([&](int32_t code) { return input.joystick.IsDownIfActive(code); }));
}

template <typename Poll>
bool InputCommand::PollAll(InputObject& input, Poll&& poll) const {
  // All three inputs are polled, whatever the first ones answer.
  const bool joystick = poll(input.joystick, Key(3));
  const bool key = poll(input.keyboard, Key(1));
  // The poll stands to the left of InClient, so the latch advances even with the cursor outside.
  const bool clientKey = poll(input.keyboard, Key(2)) && InClient(input);
  return joystick || key || clientKey;
}

void InputCommand::IsAnyDown(InputObject& input) {
  Answer(!Blocked() &&
         PollAll(input, [](auto& poller, int32_t code) { return poller.IsDownIfActive(code); }));
}

void InputCommand::IsKeyTriggered(InputObject& input) {
  // The scan stops at the first trigger: later keys keep their latches for the next poll.
  Answer(!Blocked() &&
         AnyKey([&](int32_t key) { return input.keyboard.IsTriggeredIfActive(key); }));
}

void InputCommand::IsKeyTriggeredInClient(InputObject& input) {
  Answer(!Blocked() && AnyClientKey(input, /*triggered=*/true));
}

void InputCommand::IsJoystickTriggered(InputObject& input) {
  Answer(!Blocked() &&
         AnyKey([&](int32_t code) { return input.joystick.IsTriggeredIfActive(code); }));
}

void InputCommand::IsAnyTriggered(InputObject& input) {
  // All three latches advance at every poll.
  Answer(!Blocked() && PollAll(input, [](auto& poller, int32_t code) {
    return poller.IsTriggeredIfActive(code);
  }));
}

// ---- The cursor -------------------------------------------------------------------------------

void InputCommand::GetMousePos() {
  // Read once, so that x and y belong to the same position.
  const Point p = TheInputDevices().MousePos();
  SetIntArg(0, p.x);
  SetIntArg(1, p.y);
}

void InputCommand::GetMousePosDirect(void* const* elements) {
  // Runs without a script or Begin. The casts below hold because InstallInputCommand registers
  // this form for two Int variables.
  const Point p = TheInputDevices().MousePos();
  *static_cast<int32_t*>(elements[0]) = p.x;
  *static_cast<int32_t*>(elements[1]) = p.y;
}

void InputCommand::GetMousePoint() {
  SetPointArg(0, TheInputDevices().MousePos());
}

void InputCommand::MoveMouseTo(int32_t x, int32_t y) {
  const InputDevices& devices = TheInputDevices();
  // The window layer puts the pointer once the window stands where it is to (a manager may still
  // be placing a window just shown).
  if (devices.IsForeground() && devices.SetMousePos(x, y)) return;
  // Runs again once the window is in front and stands; meanwhile the script thread sleeps.
  devices.Sleep(kInputPollMs);
  // The target is not remembered: the next run reads the arguments again.
  result = ExecuteResult::Stay;
}

void InputCommand::SetMousePos() {
  MoveMouseTo(GetIntArg(0), GetIntArg(1));
}

void InputCommand::SetMousePoint() {
  // A missing point moves the cursor to (0, 0).
  const Point* p = GetPointArg(0);
  const Point target = p != nullptr ? *p : Point();
  MoveMouseTo(target.x, target.y);
}

// ---- The object -------------------------------------------------------------------------------

void InputCommand::ResetInput(InputObject& input) {
  InputQueues& queues = TheInputDevices().Queues();
  // The wheel flags belong to the shared queues, not to the element, so resetting one Input drops
  // a pending wheel turn for every other.
  queues.wheelUp = false;
  queues.wheelDown = false;
  input.keyboard.ResetTriggers();
  input.joystick.ResetTriggers();
}

void InputCommand::SetWaitFunction(InputObject& input) {
  input.SetWaitFunction(script->FormatString(1));
}

// ---- Action keys ------------------------------------------------------------------------------

void InputCommand::GetActionKey() {
  const int32_t action = GetIntArgInRange(0, KeyAssignPage::kActionCount, 0);
  Results().resultInt = TheKeyAssignPage().GetKeyCode(action);
}

void InputCommand::GetActionJoystick() {
  const int32_t action = GetIntArgInRange(0, KeyAssignPage::kActionCount, 0);
  Results().resultInt = TheKeyAssignPage().GetJoystickCode(action);
}

void InputCommand::SetActionKey() {
  const int32_t action = GetIntArgInRange(0, KeyAssignPage::kActionCount, 0);
  const int32_t code = GetIntArgInRange(1, 255, 0);
  TheKeyAssignPage().SetKeyCode(action, code);
}

void InputCommand::SetActionJoystick() {
  const int32_t action = GetIntArgInRange(0, KeyAssignPage::kActionCount, 0);
  // Joystick codes have their own limit, 256 against 255 for keys.
  const int32_t code = GetIntArgInRange(1, 256, 0);
  TheKeyAssignPage().SetJoystickCode(action, code);
}

// ---- Queues -----------------------------------------------------------------------------------

void InputCommand::PopKeyPress() {
  int32_t code = 0;
  // 0 means an empty queue. After a single press of 65 the first call gives 65 and the next 0.
  Results().resultInt = TheInputDevices().Queues().PopKeyPress(code) ? code : 0;
}

void InputCommand::PopKeyRelease() {
  int32_t code = 0;
  Results().resultInt = TheInputDevices().Queues().PopKeyRelease(code) ? code : 0;
}

void InputCommand::ClearKeyPresses() {
  TheInputDevices().Queues().ClearKeyPresses();
}

void InputCommand::ClearKeyReleases() {
  TheInputDevices().Queues().ClearKeyReleases();
}

void InputCommand::ClearKeyQueues() {
  ClearKeyPresses();
  ClearKeyReleases();
}

namespace {

// Static, because the runtime keeps this object's address for both the command and the direct
// statement.
InputCommand gInputCommand;

}  // namespace

void InstallInputCommand() {
  RegisterObjectFactory(spt::ValueType::Input, [] { return std::make_unique<InputObject>(); });
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::Input), &gInputCommand);
  Runtime().SetDirectStatement({spt::op::input::GetMousePos,
                                &InputCommand::GetMousePosDirect,
                                {spt::ValueType::Int, spt::ValueType::Int},
                                &gInputCommand});
}
