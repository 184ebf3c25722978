#pragma once

#include <array>
#include <cstdint>

#include "pmx47/base/Rect.h"
#include "pmx47/graphics/ArgbColor.h"
#include "pmx47/window/RichEdit.h"

// One of the scripts' text-input boxes: a rich-edit control placed as a child of the game
// window at `rect`, with its text colour, a back colour that is only kept, and whether the input
// method is opened for it. The object lives for the whole run; its control exists between the
// create and destroy requests.
class EditInput : public RichEdit {
 public:
  static constexpr int32_t kCount = 256;

  Rect rect;
  ArgbColor textColor{255, 255, 255, 255};
  ArgbColor backColor{0};
  bool imeOpen = false;

  // The text colour as the control takes it (COLORREF 0x00BBGGRR).
  uint32_t TextColorRef() const;
};

// The 256 boxes, by index.
std::array<EditInput, EditInput::kCount>& EditInputTable();

// The subclass procedure of every created box: repaints the box for the messages that change
// it, then hands every message to the control's own procedure.
intptr_t EditInputWindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The main window's side of the requests of class 11, on the window thread: the box requests
// (set input method, create, destroy, focus; the argument is the box, `mainWindow` its parent)
// and the input dialogs. False for the codes of other requests.
bool ServeInputRequest(uint32_t code, intptr_t argument, HWND mainWindow);
