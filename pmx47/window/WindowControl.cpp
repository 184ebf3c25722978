/*
 * Gives one window a set of property objects that read and change it through the window system
 * current at the moment of the call. WindowControl binds the properties to itself in its
 * constructor; a typical property method calls IsValid() first, then uses System() and hwnd_, and
 * gives zero, false or an empty value when the check fails. Create fills in the handle the
 * properties depend on. Detach undoes what outlasts a single call, such as a subclass, tray icon,
 * timer or device context, before it clears the handle and unbinds the properties.
 */
#include "pmx47/window/WindowControl.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/ui/WindowSystem.h"

namespace ui = kvr::ui;

namespace {

// Without a window system every window is absent, so properties answer as for no window.
ui::WindowSystem* Current() {
  return ui::WindowSystem::Current();
}

}  // namespace

// ---- WindowHandle --------------------------------------------------------------------------

HWND WindowHandle::GetParent() const {
  if (Current() == nullptr || handle_ == 0) return 0;
  const HWND parent = Current()->GetParent(handle_);
  return parent != 0 ? parent : Current()->GetOwner(handle_);
}

// The result tells only whether a dialog was given; the child found goes into handle_, replacing
// what was there.
bool WindowHandle::AttachDlgItem(HWND dialog, int id) {
  if (dialog == 0) return false;
  WindowHandle owner;
  owner.Set(dialog);
  handle_ = owner.GetChildById(id);
  return true;
}

HWND WindowHandle::GetChildById(int id) const {
  if (Current() == nullptr || handle_ == 0) return 0;
  return Current()->GetDlgItem(handle_, id);
}

// An empty class name or title matches anything, but both may not be empty at once. index counts
// matches from 0: with index 1 the first match only raises count_ to 1 and the second is returned.
// A negative index finds nothing.
HWND WindowHandle::FindChild(const std::string& className, const std::string& title, int index) {
  if (Current() == nullptr || handle_ == 0 || (className.empty() && title.empty())) return 0;
  found_ = 0;
  wantedTitle_ = title;
  wantedClass_ = className;
  wantedIndex_ = index;
  count_ = 0;
  for (HWND child : Current()->Children(handle_)) {
    if (!className.empty() && Current()->GetClassName(child) != className) continue;
    if (!title.empty() && Current()->GetWindowText(child) != title) continue;
    if (count_ == wantedIndex_) {
      found_ = child;
      break;
    }
    ++count_;
  }
  return found_;
}

// ---- WinProperty and WinString -------------------------------------------------------------

bool WinProperty::IsValid() {
  // HasHandle() must be tested first: it has to answer false without a window system, because
  // Current() is used here unchecked.
  return HasHandle() && Current()->IsWindow(hwnd_);
}

bool WinString::Format(const char* format, ...) {
  if (format == nullptr) return false;
  char buffer[4096];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 4095 characters plus the terminator, and the shortened text still goes
  // on to Set.
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return Set(buffer);
}

// ---- Rectangles ----------------------------------------------------------------------------

void WinRectProperty::Bind(WindowControl* owner, Code code, bool client) {
  Attach(owner);
  code_ = code;
  client_ = client;
}

// Left and x are the same edge, as are top and y. Sizes are differences: a window from left 100 to
// right 420 has width 320.
int32_t WinRectProperty::Get() {
  if (!IsValid()) return 0;
  const ui::WindowRect r = client_ ? System().GetClientRect(hwnd_) : System().GetWindowRect(hwnd_);
  switch (code_) {
    case kLeft:
    case kX:
      return r.left;
    case kTop:
    case kY:
      return r.top;
    case kRight:
      return r.right;
    case kBottom:
      return r.bottom;
    case kWidth:
      return r.right - r.left;
    case kHeight:
      return r.bottom - r.top;
  }
  return 0;
}

bool WinRectProperty::Set(int32_t value) {
  if (!IsValid()) return false;
  const ui::WindowRect r = System().GetWindowRect(hwnd_);
  const ui::WindowRect c = System().GetClientRect(hwnd_);
  if (client_) {
    // The side not being set keeps its present value. Using c.right and c.bottom as width and
    // height relies on the client rectangle starting at 0, 0.
    if (code_ == kWidth) return SetClientSize(value, c.bottom);
    if (code_ == kHeight) return SetClientSize(c.right, value);
    return false;
  }
  // Left, top, right and bottom can only be read; a caller changes the window through x, y, width
  // and height. Each change takes the value it leaves alone from the present rectangle.
  switch (code_) {
    case kX:
      return System().MoveWindow(hwnd_, value, r.top);
    case kY:
      return System().MoveWindow(hwnd_, r.left, value);
    case kWidth:
      return System().SetWindowSize(hwnd_, value, r.bottom - r.top);
    case kHeight:
      return System().SetWindowSize(hwnd_, r.right - r.left, value);
    default:
      return false;
  }
}

// The window grows around the client area by its frame and menu bar; scroll bars, which would
// take room inside, do not exist in this layer.
bool WinRectProperty::SetClientSize(int32_t width, int32_t height) {
  return IsValid() && System().SetClientSize(hwnd_, width, height);
}

namespace {

// Shared by WinRect and WinClient, whose eight members have the same names; client decides which
// of the window's two rectangles they work on.
template <typename R>
void BindEight(R& r, WindowControl* owner, bool client) {
  r.left.Bind(owner, WinRectProperty::kLeft, client);
  r.top.Bind(owner, WinRectProperty::kTop, client);
  r.right.Bind(owner, WinRectProperty::kRight, client);
  r.bottom.Bind(owner, WinRectProperty::kBottom, client);
  r.x.Bind(owner, WinRectProperty::kX, client);
  r.y.Bind(owner, WinRectProperty::kY, client);
  r.width.Bind(owner, WinRectProperty::kWidth, client);
  r.height.Bind(owner, WinRectProperty::kHeight, client);
}

Rect ToRect(const ui::WindowRect& r) {
  return Rect(r.left, r.top, r.right, r.bottom);
}

}  // namespace

void WinRect::Attach(WindowControl* owner) {
  WinProperty::Attach(owner);
  BindEight(*this, owner, false);
}

Rect WinRect::Get() {
  return IsValid() ? ToRect(System().GetWindowRect(hwnd_)) : Rect();
}

void WinRect::Set(const Rect& r) {
  if (!IsValid()) return;
  Move(r.left, r.top);
  Resize(r.Width(), r.Height());
}

bool WinRect::Move(int32_t x, int32_t y) {
  return IsValid() && System().MoveWindow(hwnd_, x, y);
}

bool WinRect::Resize(int32_t w, int32_t h) {
  return IsValid() && System().SetWindowSize(hwnd_, w, h);
}

// CentreWindow is given a centre point, not a corner. A target with left 100 and right 501 gives
// 100 + (401 >> 1) = 300; without a target the middle of the desktop is used.
void WinRect::Center(HWND target) {
  if (!IsValid()) return;
  int32_t centreX = 0;
  int32_t centreY = 0;
  if (target != 0) {
    const ui::WindowRect t = System().GetWindowRect(target);
    centreX = t.left + ((t.right - t.left) >> 1);
    centreY = t.top + ((t.bottom - t.top) >> 1);
  } else {
    const ui::DesktopMode desktop = System().Host().Desktop();
    centreX = desktop.width >> 1;
    centreY = desktop.height >> 1;
  }
  (void)System().CentreWindow(hwnd_, centreX, centreY);
}

void WinClient::Attach(WindowControl* owner) {
  WinProperty::Attach(owner);
  BindEight(*this, owner, true);
}

Rect WinClient::Get() {
  return IsValid() ? ToRect(System().GetClientRect(hwnd_)) : Rect();
}

bool WinClient::SetSize(int32_t w, int32_t h) {
  return width.SetClientSize(w, h);
}

// ---- Text and styles -----------------------------------------------------------------------

const std::string& WinCaption::Get() {
  // At most 254 bytes are returned. The reference is to text_, which the next Get overwrites, so a
  // caller that needs the text for longer must copy it.
  text_ = IsValid() ? System().GetWindowText(hwnd_).substr(0, 254) : std::string();
  return text_;
}

bool WinCaption::Set(const char* text) {
  return IsValid() && text != nullptr && System().SetWindowText(hwnd_, text);
}

uint32_t WinStyle::Get() {
  if (!IsValid()) return 0;
  return extended_ ? System().GetExStyle(hwnd_) : System().GetStyle(hwnd_);
}

// The bits are passed on as given, without merging in the present ones; to change one flag, read
// Get() first and combine.
bool WinStyle::Set(uint32_t bits) {
  if (!IsValid()) return false;
  return extended_ ? System().SetExStyle(hwnd_, bits) : System().SetStyle(hwnd_, bits);
}

// ---- States --------------------------------------------------------------------------------

bool WinFocus::Get() {
  return IsValid() && System().GetFocus() == hwnd_;
}
bool WinFocus::Set(bool on) {
  // Only true has an effect; false leaves the focus where it is and answers true for a valid
  // window. The active and foreground setters follow the same rule.
  return IsValid() && (!on || System().SetFocus(hwnd_));
}
bool WinVisible::Get() {
  return IsValid() && System().IsVisible(hwnd_);
}
bool WinVisible::Set(bool on) {
  return IsValid() && System().ShowWindow(hwnd_, on);
}
bool WinActive::Get() {
  return IsValid() && System().GetForegroundWindow() == hwnd_;
}
bool WinActive::Set(bool on) {
  return IsValid() && (!on || System().SetForegroundWindow(hwnd_));
}
bool WinForground::Get() {
  return IsValid() && System().GetForegroundWindow() == hwnd_;
}
bool WinForground::Set(bool on) {
  return IsValid() && (!on || System().SetForegroundWindow(hwnd_));
}
bool WinEnable::Get() {
  return IsValid() && System().IsEnabled(hwnd_);
}
bool WinEnable::Set(bool on) {
  return IsValid() && System().EnableWindow(hwnd_, on);
}

// ---- Mouse ---------------------------------------------------------------------------------

Point WinMousePos::Scaled(int32_t x, int32_t y) const {
  // A mouse message's position is the client area's as shown: in the same picture pixels as the
  // pointer is read in first.
  if (hwnd_ != 0) {
    // When no conversion is available, the position is mapped as it was given.
    if (const std::optional<kvr::ui::ClientPoint> at = System().ClientToPicture(hwnd_, {x, y}))
      return Mapped(at->x, at->y);
  }
  return Mapped(x, y);
}

bool WinMousePos::SetPos(int32_t x, int32_t y) {
  if (!IsValid()) return false;
  // Scales first, rounding toward zero, then shifts by the origin: x 7 with scale 1.5 and origin
  // 10 gives 10.5, then 10, then 20.
  const auto cx = static_cast<int32_t>(std::trunc(static_cast<float>(x) * scaleX_)) + originX_;
  const auto cy = static_cast<int32_t>(std::trunc(static_cast<float>(y) * scaleY_)) + originY_;
  return System().SetCursorPos(hwnd_, cx, cy);
}

int32_t WinMouseX::Get() {
  Point p;
  return GetPos(p) ? p.x : 0;
}
bool WinMouseX::Set(int32_t value) {
  Point p;
  return GetPos(p) && SetPos(value, p.y);
}
int32_t WinMouseY::Get() {
  Point p;
  return GetPos(p) ? p.y : 0;
}
bool WinMouseY::Set(int32_t value) {
  Point p;
  return GetPos(p) && SetPos(p.x, value);
}

bool WinMouseCapture::Get() {
  return IsValid() && System().GetCapture() == hwnd_;
}
bool WinMouseCapture::Set(bool on) {
  if (!IsValid()) return false;
  if (on) return System().SetCapture(hwnd_);
  // Only this window's capture is released: another window keeps its own.
  return System().GetCapture() != hwnd_ || System().ReleaseCapture();
}

void WinMouse::Attach(WindowControl* owner) {
  WinProperty::Attach(owner);
  X.Attach(owner);
  Y.Attach(owner);
  Capture.Attach(owner);
}

// X and Y each hold a full origin and scale. SetOrigin and SetScale write the same values to both,
// which lets SetPos go through X alone.
bool WinMouse::SetPos(int32_t x, int32_t y) {
  return X.SetPos(x, y);
}
void WinMouse::SetOrigin(int32_t x, int32_t y) {
  X.SetOrigin(x, y);
  Y.SetOrigin(x, y);
}
void WinMouse::SetScale(float x, float y) {
  X.SetScale(x, y);
  Y.SetScale(x, y);
}
bool WinMouse::IsInRect(const Rect& r) {
  return r.ContainsPoint(GetPos());
}
bool WinMouse::IsInRectWhenForeground(const Rect& r) {
  return owner_ != nullptr && owner_->foreground.Get() && IsInRect(r);
}
bool WinMouse::IsCursorShown() {
  return Current() != nullptr && Current()->IsCursorShown();
}
// At least one call is made even if the cursor is already in the wanted state, since the loop
// learns the count from the reply. Hiding from a count of 1 takes two calls, to 0 and then to -1.
void WinMouse::ShowCursor(bool show) {
  if (Current() == nullptr) return;
  // Other code may have counted several times: repeat until the count is on the wanted side
  // (or the window thread has stopped serving, when the count no longer moves).
  while ((Current()->ShowCursor(show) >= 0) != show && !Current()->SendsCancelled()) {
  }
}

// ---- Menus, icon, order, subclass, timer ---------------------------------------------------

HMENU WinMenu::Get() {
  return IsValid() ? System().GetMenu(hwnd_) : 0;
}
bool WinMenu::Set(HMENU m) {
  return IsValid() && System().SetMenu(hwnd_, m);
}
bool WinMenu::Redraw() {
  return IsValid() && System().DrawMenuBar(hwnd_);
}

bool WinPopupMenu::Track() {
  return IsValid() && menu_ != 0 && System().TrackPopupMenu(menu_, hwnd_);
}

uintptr_t WinIcon::Get() {
  return IsValid() ? static_cast<uintptr_t>(
                         System().SendMessage(hwnd_, ui::WM_GETICON, ui::ICON_SMALL, 0))
                   : 0;
}
uintptr_t WinIcon::Set(uintptr_t icon, uint32_t type) {
  if (!IsValid()) return 0;
  return static_cast<uintptr_t>(
      System().SendMessage(hwnd_, ui::WM_SETICON, type, static_cast<intptr_t>(icon)));
}

uintptr_t WinFont::Get() {
  return IsValid() ? static_cast<uintptr_t>(System().SendMessage(hwnd_, ui::WM_GETFONT, 0, 0)) : 0;
}
intptr_t WinFont::Set(uintptr_t font) {
  // The last argument, 0, asks for no immediate redraw.
  return IsValid() ? System().SendMessage(hwnd_, ui::WM_SETFONT, font, 0) : 0;
}

// Holds one icon at a time: a second Add answers false until Remove is called. The window and id
// are stored so that Remove names the same icon even if the property has been rebound since.
bool WinTaskIcon::Add(const std::string& tip, uintptr_t icon, uint32_t callbackMessage,
                      uint32_t id) {
  if (added_ || !IsValid()) return false;
  ui::TrayIcon request;
  request.window = hwnd_;
  request.id = id;
  request.tip = tip;
  request.icon = icon;
  request.callbackMessage = callbackMessage;
  if (!System().AddTrayIcon(std::move(request))) return false;
  added_ = true;
  window_ = hwnd_;
  id_ = id;
  return true;
}

bool WinTaskIcon::Remove() {
  if (!added_) return false;
  added_ = false;
  return Current() != nullptr && Current()->RemoveTrayIcon(window_, id_);
}

void WinDrop::Set(bool accept) {
  if (IsValid()) System().DragAcceptFiles(hwnd_, accept);
}

// Set hands its argument straight to the window system, so the constants of the class must equal
// the platform's values.
static_assert(WinZOrder::kTop == ui::HWND_TOP && WinZOrder::kBottom == ui::HWND_BOTTOM &&
              WinZOrder::kTopMost == ui::HWND_TOPMOST &&
              WinZOrder::kNoTopMost == ui::HWND_NOTOPMOST);

bool WinZOrder::Set(intptr_t insertAfter) {
  return IsValid() && System().SetZOrder(hwnd_, insertAfter);
}

intptr_t WinZOrder::Get() {
  return IsValid() ? System().GetZOrder(hwnd_) : kTop;
}

bool WinIme::Get() {
  return IsValid() && System().IsImeOpen(hwnd_);
}

bool WinIme::Set(bool open) {
  return IsValid() && System().SetImeOpen(hwnd_, open);
}

bool WinSubClass::Install(WNDPROC proc) {
  // Taking off an earlier hook first keeps hooks of this object from stacking, so saved_ does not
  // end up naming one of them.
  Remove();
  if (proc == nullptr || !IsValid()) return false;
  saved_ = System().SetWindowProc(hwnd_, proc);
  installed_ = proc;
  subclassed_ = hwnd_;
  return true;
}

// Restores the procedure on subclassed_, the window hooked at the time, since hwnd_ may have
// changed. A window already gone is skipped, but the fields are cleared either way, so a second
// call does nothing.
void WinSubClass::Remove() {
  if (installed_ != nullptr && Current() != nullptr && Current()->IsWindow(subclassed_)) {
    Current()->SetWindowProc(subclassed_, saved_);
  }
  saved_ = nullptr;
  installed_ = nullptr;
  subclassed_ = 0;
}

intptr_t WinSubClass::CallOriginal(HWND window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
  if (saved_ == nullptr) return 0;
  return ui::WindowSystem::CallWindowProc(saved_, window, message, wParam, lParam);
}

// Each call replaces the running timer, as both use the one id; period 0 only stops it and answers
// true.
bool WinTimer::Set(uint32_t periodMs) {
  if (!IsValid()) return false;
  System().KillTimer(hwnd_, kId);
  return periodMs == 0 || System().SetTimer(hwnd_, kId, periodMs);
}

// Ends an open context first, so that at most one is held. window_ is remembered because End must
// give the context back to the window it came from.
bool WinDC::Begin(bool paint) {
  End();
  if (!IsValid()) return false;
  if (paint) {
    System().BeginPaint(hwnd_, paint_);
  } else {
    dc_ = System().GetDC(hwnd_);
  }
  if (GetHdc() == nullptr) return false;
  window_ = hwnd_;
  return true;
}

bool WinDC::End() {
  if (GetHdc() == nullptr || Current() == nullptr) return false;
  // paint_.hdc tells how the context was obtained: BeginPaint must be paired with EndPaint, and
  // GetDC with ReleaseDC. Clearing paint_ below keeps the next choice right.
  const bool released = paint_.hdc != nullptr ? Current()->EndPaint(window_, paint_)
                                              : Current()->ReleaseDC(window_, dc_);
  dc_ = nullptr;
  paint_ = {};
  window_ = 0;
  return released;
}

// ---- WindowControl -------------------------------------------------------------------------

template <typename F>
void WindowControl::ForEachProperty(F&& f) {
  // A property missing from this list would be neither bound by the constructor nor unbound by
  // Detach, so a new member must be added here.
  WinProperty* all[] = {&rect,    &client,    &caption,    &style,   &exStyle,  &focus,
                        &visible, &active,    &foreground, &enable,  &mouse,    &font,
                        &menu,    &popupMenu, &icon,       &zOrder,  &subClass, &timer,
                        &dc,      &drop,      &ime,        &taskIcon};
  for (WinProperty* p : all) f(*p);
}

WindowControl::WindowControl() {
  ForEachProperty([this](WinProperty& p) { p.Attach(this); });
}

WindowControl::~WindowControl() {
  Detach();
}

bool WindowControl::Create(HWND parent, const Rect& r, uint32_t windowStyle, uint32_t windowExStyle,
                           const std::string& className, const std::string& title) {
  // A child may leave the class name empty, a window without a parent may not. A refusal here
  // leaves the present handle untouched, while a failed creation below sets it to 0.
  if ((parent == 0 && className.empty()) || Current() == nullptr) return false;
  ui::WindowCreate create;
  create.className = className;
  create.title = title;
  create.x = r.left;
  create.y = r.top;
  create.width = r.Width();
  create.height = r.Height();
  create.style = windowStyle | defaultStyle;
  create.exStyle = windowExStyle | defaultExStyle;
  create.parent = parent;
  handle.Set(Current()->CreateWindow(create));
  return handle.Get() != 0;
}

// The order matters: releasing the capture and stopping the timer need a valid handle, so it is
// cleared only after them. Unbinding comes last because it cuts the properties off from this
// object.
void WindowControl::Detach() {
  subClass.Remove();
  taskIcon.Remove();
  mouse.Capture.Set(false);
  timer.Set(0);
  dc.End();
  handle.Set(0);
  ForEachProperty([](WinProperty& p) { p.Attach(nullptr); });
}

// Without a window the answer is 0, which a caller cannot tell from a reply of 0.
intptr_t WindowControl::SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (Current() == nullptr || GetHwnd() == 0) return 0;
  return Current()->SendMessage(GetHwnd(), message, wParam, lParam);
}

bool WindowControl::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return Current() != nullptr && GetHwnd() != 0 &&
         Current()->PostMessage(GetHwnd(), message, wParam, lParam);
}

int32_t WindowControl::MessageBox(const std::string& text, const std::string& caption_,
                                  uint32_t type) {
  // -1 means that no box was shown, which includes the case of empty text.
  if (Current() == nullptr || GetHwnd() == 0 || text.empty()) return -1;
  return Current()->MessageBox(GetHwnd(), text, caption_, type);
}

// The display redraws the whole window; the window layer keeps no dirty region.
bool WindowControl::Invalidate(const Rect&, bool) {
  if (Current() == nullptr || GetHwnd() == 0 || !Current()->IsWindow(GetHwnd())) return false;
  Current()->ContentChanged(GetHwnd());
  return true;
}

bool WindowControl::Update() {
  return Current() != nullptr && GetHwnd() != 0 && Current()->UpdateWindow(GetHwnd());
}
