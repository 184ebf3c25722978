#pragma once

#include <cstdint>
#include <string>

#include "platform/input/PollStamp.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/Point.h"
#include "pmx47/base/Rect.h"

using HWND = kvr::ui::Hwnd;
using HMENU = kvr::ui::Hmenu;
using WNDPROC = kvr::ui::WindowProc;

class WindowControl;

// The window a WindowControl holds, and the child search over it.
class WindowHandle {
 public:
  // The pointer's pollers read the handle: a new one counts as a change of what they read.
  bool Attach(HWND window) {
    Set(window);
    return true;
  }
  void Set(HWND window) {
    if (handle_ == window) return;
    handle_ = window;
    input::PollStamp::Changed();
  }
  HWND Get() const { return handle_; }
  // The parent of a child window, the owner of a top-level one (a dialog's main window).
  HWND GetParent() const;
  // Holds the dialog's child of that id (a missing one holds 0); false only without a dialog.
  bool AttachDlgItem(HWND dialog, int id);
  HWND GetChildById(int id) const;
  // The index-th child (0 first) whose class and title match the non-empty ones given; 0 when
  // none or when both are empty.
  HWND FindChild(const std::string& className, const std::string& title, int index);

 private:
  HWND handle_ = 0;
  HWND found_ = 0;
  std::string wantedTitle_;
  std::string wantedClass_;
  int wantedIndex_ = 0;
  int count_ = 0;
};

// Base of every property of a window: bound to its owner, it reads the owner's window afresh on
// every call, and does nothing harmful (0, false, empty) while there is no window.
class WinProperty {
 public:
  virtual ~WinProperty() = default;
  virtual void Attach(WindowControl* owner) { owner_ = owner; }

 protected:
  bool IsValid();
  // The owner's handle taken into hwnd_; false without an owner, a window system or a handle
  // (whether the window still exists is not asked).
  bool HasHandle();
  kvr::ui::WindowSystem& System() const;

  WindowControl* owner_ = nullptr;
  HWND hwnd_ = 0;
};

// Text setters share these helpers; Set is the property's own.
class WinString {
 public:
  virtual ~WinString() = default;
  virtual bool Set(const char* text) = 0;
  // printf-style into a bounded buffer (longer results are cut); a null format does nothing.
  bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool SetText(const std::string& text) { return Set(text.c_str()); }
};

class WinRectProperty : public WinProperty {
 public:
  enum Code { kLeft, kTop, kRight, kBottom, kWidth, kHeight, kX, kY };
  void Bind(WindowControl* owner, Code code, bool client);
  int32_t Get();
  bool Set(int32_t value);
  bool SetClientSize(int32_t width, int32_t height);

 private:
  Code code_ = kLeft;
  bool client_ = false;
};

class WinRect : public WinProperty {
 public:
  void Attach(WindowControl* owner) override;
  Rect Get();
  void Set(const Rect& rect);
  bool Move(int32_t x, int32_t y);
  bool Resize(int32_t width, int32_t height);
  // Centres the window on the target window, or on the desktop when the target is 0.
  void Center(HWND target);

  WinRectProperty left, top, right, bottom, x, y, width, height;
};

class WinClient : public WinProperty {
 public:
  void Attach(WindowControl* owner) override;
  Rect Get();
  bool SetSize(int32_t width, int32_t height);

  WinRectProperty left, top, right, bottom, x, y, width, height;
};

class WinCaption : public WinProperty, public WinString {
 public:
  const std::string& Get();
  bool Set(const char* text) override;

 private:
  std::string text_;
};

class WinStyle : public WinProperty {
 public:
  explicit WinStyle(bool extended = false) : extended_(extended) {}
  uint32_t Get();
  bool Set(uint32_t bits);
  bool Add(uint32_t bits) { return IsValid() && Set(Get() | bits); }
  bool Toggle(uint32_t bits) { return IsValid() && Set(Get() ^ bits); }
  bool Mask(uint32_t bits) { return IsValid() && Set(Get() & bits); }

 private:
  bool extended_;
};

class WinExStyle : public WinStyle {
 public:
  WinExStyle() : WinStyle(true) {}
};

// Boolean window states: focus, visibility, activity, foreground, enabled.
class WinFocus : public WinProperty {
 public:
  bool Get();
  bool Set(bool on);
};
class WinVisible : public WinProperty {
 public:
  bool Get();
  bool Set(bool on);
};
class WinActive : public WinProperty {
 public:
  bool Get();
  bool Set(bool on);
};
class WinForground : public WinProperty {
 public:
  bool Get();
  bool Set(bool on);
};
class WinEnable : public WinProperty {
 public:
  bool Get();
  bool Set(bool on);
};

class WinMousePos : public WinProperty {
 public:
  // The pointer's pollers map through origin and scale: each change counts in PollStamp.
  void SetOrigin(int32_t x, int32_t y) {
    if (x == originX_ && y == originY_) return;
    originX_ = x;
    originY_ = y;
    input::PollStamp::Changed();
  }
  void SetScale(float x, float y) {
    if (x == scaleX_ && y == scaleY_) return;
    scaleX_ = x;
    scaleY_ = y;
    // A zero scale would divide by zero: such a scale reads as unscaled, as 1 does.
    unscaled_ = (x == 0.0f || x == 1.0f) && (y == 0.0f || y == 1.0f);
    input::PollStamp::Changed();
  }
  // The cursor in scaled client coordinates (the window layer reads it in the picture's pixels,
  // which full screen fits into the screen; this mapping comes on top of that). Inline, as the
  // reads under it: a game polls the pointer at every turn of its loop.
  bool GetPos(Point& out);
  // The same, saying whether it was read from the window layer's copy that changes only as
  // input::PollStamp counts (WindowSystem::GetCursorPos).
  bool GetPos(Point& out, bool& published);
  // A client position as shown (a mouse message's) in scaled client coordinates.
  Point Scaled(int32_t x, int32_t y) const;
  bool SetPos(int32_t x, int32_t y);

 protected:
  Point Mapped(int32_t x, int32_t y) const;

  int32_t originX_ = 0;
  int32_t originY_ = 0;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  bool unscaled_ = true;  // both scales read as 1: no division at a poll
};
class WinMouseX : public WinMousePos {
 public:
  int32_t Get();
  bool Set(int32_t value);
};
class WinMouseY : public WinMousePos {
 public:
  int32_t Get();
  bool Set(int32_t value);
};
class WinMouseCapture : public WinProperty {
 public:
  bool Get();
  bool Set(bool on);
};

class WinMouse : public WinProperty {
 public:
  void Attach(WindowControl* owner) override;
  Point GetPos();
  // GetPos, saying whether it changes only as input::PollStamp counts (WinMousePos::GetPos).
  Point GetPos(bool& published);
  bool SetPos(int32_t x, int32_t y);
  void SetOrigin(int32_t x, int32_t y);
  void SetScale(float x, float y);
  // A client position (as the mouse messages give it) in scaled client coordinates.
  Point Scaled(int32_t x, int32_t y) const { return X.Scaled(x, y); }
  bool IsInRect(const Rect& rect);
  bool IsInRectWhenForeground(const Rect& rect);
  // The pointer over the process's windows, whatever window this is (or none).
  static bool IsCursorShown();
  // Counts the pointer's display counter up to 0 (show) or below 0 (hide).
  static void ShowCursor(bool show);

  WinMouseX X;
  WinMouseY Y;
  WinMouseCapture Capture;
};

class WinMenu : public WinProperty {
 public:
  HMENU Get();
  bool Set(HMENU menu);
  bool Redraw();
};

class WinPopupMenu : public WinProperty {
 public:
  void SetMenu(HMENU menu) { menu_ = menu; }
  HMENU GetMenu() const { return menu_; }
  // Shows the stored menu at the cursor; the chosen item arrives as WM_COMMAND.
  bool Track();

 private:
  HMENU menu_ = 0;
};

class WinIcon : public WinProperty {
 public:
  void Attach(WindowControl* owner) override {
    WinProperty::Attach(owner);
    type_ = kvr::ui::ICON_BIG;
  }
  // The small icon (WM_GETICON).
  uintptr_t Get();
  // WM_SETICON of the stored type (the big icon), or of the type given; answers the icon of
  // that type the window had before (0 without a window).
  uintptr_t SetIcon(uintptr_t icon) { return Set(icon, type_); }
  uintptr_t Set(uintptr_t icon, uint32_t type);

 private:
  uint32_t type_ = kvr::ui::ICON_BIG;
};

// The place among the window's siblings: on top (kTop), at the bottom (kBottom) or just under the
// window whose handle is given; kTopMost keeps it above the others (a control over the game
// picture, a window over the desktop's), kNoTopMost lets it go. Get reads the place the display
// gives the window now, in the same terms (kTopMost while it is kept above); kTop without a
// window.
class WinZOrder : public WinProperty {
 public:
  static constexpr intptr_t kBottom = 1, kNoTopMost = -2, kTop = 0, kTopMost = -1;
  bool Set(intptr_t insertAfter);
  intptr_t Get();
};

class WinSubClass : public WinProperty {
 public:
  ~WinSubClass() override { Remove(); }
  bool Set(WNDPROC proc) {
    if (proc != nullptr) return Install(proc);
    Remove();
    return IsValid();
  }
  bool Install(WNDPROC proc);
  void Remove();
  bool IsTarget(HWND window) const { return installed_ != nullptr && window == subclassed_; }
  intptr_t CallOriginal(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

 private:
  WNDPROC saved_ = nullptr;
  WNDPROC installed_ = nullptr;
  HWND subclassed_ = 0;
};

class WinTimer : public WinProperty {
 public:
  static constexpr uint32_t kId = 1;
  // Kills timer 1, then starts it with the period unless it is 0.
  bool Set(uint32_t periodMs);
};

// Drawing into the window's client area: Begin(false) takes a device context of the window
// (GetDC), Begin(true) one for a paint pass (BeginPaint); End gives it back, and what was drawn
// is shown then. One context at a time: Begin gives back one still held first.
class WinDC : public WinProperty {
 public:
  ~WinDC() override { End(); }
  void Attach(WindowControl* owner) override {
    WinProperty::Attach(owner);
    dc_ = nullptr;
    paint_ = {};
  }
  // False without a window, or when the window's context is held elsewhere.
  bool Begin(bool paint);
  // False when no context was held, or when its window is gone.
  bool End();
  // The context taken by Begin; null outside Begin and End.
  gdi::DeviceContext* GetHdc() const { return dc_ != nullptr ? dc_ : paint_.hdc; }

 private:
  gdi::DeviceContext* dc_ = nullptr;
  kvr::ui::PaintStruct paint_;
  HWND window_ = 0;  // the window the context was taken of
};

// The window's font, asked of and given to the window itself (WM_GETFONT, WM_SETFONT without
// redrawing), so that its procedure sees the change.
class WinFont : public WinProperty {
 public:
  uintptr_t Get();
  // Answers what the window's procedure answers to WM_SETFONT (0 for the standard ones), so
  // a window cannot be told from none by the answer.
  intptr_t Set(uintptr_t font);
};

// The window's icon in the desktop's notification area (added at most once at a time).
class WinTaskIcon : public WinProperty {
 public:
  ~WinTaskIcon() override { Remove(); }
  void Attach(WindowControl* owner) override {
    WinProperty::Attach(owner);
    added_ = false;
  }
  // Clicks on the icon arrive as the callback message (id in wParam, the mouse message in
  // lParam). False when already added, without a window, or where the desktop has no
  // notification area. A tip longer than 63 bytes is cut.
  bool Add(const std::string& tip, uintptr_t icon, uint32_t callbackMessage, uint32_t id);
  bool Remove();

 private:
  bool added_ = false;
  HWND window_ = 0;
  uint32_t id_ = 0;
};

// Whether the window takes files dropped on it (WM_DROPFILES).
class WinDrop : public WinProperty {
 public:
  void Set(bool accept);
};
// The input-method state of the window: the display lets its input method compose text for
// the window only while it is open.
class WinIme : public WinProperty {
 public:
  bool Get();
  bool Set(bool open);
};

// One window of the class library: created or attached, with one property per attribute.
class WindowControl {
 public:
  WindowControl();
  virtual ~WindowControl();
  WindowControl(const WindowControl&) = delete;
  WindowControl& operator=(const WindowControl&) = delete;

  virtual bool Create(HWND parent, const Rect& rect, uint32_t style, uint32_t exStyle,
                      const std::string& className, const std::string& title);
  virtual void Detach();
  bool Attach(HWND window) { return handle.Attach(window); }
  HWND GetHwnd() const { return handle.Get(); }

  intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Shows a box owned by this window with the text as it stands (never a format), from any
  // thread; -1 without a window or with an empty text.
  int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t type);
  bool Invalidate(const Rect& rect, bool erase);
  // UpdateWindow: what was invalidated is drawn now; false without a window.
  bool Update();

  WinRect rect;
  WinClient client;
  WinCaption caption;
  WinStyle style;
  WinExStyle exStyle;
  WinFocus focus;
  WinVisible visible;
  WinActive active;
  WinForground foreground;
  WinMouse mouse;
  WinEnable enable;
  WinMenu menu;
  WinPopupMenu popupMenu;
  WinFont font;
  WinIcon icon;
  WinZOrder zOrder;
  WinSubClass subClass;
  WinTimer timer;
  WinDC dc;
  WindowHandle handle;
  WinDrop drop;
  WinIme ime;
  WinTaskIcon taskIcon;
  uint32_t defaultStyle = 0;
  uint32_t defaultExStyle = 0;

 private:
  template <typename F>
  void ForEachProperty(F&& f);
};

// ---- Inline: the pointer's poll ----------------------------------------------------------------

inline bool WinProperty::HasHandle() {
  if (owner_ == nullptr || kvr::ui::WindowSystem::Current() == nullptr) return false;
  hwnd_ = owner_->GetHwnd();
  return hwnd_ != 0;
}

inline kvr::ui::WindowSystem& WinProperty::System() const {
  return *kvr::ui::WindowSystem::Current();
}

inline bool WinMousePos::GetPos(Point& out) {
  bool published = false;
  return GetPos(out, published);
}

inline bool WinMousePos::GetPos(Point& out, bool& published) {
  int32_t x = 0;
  int32_t y = 0;
  // Without a handle or a window system nothing is read: that holds until one of them changes,
  // which counts.
  published = true;
  // The window layer answers false for a window that is gone: polls ask it once.
  if (!HasHandle() || !System().GetCursorPos(hwnd_, x, y, published)) return false;
  out = Mapped(x, y);
  return true;
}

inline Point WinMousePos::Mapped(int32_t x, int32_t y) const {
  // Through a float as the scaled form, which a division by 1 leaves as it is.
  if (unscaled_) {
    return Point(static_cast<int32_t>(static_cast<float>(x - originX_)),
                 static_cast<int32_t>(static_cast<float>(y - originY_)));
  }
  const float sx = scaleX_ == 0.0f ? 1.0f : scaleX_;
  const float sy = scaleY_ == 0.0f ? 1.0f : scaleY_;
  // The conversion to int truncates toward zero.
  return Point(static_cast<int32_t>(static_cast<float>(x - originX_) / sx),
               static_cast<int32_t>(static_cast<float>(y - originY_) / sy));
}

inline Point WinMouse::GetPos() {
  Point p;
  (void)X.GetPos(p);
  return p;
}

inline Point WinMouse::GetPos(bool& published) {
  Point p;
  (void)X.GetPos(p, published);
  return p;
}
