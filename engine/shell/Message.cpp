/*
 * Handles the messages of the main window and turns them into input events, calls on the shell's
 * services and flags for the game. Procedure finds the current Message and passes each message to
 * WindowProc; WM_USER carries the numbered requests that Request sorts out, among them the start
 * of the scripts, boxes, dialogs and display changes. While a box, dialog or popup menu is up, a
 * ModalBlock covers the input queues. The flag waitOnStop marks start-up and shutdown, when mouse
 * moves and activation are left alone.
 */
#include "engine/shell/Message.h"

#include <chrono>

#include "engine/commands/EditInput.h"
#include "engine/commands/MenuTables.h"
#include "engine/script/BoxRequest.h"
#include "engine/script/ScriptMessageBoxHost.h"
#include "engine/shell/ShellServices.h"
#include "platform/os/CodePage.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/window/InputQueues.h"

namespace ui = kvr::ui;

namespace {

// Procedure gets no object with its call and finds the one to use here.
std::atomic<Message*> gCurrent{nullptr};

// Engine texts are Shift-JIS; the source keeps them as UTF-8 and converts once.
std::string Sjis(const char* utf8) {
  return os::Utf8ToCp932Lossy(utf8);
}

constexpr int32_t kMenuBarZone = 10;  // client pixels at the top that show the full-screen bar
constexpr uint32_t kCommandScreenshot = 1;
constexpr uint32_t kCommandSettings = 2;
constexpr uint32_t kCommandClose = 5;
constexpr uint32_t kCommandSave = 100;
constexpr uint32_t kCommandLoad = 101;
constexpr uint32_t kCommandDebugger = 10029;

// Dereferenced without a test: a window system has to be current whenever this is called.
ui::WindowSystem& System() {
  return *ui::WindowSystem::Current();
}

}  // namespace

const char* Message::QuitText() {
  // Converted at the first call and kept, so the pointer returned stays valid after the call.
  static const std::string text = Sjis("終了します。\nよろしいですか？");
  return text.c_str();
}

const char* Message::QuitCaption() {
  static const std::string text = Sjis("確認");
  return text.c_str();
}

Message::Message(ShellServices& services, InputQueues& input, ShellFlags flags)
    : services_(services), input_(input), flags_(flags) {
  gCurrent.store(this);
}

Message::~Message() {
  Message* self = this;
  // Cleared only if it still points to this object; a Message constructed later stays current.
  gCurrent.compare_exchange_strong(self, nullptr);
}

intptr_t Message::Procedure(ui::Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Message* current = gCurrent.load();
  // Messages that arrive before an object exists or after it is gone get the default handling.
  if (current == nullptr) return System().DefWindowProc(window, message, wParam, lParam);
  return current->WindowProc(window, message, wParam, lParam);
}

intptr_t Message::WindowProc(ui::Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Stored before anything is handled, because the helpers below use window_, and WM_CREATE
  // arrives before the creating call has returned the handle.
  window_ = window;
  switch (message) {
    case ui::WM_CREATE:
      // Posted rather than called, so start-up runs from the message loop and not inside the
      // window's creation.
      System().PostMessage(window, ui::WM_USER, kStartScript, 0);
      return 0;
    case ui::WM_DESTROY:
      Destroy();
      return 0;
    case ui::WM_CLOSE:
      // Closing only raises a flag; the window stays, because the default handling, which would
      // destroy it, is not called.
      if (flags_.closeRequest != nullptr) *flags_.closeRequest = true;
      return 0;
    case ui::WM_ACTIVATE:
      // A low word of 0 means the window is losing activation. The restore is rearmed only in full
      // screen on a non-GDI device, and only when the client area differs from the device's size.
      if (!waitOnStop && ui::LowWord(wParam) != 0 && !services_.IsGdiMode() &&
          !services_.IsWindowed() && !ClientMatchesDisplay(window)) {
        services_.RearmMovieFrameRestore();
      }
      return 0;
    case ui::WM_ACTIVATEAPP:
      if (!waitOnStop && services_.IsWindowed()) input_.SetMenuBlock(false);
      services_.ApplicationActivated(wParam != 0);
      return 0;
    case ui::WM_ERASEBKGND:
      // The game's picture covers the client area: nothing is erased.
      services_.LogSystemMessage("Message::EraseBkGnd", kEraseBkGndLine);
      return 0;
    case ui::WM_SETCURSOR:
      return 0;
    case ui::WM_TIMER:
      // One timer id belongs to the resize check and stops itself once the size is right; all
      // others go to the services.
      if (wParam != kResizeTimerId) {
        services_.OnTimer(static_cast<uint32_t>(wParam));
      } else if (services_.CheckWindowSize()) {
        System().KillTimer(window, kResizeTimerId);
        // Lets StartResizeTimers start the timer again at the next display change.
        resizeTimerRunning_ = false;
      } else {
        // The window is asked for its size again, and looked at again next tick.
        services_.LogSystemMessage("ReSizeTimerProc", kResizeTimerLine);
      }
      return 0;
    case ui::WM_KEYDOWN:
      input_.PushKeyPress(static_cast<int32_t>(wParam));
      return 0;
    case ui::WM_KEYUP:
      input_.PushKeyRelease(static_cast<int32_t>(wParam));
      input_.PushMouseEvent(static_cast<int32_t>(wParam));
      return 0;
    case ui::WM_COMMAND:
      Command(static_cast<uint32_t>(ui::LowWord(wParam)));
      return 0;
    case ui::WM_INITMENU:
      // The block set here is lifted at the end of Command, by a mouse button released while input
      // is blocked, or by WM_ACTIVATEAPP in a window.
      input_.SetMenuBlock(true);
      return 0;
    case ui::WM_MENUSELECT:
      MenuSelect(wParam, lParam);
      return 0;
    case ui::WM_MOUSEMOVE:
      MouseMove(lParam);
      return 0;
    case ui::WM_LBUTTONDOWN:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_MBUTTONDOWN:
    case ui::WM_LBUTTONUP:
    case ui::WM_RBUTTONUP:
    case ui::WM_MBUTTONUP:
      Button(message, lParam);
      return 0;
    case ui::WM_MOUSEWHEEL:
      Wheel(wParam);
      return 0;
    case ui::MM_MCINOTIFY:
      services_.OnCdNotify(lParam);
      return 0;
    case ui::WM_USER:
      Request(static_cast<uint32_t>(wParam), lParam);
      return 0;
    case kFatalExitMessage:
      services_.FatalExit();
      return 0;
    case kRestoreWindowFrameMessage:
      services_.RestoreWindowFrame();
      return 0;
    default:
      return System().DefWindowProc(window, message, wParam, lParam);
  }
}

// The meaning of `argument` depends on the code: a number, a menu handle or the address of a
// record that has to stay alive until the request is served.
void Message::Request(uint32_t code, intptr_t argument) {
  switch (code) {
    case kStartScript:
      StartScriptThread();
      break;
    case kPlayCdLoop:
      services_.PlayCdLoop(static_cast<int32_t>(argument));
      break;
    case kShowMessage:
      ShowScriptBox(showMessageBusy, argument, /*question=*/false);
      break;
    case kConfirmQuit:
      ConfirmQuit(argument);
      break;
    case kAskMessage:
      ShowScriptBox(askMessageBusy, argument, /*question=*/true);
      break;
    case kTrackPopup:
      // The exchange tests and sets the flag in one step, so a second request while a menu is up
      // is dropped. The null test comes first; otherwise an empty request would leave the flag set
      // for good.
      if (argument != 0 && !trackingPopup.exchange(true)) {
        const InputQueues::ModalBlock block(input_);
        System().TrackPopupMenu(static_cast<ui::Hmenu>(argument), window_);
        trackingPopup = false;
      }
      break;
    case kOpenMovie:
      services_.OpenPendingMovie();
      break;
    case kDisplayChange:
      UserDisplayChange();
      break;
    case kStartResizeTimers:
      StartResizeTimers();
      break;
    case kResetDevice:
      services_.ResetDevice();
      break;
    case kDebuggerPause:
    case kDebuggerResume:
      break;
    case kSetInputBoxIme:
    case kCreateInputBox:
    case kDestroyInputBox:
    case kFocusInputBox:
      ServeInputRequest(code, argument, window_);
      break;
    case kTextInputDialog:
    case kNameInputDialog: {
      // The two dialogs run under a block, unlike the input-box requests above, which are served
      // without one.
      const InputQueues::ModalBlock block(input_);
      ServeInputRequest(code, argument, window_);
      break;
    }
    case kImageSaveDialog:
    case kListChoiceDialog:
    case kSelectFolder: {
      const InputQueues::ModalBlock block(input_);
      services_.RunDialogRequest(code, argument);
      break;
    }
    default:
      // Codes from kRequestCount up are ignored.
      if (code < kRequestCount) services_.RunDialogRequest(code, argument);
      break;
  }
}

void Message::StartScriptThread() {
  // Held through StartUp, so a mouse move or activation that arrives meanwhile does not act on a
  // half-started game.
  waitOnStop = true;
  services_.StartUp();
  if (services_.Aborted()) {
    // Sent to this window's own procedure, so Destroy runs before this returns. The flag stays set
    // and no script thread is started.
    System().SendMessage(window_, ui::WM_DESTROY, 0, 0);
    return;
  }
  waitOnStop = false;
  services_.StartScriptThread();
}

int32_t Message::MessageBox(std::atomic<bool>& busy, const std::string& text,
                            const std::string& caption, uint32_t type,
                            const std::function<void(int32_t)>& answered) {
  // Raised before the box and lowered last, after `answered` has run: whoever sees the flag fall
  // finds the answer already delivered.
  busy = true;
  int32_t result = 0;
  {
    // The inner scope ends the block before the answer is passed on.
    const InputQueues::ModalBlock block(input_);
    result = System().MessageBox(window_, text, caption, type);
  }
  if (answered) answered(result);
  busy = false;
  return result;
}

void Message::ShowScriptBox(std::atomic<bool>& busy, intptr_t record, bool question) {
  auto* request = reinterpret_cast<BoxRequest*>(record);
  if (request == nullptr) return;
  // A notice is an information box whatever the record says.
  const uint32_t type = question ? request->type : ui::MB_ICONINFORMATION;
  (void)MessageBox(busy, request->text, request->caption, type, [request](int32_t answer) {
    // A result of 0 or less means no button was chosen and is reported as kNoBox.
    request->Complete(answer > 0 ? answer : box::kNoBox);
  });
}

void Message::ConfirmQuit(intptr_t argument) {
  // The sender may hand its own busy flag; it is cleared only after the answer has acted.
  auto* busy = argument != 0 ? reinterpret_cast<std::atomic<bool>*>(argument) : &quitConfirmBusy;
  services_.StopMovie();
  *busy = true;
  // Raised even when the sender brings its own flag, so both show the open question. Without a
  // sender's flag the two are the same object.
  quitConfirmBusy = true;
  int32_t answer = 0;
  {
    const InputQueues::ModalBlock block(input_);
    answer =
        System().MessageBox(window_, QuitText(), QuitCaption(), ui::MB_YESNO | ui::MB_ICONQUESTION);
  }
  // Once the end is asked for from outside, the scripts are stopping already and the yes that
  // answered the box for the player must not cut short the end function that runs meanwhile.
  if (answer == ui::IDYES && flags_.quitConfirmed) flags_.quitConfirmed();
  quitConfirmBusy = false;
  *busy = false;
}

// Switches between window and full screen, then brings the window into line with the new mode and
// logs how long that took. A failed switch shows an error and ends the game.
void Message::UserDisplayChange() {
  const auto start = std::chrono::steady_clock::now();
  if (!services_.ToggleFullScreen()) {
    static const std::string failed = Sjis("ﾃﾞｨｽﾌﾟﾚｲﾁｪﾝｼﾞに失敗しました");
    {
      const InputQueues::ModalBlock block(input_);
      System().MessageBox(window_, failed, "", ui::MB_ICONERROR);
    }
    // The normal shutdown still runs: the display mode is restored and the skip map saved.
    services_.FatalExit();
    return;
  }
  // In GDI mode a window gets its menu bar and client size at once. Otherwise the work is posted
  // and done by StartResizeTimers from the message loop.
  if (services_.IsGdiMode()) {
    if (services_.IsWindowed()) {
      int32_t width = 0, height = 0;
      services_.DeviceSize(width, height);
      System().DrawMenuBar(window_);
      System().SetClientSize(window_, width, height);
    }
  } else {
    System().PostMessage(window_, ui::WM_USER, kStartResizeTimers, 0);
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  services_.LogSystemMessage(
      "Message::UserDisplayChange: Display Change Time " + std::to_string(elapsed) + "ms",
      kDisplayChangeLine);
}

// The resize check runs as a window timer on the window thread, where the window it resizes
// lives, instead of on a timer thread.
void Message::StartResizeTimers() {
  // At most one resize timer runs. The flag takes SetTimer's result, so a timer that failed to
  // start can be tried again.
  if (services_.IsWindowed() && !resizeTimerRunning_) {
    resizeTimerRunning_ = System().SetTimer(window_, kResizeTimerId, kResizeTimerMs);
  }
  services_.RestoreWindowFrame();
}

bool Message::ClientMatchesDisplay(ui::Hwnd window) const {
  int32_t width = 0, height = 0;
  services_.DeviceSize(width, height);
  const ui::WindowRect client = System().GetClientRect(window);
  // A client rectangle starts at 0,0, so right and bottom are its size: a device of 800 by 600
  // matches right 800 and bottom 600.
  return client.right == width && client.bottom == height;
}

void Message::Destroy() {
  waitOnStop = true;
  // A script thread waiting in a send would never finish while this thread waits for it.
  System().CancelSends();
  // The script thread has to stop before ShutDown, or it could still use services being closed.
  // The quit message comes last, as it ends the message loop.
  services_.StopScriptThread();
  services_.ShutDown();
  System().PostQuitMessage(0);
}

void Message::Command(uint32_t id) {
  switch (id) {
    case kCommandSave:
    case kCommandLoad: {
      // Written before the dialog opens: true for saving, false for loading.
      if (flags_.saveLoadMode != nullptr) *flags_.saveLoadMode = id == kCommandSave;
      const InputQueues::ModalBlock block(input_);
      services_.OpenSlotDialog(id == kCommandSave);
      break;
    }
    case kCommandSettings:
      services_.OpenSettings();
      break;
    case kCommandClose:
      if (flags_.closeRequest != nullptr) *flags_.closeRequest = true;
      break;
    case kCommandDebugger:
      services_.ShowDebugger();
      break;
    case kCommandScreenshot:
      services_.RequestCapture();
      break;
    default:
      break;
  }
  // Whatever was done above, the id is also left for the game to pick up. Command 100 opens the
  // slot dialog first and is then stored as pending; an id unknown to the switch is only stored.
  auto* pending =
      MenuTables::IsPopupCommand(id) ? flags_.pendingPopupCommand : flags_.pendingMenuCommand;
  if (pending != nullptr) *pending = static_cast<int32_t>(id);
  // Ends the block that WM_INITMENU set when the menu opened.
  input_.SetMenuBlock(false);
}

void Message::MenuSelect(uintptr_t wParam, intptr_t lParam) {
  // Only a negative value is replaced, so a chosen command that still waits to be read is not
  // lost.
  if (flags_.pendingMenuCommand != nullptr && *flags_.pendingMenuCommand < 0) {
    *flags_.pendingMenuCommand = -2;
  }
  // A high word of 0xFFFF with no menu handle says that the menu has closed. In full screen the
  // bar then goes away, unless the cursor is still in the strip that shows it.
  if (ui::HighWord(wParam) == 0xFFFF && lParam == 0 && FullScreen()) {
    int32_t x = 0, y = 0;
    if (System().GetCursorPos(window_, x, y) && y > kMenuBarZone) ShowMenuBar(false);
  }
}

bool Message::FullScreen() const {
  return !services_.IsWindowed();
}

void Message::ShowMenuBar(bool show) {
  const ui::Hmenu wanted = show ? services_.MainMenuBar() : 0;
  // MouseMove can ask for the same state many times; without this test each call would set and
  // redraw the bar again.
  if (System().GetMenu(window_) == wanted) return;
  System().SetMenu(window_, wanted);
  System().DrawMenuBar(window_);
}

void Message::MouseMove(intptr_t lParam) {
  // Nothing is updated while input is blocked, so mouseX and mouseY keep the last position from
  // before.
  if (input_.InputBlocked() || waitOnStop) return;
  // Signed: a captured mouse left of or above the client area has negative coordinates.
  const int32_t x = ui::SignedLow(lParam);
  const int32_t y = ui::SignedHigh(lParam);
  input_.mouseX = x;
  input_.mouseY = y;
  if (!FullScreen()) return;
  if (y < kMenuBarZone && System().GetMenu(window_) == 0 && services_.MainMenuBar() != 0) {
    ShowMenuBar(true);
  } else if (y > kMenuBarZone && System().GetMenu(window_) != 0) {
    ShowMenuBar(false);
  }
}

void Message::Button(uint32_t message, intptr_t lParam) {
  const bool blocked = input_.InputBlocked();
  switch (message) {
    case ui::WM_LBUTTONDOWN:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_MBUTTONDOWN: {
      // The codes are those of the mouse buttons among the virtual keys, so buttons and keys share
      // one queue.
      const int32_t code = message == ui::WM_LBUTTONDOWN   ? 1
                           : message == ui::WM_RBUTTONDOWN ? 2
                                                           : 4;
      if (!blocked) input_.PushKeyPress(code);
      // Captured even when input is blocked, so the release reaches this window if the mouse has
      // left it by then.
      System().SetCapture(window_);
      return;
    }
    case ui::WM_LBUTTONUP:
      System().ReleaseCapture();
      // A release during a block lifts the menu block and is not passed on as a click.
      if (blocked) {
        input_.SetMenuBlock(false);
        return;
      }
      if (FullScreen() && ui::SignedHigh(lParam) > kMenuBarZone) ShowMenuBar(false);
      input_.PushKeyRelease(1);
      input_.PushMouseEvent(1);
      return;
    case ui::WM_RBUTTONUP:
      System().ReleaseCapture();
      if (blocked) {
        // While a popup menu is tracked, the right button's release must not lift the block the
        // menu relies on.
        if (!trackingPopup) input_.SetMenuBlock(false);
        return;
      }
      input_.PushKeyRelease(2);
      input_.PushMouseEvent(2);
      return;
    case ui::WM_MBUTTONUP:
      if (blocked) {
        input_.SetMenuBlock(false);
        input_.PushMouseEvent(4);
        return;
      }
      System().ReleaseCapture();
      input_.PushKeyRelease(4);
      input_.PushMouseEvent(4);
      return;
    default:
      return;
  }
}

void Message::Wheel(uintptr_t wParam) {
  // The cast restores the sign: a high word of 0xFF88 is 65416 unsigned but -120 as a wheel step.
  const auto delta = static_cast<int16_t>(ui::HighWord(wParam));
  // Up is -1 and down is -2, outside the range of real key codes. A delta of 0 counts as down.
  const int32_t code = delta > 0 ? -1 : -2;
  (delta > 0 ? input_.wheelUp : input_.wheelDown) = true;
  // The wheel has no release message of its own, so press, event and release are queued together;
  // without the release the code would stay pressed.
  input_.PushKeyPress(code);
  input_.PushMouseEvent(code);
  input_.PushKeyRelease(code);
}
