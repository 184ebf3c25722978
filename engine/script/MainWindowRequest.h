#pragma once

#include <cstdint>

// The window work the script thread (and the debugger) asks of the main window: WM_USER with
// the code as wParam and the argument as lParam.
enum MainWindowRequest : uint32_t {
  kStartScript = 0,
  kPlayCdLoop = 1,
  kShowMessage = 2,
  kConfirmQuit = 3,
  kAskMessage = 4,
  kSetInputBoxIme = 5,
  kCreateInputBox = 6,
  kDestroyInputBox = 7,
  kFocusInputBox = 8,
  kTextInputDialog = 9,
  kNameInputDialog = 10,
  kTrackPopup = 11,
  kDebuggerPause = 12,
  kDebuggerResume = 13,
  kOpenMovie = 14,
  kImageSaveDialog = 15,
  kListChoiceDialog = 16,
  kSelectFolder = 17,
  kDisplayChange = 18,
  kStartResizeTimers = 19,
  kResetDevice = 20,
  kRequestCount = 21,
};
