/*
 * Keeps windows, menus, icons, fonts, cursors, timers and queued messages under handles, and moves
 * messages from them to the window procedures. One mutex guards these records; window procedures,
 * queued work and calls of the host run with it released, because they may come back in. Work that
 * belongs to the window thread is queued by other threads, which wait for its result. Changes
 * asked by the program go to the host after they are recorded, while the Report methods take in
 * what the display did and post the matching messages. The pointer's place is published from the
 * same records for readers without the lock.
 */
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/input/PollStamp.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/FramePresenter.h"

namespace kvr::ui {

// The record of one window, owned by windows_ and reached with mutex_ held. The rectangle includes
// the frame and the client size is computed from the two: a window 200 wide with borders of 4 on
// both sides has a client area 192 wide.
struct WindowSystem::Window {
  std::string className;
  std::string title;
  // The whole window: a top-level window's frame and menu bar on the desktop, a child's place in
  // its parent's client area. The client area is what the frame leaves of it.
  WindowRect rect;
  FrameInsets frame;
  // The size was last asked of the whole window, not of its client area: a frame that the
  // display gives the window later leaves the whole window its size.
  bool wholeSizeAsked = false;
  // The point a window was centred on while its frame is not yet the one the display gives it:
  // the frame that comes keeps it centred there.
  std::optional<ClientPoint> centre;
  bool frameFinal = false;  // the display said so: a frame that changes keeps the corner
  uint32_t style = 0;
  uint32_t exStyle = 0;
  Hwnd parent = 0;
  // Stays 0 for a child. An owned window is top-level and is destroyed before its owner.
  Hwnd owner = 0;
  int32_t id = 0;
  // While null, DispatchMessage turns to DefWindowProc.
  WindowProc proc = nullptr;
  // Moved out before the record is erased, so that its destructor runs with the lock released.
  std::unique_ptr<WindowState> state;
  Hmenu menu = 0;
  Hcursor cursor = 0;
  uintptr_t icons[2] = {0, 0};  // ICON_SMALL, ICON_BIG
  uintptr_t font = 0;
  bool acceptsFiles = false;
  bool visible = false;
  bool enabled = true;
  bool minimized = false;
  bool maximized = false;
  // Set once by DestroyTree: a second destruction then returns early, GetDC refuses a context and
  // EnabledPopup passes the window over.
  bool destroying = false;
  bool imeOpen = false;
  bool topMost = false;
  intptr_t zOrder = HWND_TOP;  // the last place set that the display took
  std::vector<AcceleratorKey> accelerators;
  // Shared with heldDcs_, so that a context still held keeps its pixels when the window goes.
  std::shared_ptr<ClientSurface> surface;  // made by the first GetDC
  // Not owned. PresenterGone clears it when the presenter's watch reports the end.
  FramePresenter* presenter = nullptr;
  // Replaced as a whole when a context is released; a reader keeps the picture it took.
  std::shared_ptr<const ClientPicture> picture;
  // Counts the pictures made and gives the newest its number.
  uint64_t pictures = 0;

  // A frame wider than the window gives 0, not a negative width.
  int32_t ClientWidth() const {
    return std::max(0, rect.right - rect.left - frame.left - frame.right);
  }
  int32_t ClientHeight() const {
    return std::max(0, rect.bottom - rect.top - frame.top - frame.bottom);
  }
  // Keeps the size: the new edges are computed from the old rectangle before it is overwritten.
  void MoveTo(int32_t x, int32_t y) {
    rect = {x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
  }
  // The game's centring (as WinRect::Center computes it): the corner half the size off the point.
  void CentreOn(ClientPoint point) {
    // The shift drops the odd pixel: a window 101 wide centred on 400 starts at 350.
    MoveTo(point.x - ((rect.right - rect.left) >> 1), point.y - ((rect.bottom - rect.top) >> 1));
  }
  // The corner stays and the frame is added around the client area: 640 with borders of 4 on both
  // sides makes the window 648 wide. A frame that comes later then keeps this client size, as the
  // flag is cleared.
  void SetClientSize(int32_t width, int32_t height) {
    rect.right = rect.left + frame.left + width + frame.right;
    rect.bottom = rect.top + frame.top + height + frame.bottom;
    wholeSizeAsked = false;
  }
  // The WM_SIZE kind of the window's state.
  uint32_t SizeKind() const {
    // Minimised is tested first because both flags can be set: a maximised window that is
    // minimised keeps the second flag for its return.
    return minimized ? SIZE_MINIMIZED : (maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
  }
};

// The pixels a window's device contexts draw into.
struct WindowSystem::ClientSurface {
  // Compared by ReleaseDC with the handle it is given, so that a context is taken back for its own
  // window alone.
  Hwnd window = 0;
  std::unique_ptr<gdi::Dib> dib;
  // GetDC hands out this member's address, which is also the key in heldDcs_; the context itself
  // is made anew in place.
  gdi::DeviceContext dc;
  // One context per window at a time: GetDC answers null while this is set.
  bool held = false;
  uint64_t framesSeen = 0;  // the presenter's count when its frame was last drawn in
};

// Owned by menus_. Windows and callers refer to it by handle; its items are reached by position or
// looked up by command id.
struct WindowSystem::Menu {
  bool popup = false;
  std::vector<MenuItemInfo> items;
};

// A piece of work for the window thread, shared by the queue and the caller that waits for it. The
// result and the flag are written under mutex_ and announced through wake_. A cancelled piece has
// the flag set and its result still 0.
struct WindowSystem::PendingSend {
  std::function<intptr_t()> work;
  intptr_t result = 0;
  bool done = false;
};

namespace {
// A notification-area tip holds this many bytes; a longer one is cut, never overrun.
constexpr size_t kTrayTipBytes = 63;

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A surface of the size given, white, holding what the old one had where the two overlap.
std::unique_ptr<gdi::Dib> ResizedSurface(const gdi::Dib* old, int32_t width, int32_t height) {
  std::unique_ptr<gdi::Dib> dib = gdi::Dib::Create(width, height, 32);
  // The caller keeps its old surface when no new one can be made.
  if (dib == nullptr) return nullptr;
  dib->Fill(dib->Bounds(), kWhite);
  if (old == nullptr) return dib;
  const int32_t rows = std::min(height, old->Height());
  // Pixels take 4 bytes: shrinking from 640 to 320 columns copies 1280 bytes of a row.
  const size_t bytes = static_cast<size_t>(std::min(width, old->Width())) * 4;
  // Copied row by row, since the two surfaces may differ in width and so in row length.
  for (int32_t y = 0; y < rows; ++y) std::memcpy(dib->Row(y), old->Row(y), bytes);
  return dib;
}

// Brings what the presenter shows into the surface when a frame came since it last did: the
// border colour, and the newest frame where the view places it.
void ShowPresented(const FramePresenter& presenter, gdi::Dib& dib, uint64_t& framesSeen) {
  // The count is taken before the frame is read. A frame that comes in between is drawn now and
  // once more at the next call; taken afterwards, the count could stand for a frame that was not
  // drawn.
  const uint64_t count = presenter.FrameCount();
  // With no new frame the surface is left alone, and so is what was drawn over the last one.
  if (count == framesSeen) return;
  framesSeen = count;
  // The whole surface is filled first, so that the parts the fitted frame leaves free show the
  // border colour.
  dib.Fill(dib.Bounds(), 0xFF000000u | presenter.BorderColor());
  (void)presenter.ReadNewest([&](const Frame& frame) {
    const ViewRect fit = FramePresenter::FitRect(frame.width, frame.height, dib.Width(),
                                                 dib.Height(), presenter.FullScreen());
    // Nothing of the frame would show; the border colour just filled in remains.
    if (fit.width <= 0 || fit.height <= 0) return;
    gdi::DibFormat format;
    format.width = frame.width;
    format.height = -frame.height;  // rows top to bottom
    // A context of its own on the same pixels: the surface's context, which GetDC hands out, is
    // not touched.
    gdi::DeviceContext dc(&dib);
    gdi::StretchDIBits(dc, {fit.x, fit.y, fit.x + fit.width, fit.y + fit.height},
                       {0, 0, frame.width, frame.height},
                       reinterpret_cast<const uint8_t*>(frame.pixels.data()),
                       frame.pixels.size() * sizeof(uint32_t), format);
  });
}

// The surface's pixels, opaque, rows top to bottom.
std::shared_ptr<const ClientPicture> PictureOf(const gdi::Dib& dib, uint64_t number) {
  // The pixels are copied, so that a reader can use the picture without the lock while drawing
  // goes on in the surface.
  auto picture = std::make_shared<ClientPicture>();
  picture->width = dib.Width();
  picture->height = dib.Height();
  picture->number = number;
  picture->pixels.resize(static_cast<size_t>(dib.Width()) * dib.Height());
  uint32_t* out = picture->pixels.data();
  for (int32_t y = 0; y < dib.Height(); ++y) {
    const uint8_t* row = dib.Row(y);
    // The bytes lie in memory as blue, green, red: 0x10, 0x20, 0x30 become 0xFF302010. The fourth
    // byte is ignored and the result made opaque.
    for (int32_t x = 0; x < dib.Width(); ++x, row += 4) {
      *out++ = 0xFF000000u | static_cast<uint32_t>(row[2]) << 16 |
               static_cast<uint32_t>(row[1]) << 8 | row[0];
    }
  }
  return picture;
}

// The longest start of a Shift-JIS text of at most `limit` bytes that ends with a whole
// character.
std::string CutSjis(const std::string& text, size_t limit) {
  // The end moves from one whole character to the next. With a limit of 63, a text of 62 single
  // bytes and a two-byte character would need 64, so it is cut at 62.
  size_t end = 0;
  while (end < text.size()) {
    const size_t next = end + (os::IsSjisLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1);
    // The second test also drops a lead byte at the very end of the text, which has no second
    // byte.
    if (next > limit || next > text.size()) break;
    end = next;
  }
  return text.substr(0, end);
}

// Objects kept under handles (icons, fonts); the caller holds the lock.
template <typename T>
uintptr_t Keep(std::map<uintptr_t, T>& kept, uintptr_t& nextHandle, T object) {
  // Handles count up and a destroyed one is not given out again. Icons and fonts have counters of
  // their own, so the same number may name one of each.
  const uintptr_t handle = nextHandle++;
  kept[handle] = std::move(object);
  return handle;
}
template <typename T>
std::optional<T> Kept(const std::map<uintptr_t, T>& kept, uintptr_t handle) {
  // Answers a copy, which stays usable after the lock is released and the object is destroyed.
  const auto it = kept.find(handle);
  if (it == kept.end()) return std::nullopt;
  return it->second;
}
}  // namespace

void RegisterStandardClasses(WindowSystem& system);

void WindowSystem::SetCurrent(WindowSystem* system) {
  // Released, so that a thread which takes the pointer with an acquiring load also sees the system
  // it points to fully built. The stamp is changed after the store.
  current_.store(system, std::memory_order_release);
  input::PollStamp::Changed();
}

// The thread that constructs the system is its window thread until another one calls
// BindWindowThread.
WindowSystem::WindowSystem(WindowHost& host) : host_(host) {
  BindWindowThread();
  RegisterStandardClasses(*this);
}

WindowSystem::~WindowSystem() {
  // Threads waiting in RunOnWindowThread are let go first, as nothing serves the queue from here
  // on.
  CancelSends();
  std::map<const FramePresenter*, FittingWatch> watches;
  {
    std::lock_guard lock(mutex_);
    watches.swap(watches_);
  }
  // Ended outside the lock: a call of the watcher under way takes it.
  watches.clear();
  // Cleared when it still names this system; another one made current in the meantime stays.
  WindowSystem* self = this;
  current_.compare_exchange_strong(self, nullptr);
}

bool WindowSystem::RegisterClass(const std::string& className, WindowProc proc,
                                 WindowStateFactory factory) {
  std::lock_guard lock(mutex_);
  // The first registration of a name stands; a second one is refused rather than replacing it.
  if (className.empty() || classes_.count(className) != 0) return false;
  // CreateWindow copies the procedure into the window and calls the factory for its state, which
  // may be null.
  classes_[className] = {proc, factory};
  return true;
}

// Makes the calling thread the one that serves sends. Work sent from other threads waits until
// this thread pumps.
void WindowSystem::BindWindowThread() {
  std::lock_guard lock(mutex_);
  windowThread_ = std::this_thread::get_id();
}

// Takes the lock itself; the methods here ask it before they lock.
bool WindowSystem::IsWindowThread() const {
  std::lock_guard lock(mutex_);
  return windowThread_ == std::this_thread::get_id();
}

// The caller holds mutex_ and uses the pointer under that same lock: once it is released, the
// window may be destroyed. Null for a handle not in the table.
WindowSystem::Window* WindowSystem::Find(Hwnd window) {
  const auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.get();
}

const WindowSystem::Window* WindowSystem::Find(Hwnd window) const {
  const auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.get();
}

// The same rule as for windows: called with mutex_ held, and the pointer is good while it is held.
WindowSystem::Menu* WindowSystem::FindMenu(Hmenu menu) {
  const auto it = menus_.find(menu);
  return it == menus_.end() ? nullptr : it->second.get();
}

const WindowSystem::Menu* WindowSystem::FindMenu(Hmenu menu) const {
  const auto it = menus_.find(menu);
  return it == menus_.end() ? nullptr : it->second.get();
}

// Applies a change to a window under the lock and tells the host afterwards.
template <typename F>
bool WindowSystem::Change(Hwnd window, F&& change) {
  {
    std::lock_guard lock(mutex_);
    Window* w = Find(window);
    if (w == nullptr) return false;
    change(*w);
  }
  // Told once the lock is free, since the host may read the window back through methods that take
  // it. It is told even when the new value equals the old one.
  host_.WindowChanged(window);
  return true;
}

// ---- Windows -------------------------------------------------------------------------------

Hwnd WindowSystem::CreateWindow(const WindowCreate& create) {
  // A top-level window needs a class name; a child may come without one.
  if (create.parent == 0 && create.className.empty()) return 0;
  Hwnd handle = 0;
  WindowStateFactory factory = nullptr;
  {
    std::lock_guard lock(mutex_);
    // Checked under the lock that also covers the insertion, so the parent cannot disappear
    // between the two.
    if (create.parent != 0 && Find(create.parent) == nullptr) return 0;
    auto window = std::make_unique<Window>();
    window->className = create.className;
    window->title = create.title;
    window->rect = {create.x, create.y, create.x + create.width, create.y + create.height};
    window->style = create.style;
    window->exStyle = create.exStyle;
    window->parent = create.parent;
    // An owner given for a child is dropped: the child goes with its parent.
    window->owner = create.parent == 0 ? create.owner : 0;
    window->id = create.id;
    window->proc = create.proc;
    const auto cls = classes_.find(create.className);
    if (cls != classes_.end()) {
      // A procedure in the request wins over that of the class. A class name that is not
      // registered is no failure: the window then has the request's procedure or none.
      if (window->proc == nullptr) window->proc = cls->second.proc;
      factory = cls->second.factory;
    }
    window->visible = (create.style & WS_VISIBLE) != 0;
    window->enabled = (create.style & WS_DISABLED) == 0;
    handle = nextWindow_++;
    // From here on the handle can be found, although the state is not there yet; the factory and
    // WM_CREATE count on it.
    windows_[handle] = std::move(window);
  }
  if (factory != nullptr) {
    // Created outside the lock: a factory may ask the system about the window.
    auto state = factory(*this, handle, create);
    std::lock_guard lock(mutex_);
    // Looked up again, as the factory ran without the lock and the window may be gone. The state
    // is then destroyed unused.
    if (Window* w = Find(handle)) w->state = std::move(state);
  }
  // The host hears of the window before its procedure does, so that what WM_CREATE changes
  // concerns a window the host knows.
  host_.WindowCreated(handle);
  // An answer of -1 refuses the window. It is then destroyed in full, WM_DESTROY included, and the
  // caller gets 0.
  if (SendMessage(handle, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(handle);
    return 0;
  }
  return handle;
}

void WindowSystem::DestroyTree(Hwnd window) {
  {
    std::lock_guard lock(mutex_);
    Window* w = Find(window);
    // Stops a handler of WM_DESTROY that destroys the same window again from starting over.
    if (w == nullptr || w->destroying) return;
    w->destroying = true;
  }
  // Owned windows (a main window's dialogs) go first, then the window, then its children,
  // which still exist while the window's own WM_DESTROY runs.
  std::vector<Hwnd> owned;
  {
    // Handles are gathered first: destroying a window takes the lock and removes entries from the
    // table being walked.
    std::lock_guard lock(mutex_);
    for (const auto& [handle, w] : windows_) {
      if (w->owner == window) owned.push_back(handle);
    }
  }
  for (Hwnd o : owned) DestroyTree(o);
  SendMessage(window, WM_DESTROY, 0, 0);
  // Listed after WM_DESTROY has run, so that children its handler already destroyed are not in the
  // list.
  for (Hwnd child : Children(window)) DestroyTree(child);
  std::unique_ptr<WindowState> state;
  {
    std::lock_guard lock(mutex_);
    // Taken out of the record here and destroyed at the end, when the lock is free for whatever
    // its destructor calls.
    if (Window* w = Find(window)) state = std::move(w->state);
    // From here on a post to the handle fails. As the lock is held until the queue is cleared, no
    // message for the window can slip in behind it.
    windows_.erase(window);
    std::erase_if(timers_, [window](const Timer& t) { return t.window == window; });
    // A drop the window will never read is released with its message.
    for (const Msg& m : posted_) {
      if (m.window == window && m.message == WM_DROPFILES)
        drops_.erase(static_cast<Hdrop>(m.wParam));
    }
    std::erase_if(posted_, [window](const Msg& m) { return m.window == window; });
    // None of these may keep the handle of a window that is gone: PublishPointerLocked, for one,
    // uses the record of presenterWindow_ without a test.
    for (Hwnd* held : {&foreground_, &focus_, &capture_, &cursorWindow_, &presenterWindow_}) {
      if (*held == window) *held = 0;
    }
    // Published under the same lock as the removal, so that readers without the lock stop getting
    // this window.
    PublishPointerLocked();
  }
  host_.WindowDestroyed(window);
  state.reset();
}

bool WindowSystem::DestroyWindow(Hwnd window) {
  // Tested before the work is sent, so that an unknown handle costs no wait for the window thread.
  if (!IsWindow(window)) return false;
  if (!IsWindowThread()) {
    // The same call again on the window thread, where it takes the direct path. The 0 of a
    // cancelled send reads as false.
    return RunOnWindowThread([this, window] { return DestroyWindow(window) ? 1 : 0; }) != 0;
  }
  DestroyTree(window);
  return true;
}

bool WindowSystem::IsWindow(Hwnd window) const {
  std::lock_guard lock(mutex_);
  return Find(window) != nullptr;
}

Hwnd WindowSystem::FindWindow(const std::string& className, const std::string& title) const {
  std::lock_guard lock(mutex_);
  for (const auto& [handle, window] : windows_) {
    // Both names must match exactly and children are passed over. Of several matches the first in
    // the table is answered.
    if (window->parent == 0 && window->className == className && window->title == title) {
      return handle;
    }
  }
  return 0;
}

std::vector<Hwnd> WindowSystem::Children(Hwnd window) const {
  std::lock_guard lock(mutex_);
  std::vector<Hwnd> children;
  for (const auto& [handle, w] : windows_) {
    // Without the test for 0 the top-level windows, whose parent is 0, would count as children of
    // no window.
    if (w->parent == window && window != 0) children.push_back(handle);
  }
  return children;
}

std::vector<Hwnd> WindowSystem::Siblings(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  if (w == nullptr) return {};
  std::vector<Hwnd> siblings;
  for (const auto& [handle, other] : windows_) {
    // The window itself is in the list. For a top-level window these are the windows without a
    // parent.
    if (other->parent == w->parent) siblings.push_back(handle);
  }
  return siblings;
}

WindowProc WindowSystem::SetWindowProc(Hwnd window, WindowProc proc) {
  std::lock_guard lock(mutex_);
  Window* w = Find(window);
  if (w == nullptr) return nullptr;
  // The former procedure is handed back so that the new one can pass messages on to it through
  // CallWindowProc. Null is also the answer for an unknown window.
  return std::exchange(w->proc, proc);
}

WindowProc WindowSystem::GetWindowProc(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w == nullptr ? nullptr : w->proc;
}

intptr_t WindowSystem::CallWindowProc(WindowProc proc, Hwnd window, uint32_t message,
                                      uintptr_t wParam, intptr_t lParam) {
  // A null procedure answers 0 here; it is DispatchMessage that falls back to DefWindowProc.
  return proc == nullptr ? 0 : proc(window, message, wParam, lParam);
}

intptr_t WindowSystem::DefWindowProc(Hwnd window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam) {
  // What happens to messages that a procedure passes on, or that go to a window without one. A
  // message not named here answers 0.
  switch (message) {
    // A procedure that has something to ask before its window closes handles this itself and does
    // not pass it on.
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SETTEXT:
      // Stored directly: SetWindowText sends this very message, and calling it here would go round
      // without end.
      return lParam != 0 && StoreWindowText(window, reinterpret_cast<const char*>(lParam)) ? 1 : 0;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      if (buffer == nullptr || wParam == 0) return 0;
      const std::string text = GetWindowText(window);
      // One byte is kept for the terminator: a buffer of 8 takes at most 7 bytes of text. A size
      // of 0 was turned away above, so the subtraction cannot wrap.
      const size_t n = std::min<size_t>(text.size(), wParam - 1);
      std::copy_n(text.data(), n, buffer);
      buffer[n] = '\0';
      return static_cast<intptr_t>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<intptr_t>(GetWindowText(window).size());
    case WM_SETFONT:
      SetFont(window, wParam);
      return 0;
    case WM_GETFONT:
      return static_cast<intptr_t>(GetFont(window));
    case WM_SETICON: {
      // Read before it is replaced, as the answer is the former icon.
      const uintptr_t old = GetIcon(window, static_cast<uint32_t>(wParam));
      return SetIcon(window, static_cast<uintptr_t>(lParam), static_cast<uint32_t>(wParam))
                 ? static_cast<intptr_t>(old)
                 : 0;
    }
    case WM_GETICON:
      return static_cast<intptr_t>(GetIcon(window, static_cast<uint32_t>(wParam)));
    default:
      return 0;
  }
}

// ---- Messages ------------------------------------------------------------------------------

bool WindowSystem::PostMessage(Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  {
    std::lock_guard lock(mutex_);
    // Window 0 is accepted: the loop takes such a message and the filter sees it, but it is
    // dispatched to no window.
    if (window != 0 && Find(window) == nullptr) return false;
    posted_.push_back({window, message, wParam, lParam});
  }
  // RunBlockingLoop sleeps on wake_, while a host with a loop of its own depends on Wake, so both
  // are told.
  wake_.notify_all();
  host_.Wake();
  return true;
}

intptr_t WindowSystem::SendMessage(Hwnd window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
  // On the window thread the procedure is called at once, ahead of the messages already posted.
  // From any other thread the caller waits for the answer, so it must hold no lock that the window
  // thread may need meanwhile.
  if (IsWindowThread()) return DispatchMessage({window, message, wParam, lParam});
  return RunOnWindowThread([this, window, message, wParam, lParam] {
    return DispatchMessage({window, message, wParam, lParam});
  });
}

intptr_t WindowSystem::RunOnWindowThread(const std::function<intptr_t()>& work) {
  // Queueing here would make the window thread wait for itself.
  if (IsWindowThread()) return work();
  auto send = std::make_shared<PendingSend>();
  send->work = work;
  std::unique_lock lock(mutex_);
  // Tested under the lock that covers the push. After CancelSends an entry could be left in the
  // queue with its caller waiting for good.
  if (sendsCancelled_) return 0;
  sends_.push_back(send);
  // Released for the wake: the host may call back, and the window thread needs the lock to take
  // the entry.
  lock.unlock();
  wake_.notify_all();
  host_.Wake();
  lock.lock();
  // Work finished before the lock was taken again is covered too: the condition is tested first
  // and the wait ends at once.
  wake_.wait(lock, [&] { return send->done; });
  // A cancelled send answers 0, which the callers here read as failure.
  return send->result;
}

// Like RunOnWindowThread but without waiting, even when called on the window thread itself. The
// work runs after the caller has gone on, so it has to own what it uses. Once sends are cancelled
// it is dropped without a word.
void WindowSystem::QueueWork(std::function<intptr_t()> work) {
  auto send = std::make_shared<PendingSend>();
  send->work = std::move(work);
  {
    std::lock_guard lock(mutex_);
    if (sendsCancelled_) return;
    sends_.push_back(std::move(send));
  }
  wake_.notify_all();
  host_.Wake();
}

void WindowSystem::CancelSends() {
  {
    std::lock_guard lock(mutex_);
    // Later sends from other threads now answer 0 at once.
    sendsCancelled_ = true;
    // Entries still queued are let go without being run. One that ServeOneSend has taken is no
    // longer here, so its caller waits until it is finished; work that refers to the caller's
    // variables depends on that.
    for (auto& send : sends_) send->done = true;
    sends_.clear();
  }
  wake_.notify_all();
}

bool WindowSystem::SendsCancelled() const {
  std::lock_guard lock(mutex_);
  return sendsCancelled_;
}

void WindowSystem::PostQuitMessage(int code) {
  {
    std::lock_guard lock(mutex_);
    // Queued like any other message, so what was posted before it is still dispatched. With window
    // 0 it is not removed along with some window's messages.
    posted_.push_back({0, WM_QUIT, static_cast<uintptr_t>(code), 0});
  }
  wake_.notify_all();
  host_.Wake();
}

bool WindowSystem::ServeOneSend() {
  std::shared_ptr<PendingSend> send;
  bool more = false;
  {
    std::lock_guard lock(mutex_);
    if (sends_.empty()) return false;
    send = sends_.front();
    // Removed before it is run: the work may pump messages itself, and a nested call must not find
    // it again.
    sends_.pop_front();
    more = MoreWaitingLocked();
  }
  if (more) host_.Wake();
  // Run without the lock, because the work calls window procedures and the methods of this class.
  const intptr_t result = send->work();
  {
    std::lock_guard lock(mutex_);
    send->result = result;
    send->done = true;
  }
  // Senders and the blocking loop share one condition variable, so all of them are woken and test
  // their own condition; waking just one could pick the wrong one.
  wake_.notify_all();
  return true;
}

// What is taken from the queues may open a modal loop of its own (a box, a menu, a dialog) that
// runs until the player ends it, and what else waits is served from inside that loop: the host is
// woken for it, as the wake that led here may have stood for all of it.
bool WindowSystem::MoreWaitingLocked() const {
  return !sends_.empty() || !posted_.empty();
}

void WindowSystem::ServeSends() {
  // Work is meant for the window thread, so a call from elsewhere leaves the queue as it is.
  if (!IsWindowThread()) return;
  while (ServeOneSend()) {
  }
}

bool WindowSystem::TakeDueTimer(Msg& msg) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  for (auto& timer : timers_) {
    // The first timer due in the list is taken, one per call. A timer with a period of 10 that was
    // due at 10 and is looked at at 35 is next due at 45.
    if (timer.due <= now) {
      msg = {timer.window, WM_TIMER, timer.id, 0};
      // Like the system's timers, a late timer fires once, not once per missed period.
      timer.due = now + timer.period;
      return true;
    }
  }
  return false;
}

bool WindowSystem::PeekMessage(Msg& msg) {
  // Sends come before posted messages, and timers have their turn when the posted queue is empty.
  ServeSends();
  bool taken = false;
  bool more = false;
  {
    std::lock_guard lock(mutex_);
    if (!posted_.empty()) {
      // The message is taken out of the queue, not just looked at, so the caller has to handle it.
      msg = posted_.front();
      posted_.pop_front();
      taken = true;
      more = MoreWaitingLocked();
    }
  }
  if (more) host_.Wake();
  return taken || TakeDueTimer(msg);
}

intptr_t WindowSystem::DispatchMessage(const Msg& msg) {
  WindowProc proc = nullptr;
  {
    std::lock_guard lock(mutex_);
    const Window* w = Find(msg.window);
    // A message for a window that is gone answers 0 and reaches no procedure.
    if (w == nullptr) return 0;
    // Copied so that the call is made without the lock. The procedure may destroy its window or
    // put another procedure in its place while it runs.
    proc = w->proc;
  }
  if (proc == nullptr) return DefWindowProc(msg.window, msg.message, msg.wParam, msg.lParam);
  return proc(msg.window, msg.message, msg.wParam, msg.lParam);
}

void WindowSystem::SetMessageFilter(std::function<bool(const Msg&)> filter) {
  std::lock_guard lock(mutex_);
  filter_ = std::move(filter);
}

void WindowSystem::Pump() {
  Msg msg;
  while (PeekMessage(msg)) {
    // The quit ends the pump and is not dispatched. What was posted after it stays in the queue
    // for a later pump.
    if (msg.message == WM_QUIT) {
      {
        std::lock_guard lock(mutex_);
        // Recorded before the host is told, so that a loop asking QuitPosted during that call
        // already finds it.
        quitPosted_ = true;
        quitCode_ = static_cast<int>(msg.wParam);
      }
      host_.Quit(static_cast<int>(msg.wParam));
      return;
    }
    std::function<bool(const Msg&)> filter;
    {
      std::lock_guard lock(mutex_);
      // Copied for each message: a filter set by a handler counts from the next message on, and
      // the call runs without the lock.
      filter = filter_;
    }
    // A filter that answers true has dealt with the message, and the window's procedure does not
    // see it.
    if (filter && filter(msg)) continue;
    DispatchMessage(msg);
  }
}

bool WindowSystem::QuitPosted() const {
  std::lock_guard lock(mutex_);
  return quitPosted_;
}

// The earliest time may already have passed. Nothing is answered while no timer is set.
std::optional<std::chrono::steady_clock::time_point> WindowSystem::NextTimerDue() const {
  std::lock_guard lock(mutex_);
  std::optional<std::chrono::steady_clock::time_point> next;
  for (const auto& timer : timers_) {
    if (!next || timer.due < *next) next = timer.due;
  }
  return next;
}

// Only the flag is cleared; the code of the last quit stays until another one replaces it.
void WindowSystem::ClearQuit() {
  std::lock_guard lock(mutex_);
  quitPosted_ = false;
}

int WindowSystem::RunBlockingLoop() {
  // A quit left from an earlier loop would otherwise end this one after its first pass.
  ClearQuit();
  while (true) {
    Pump();
    // The lock is held from here into the wait, so a message posted after Pump returned is either
    // seen by the condition or wakes the wait.
    std::unique_lock lock(mutex_);
    if (quitPosted_) return quitCode_;
    // Worked out here rather than by NextTimerDue, which would take the lock already held.
    std::optional<std::chrono::steady_clock::time_point> next;
    for (const auto& timer : timers_) {
      if (!next || timer.due < *next) next = timer.due;
    }
    const auto ready = [this] { return !posted_.empty() || !sends_.empty(); };
    if (next) {
      // When the time comes with nothing queued, the next round's Pump finds the timer due.
      wake_.wait_until(lock, *next, ready);
    } else {
      wake_.wait(lock, ready);
    }
  }
}

bool WindowSystem::SetTimer(Hwnd window, uint32_t id, uint32_t periodMs) {
  {
    std::lock_guard lock(mutex_);
    if (Find(window) == nullptr) return false;
    // Setting an id the window already uses replaces that timer and starts its period afresh.
    std::erase_if(timers_, [&](const Timer& t) { return t.window == window && t.id == id; });
    // A period of 0 counts as 1 ms: with 0 the timer would be due again at once and PeekMessage
    // would keep finding it.
    const std::chrono::milliseconds period(std::max<uint32_t>(periodMs, 1));
    timers_.push_back({window, id, period, std::chrono::steady_clock::now() + period});
  }
  wake_.notify_all();
  host_.Wake();
  return true;
}

bool WindowSystem::KillTimer(Hwnd window, uint32_t id) {
  std::lock_guard lock(mutex_);
  // A timer's message is made when it is taken and does not wait in the posted queue, so none of
  // its own is left there afterwards.
  return std::erase_if(timers_, [&](const Timer& t) { return t.window == window && t.id == id; }) >
         0;
}

// ---- Window state --------------------------------------------------------------------------

bool WindowSystem::SetWindowText(Hwnd window, const std::string& text) {
  // Sent as a message so that a window's own procedure can take the text its own way. The pointer
  // stays good because the send waits for its answer.
  return IsWindow(window) &&
         SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str())) != 0;
}

bool WindowSystem::StoreWindowText(Hwnd window, const std::string& text) {
  // Where that message ends when it reaches DefWindowProc: the text goes into the record and the
  // host is told.
  return Change(window, [&](Window& w) { w.title = text; });
}

std::string WindowSystem::GetWindowText(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w == nullptr ? std::string() : w->title;
}

std::string WindowSystem::GetClassName(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w == nullptr ? std::string() : w->className;
}

WindowRect WindowSystem::GetWindowRect(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w == nullptr ? WindowRect{} : w->rect;
}

WindowRect WindowSystem::ShownWindowRect(Hwnd window) {
  // The display knows the frame as it stands at this moment; the record is used where it has no
  // answer.
  if (const std::optional<WindowRect> shown = host_.ShownRect(window)) return *shown;
  return GetWindowRect(window);
}

WindowRect WindowSystem::GetClientRect(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  // The corner is 0, 0 by definition, so an empty rectangle may mean no client area or an unknown
  // window.
  return w == nullptr ? WindowRect{} : WindowRect{0, 0, w->ClientWidth(), w->ClientHeight()};
}

bool WindowSystem::ClientOrigin(Hwnd window, int32_t& x, int32_t& y) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  // The caller's x and y are left as they were on failure.
  if (w == nullptr) return false;
  x = 0;
  y = 0;
  // A child lies in its parent's client area, and that in its own parent's, up to the desktop.
  for (size_t depth = 0; w != nullptr && depth < windows_.size(); ++depth) {
    // A child at 10, 20 in a window at 100, 50 whose frame is 4 wide on the left and 30 high on
    // top has its client area at 114, 100 on the desktop.
    x += w->rect.left + w->frame.left;
    y += w->rect.top + w->frame.top;
    w = w->parent != 0 ? Find(w->parent) : nullptr;
  }
  return true;
}

bool WindowSystem::MoveWindow(Hwnd window, int32_t x, int32_t y) {
  return Change(window, [&](Window& w) {
    w.MoveTo(x, y);
    // A place asked for ends the centring; otherwise the next frame reported would pull the window
    // back to the old point.
    w.centre.reset();
  });
}

bool WindowSystem::CentreWindow(Hwnd window, int32_t x, int32_t y) {
  return Change(window, [&](Window& w) {
    w.CentreOn({x, y});
    // The point is remembered while the frame may still change: a new frame can change the size,
    // and ReportFrame then centres the window on it again.
    if (!w.frameFinal) w.centre = ClientPoint{x, y};
  });
}

void WindowSystem::FrameFinal(Hwnd window) {
  std::lock_guard lock(mutex_);
  if (Window* w = Find(window)) {
    // Later frames keep the window's corner. The host is not told, as nothing it shows has
    // changed.
    w->frameFinal = true;
    w->centre.reset();
  }
}

bool WindowSystem::SetClientSize(Hwnd window, int32_t width, int32_t height) {
  if (width < 0 || height < 0) return false;
  // The host learns of the new size from WindowChanged. No WM_SIZE is posted here; that follows a
  // size the display reports.
  return Change(window, [&](Window& w) { w.SetClientSize(width, height); });
}

bool WindowSystem::SetWindowSize(Hwnd window, int32_t width, int32_t height) {
  if (width < 0 || height < 0) return false;
  return Change(window, [&](Window& w) {
    // The window is at least as large as its frame: 5 asked with borders of 4 on both sides gives
    // 8 and an empty client area.
    w.rect.right = w.rect.left + std::max(width, w.frame.left + w.frame.right);
    w.rect.bottom = w.rect.top + std::max(height, w.frame.top + w.frame.bottom);
    // Makes ReportFrame take a new frame from the client area instead of enlarging the window.
    w.wholeSizeAsked = true;
  });
}

uint32_t WindowSystem::GetStyle(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w == nullptr ? 0 : w->style;
}

bool WindowSystem::SetStyle(Hwnd window, uint32_t style) {
  return Change(window, [&](Window& w) {
    w.style = style;
    // The style bit and the flag say the same thing, here and in ShowWindow, so both are set
    // together.
    w.visible = (style & WS_VISIBLE) != 0;
  });
}

uint32_t WindowSystem::GetExStyle(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w == nullptr ? 0 : w->exStyle;
}

bool WindowSystem::SetExStyle(Hwnd window, uint32_t style) {
  return Change(window, [&](Window& w) { w.exStyle = style; });
}

bool WindowSystem::ShowWindow(Hwnd window, bool show) {
  bool comesOn = false;
  const bool changed = Change(window, [&](Window& w) {
    // Worked out before the flag is overwritten. A window already visible, or a child, does not
    // count as coming on.
    comesOn = show && !w.visible && w.parent == 0;
    w.visible = show;
    w.style = show ? (w.style | WS_VISIBLE) : (w.style & ~WS_VISIBLE);
  });
  // A top-level window that comes on reads the pointer where it is, as the window is to stand:
  // its first reader (the game's first statement) may come before the display shows it.
  if (changed && comesOn) ReadPointer(window);
  return changed;
}

bool WindowSystem::IsVisible(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w != nullptr && w->visible;
}

bool WindowSystem::Minimize(Hwnd window) {
  if (!IsWindow(window)) return false;
  // The display minimises the window and reports it, or refuses; without a display the record is
  // all there is.
  if (const std::optional<bool> asked = host_.MinimizeWindow(window)) return *asked;
  // Does to the record what a display's report would do, including the WM_SIZE message.
  ReportShowState(window, SIZE_MINIMIZED);
  return true;
}

bool WindowSystem::IsMinimized(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w != nullptr && w->minimized;
}

bool WindowSystem::IsMaximized(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w != nullptr && w->maximized;
}

bool WindowSystem::EnableWindow(Hwnd window, bool enable) {
  // The record and the host change; no WM_ENABLE is sent from here.
  return Change(window, [&](Window& w) { w.enabled = enable; });
}

bool WindowSystem::IsEnabled(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w != nullptr && w->enabled;
}

Hwnd WindowSystem::EnabledPopup(Hwnd owner) const {
  std::lock_guard lock(mutex_);
  // Handles grow with time: the last visible window owned is the newest. A chain of modal
  // windows (a box over a sheet over the game) ends at the one that takes the input.
  Hwnd current = owner;
  for (size_t depth = 0; depth < windows_.size(); ++depth) {
    Hwnd newest = 0;
    for (const auto& [handle, w] : windows_) {
      // With game 1 owning sheet 4 and sheet 4 owning box 7, the search goes from 1 to 4 to 7 and
      // ends there, since 7 owns no window.
      if (w->owner == current && w->visible && !w->destroying) newest = handle;
    }
    if (newest == 0) break;
    current = newest;
  }
  const Window* found = current != owner ? Find(current) : nullptr;
  // Answers 0 when nothing visible is owned, or when the last window of the chain is itself
  // disabled.
  return found != nullptr && found->enabled ? current : 0;
}

bool WindowSystem::SetZOrder(Hwnd window, intptr_t insertAfter) {
  // Being kept on top is a flag of its own and leaves zOrder alone, so that the former place can
  // be read again once the flag is cleared.
  if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)
    return SetTopMost(window, insertAfter == HWND_TOPMOST);
  if (!IsWindow(window)) return false;
  const bool named = insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM;
  // Any other value is a window's handle: it must be positive, exist and not be the window itself.
  // The sign is tested before the cast, which would turn a negative value into some large handle.
  if (named && (insertAfter <= 0 || static_cast<Hwnd>(insertAfter) == window ||
                !IsWindow(static_cast<Hwnd>(insertAfter)))) {
    return false;
  }
  if (!IsWindowThread()) {
    return RunOnWindowThread([=, this] { return SetZOrder(window, insertAfter) ? 1 : 0; }) != 0;
  }
  if (!host_.Restack(window, insertAfter)) return false;
  std::lock_guard lock(mutex_);
  // Recorded once the display has taken it. The window is looked up again because the host was
  // called without the lock.
  if (Window* w = Find(window)) w->zOrder = insertAfter;
  return true;
}

intptr_t WindowSystem::GetZOrder(Hwnd window) {
  if (!IsWindow(window)) return HWND_TOP;
  if (!IsWindowThread()) return RunOnWindowThread([=, this] { return GetZOrder(window); });
  // The display's own stacking comes first, as it can change without a call to SetZOrder. The
  // record answers where the display cannot.
  if (const std::optional<intptr_t> place = host_.StackPlace(window)) return *place;
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  if (w == nullptr) return HWND_TOP;
  return w->topMost ? HWND_TOPMOST : w->zOrder;
}

void WindowSystem::ReportMoved(Hwnd window, int32_t x, int32_t y) {
  {
    std::lock_guard lock(mutex_);
    Window* w = Find(window);
    if (w == nullptr) return;
    // The record follows without WindowChanged, which would send the display's own move back to
    // it.
    w->MoveTo(x, y);
  }
  PostMessage(window, WM_MOVE, 0, MakeLParam(x, y));
}

void WindowSystem::ReportResized(Hwnd window, int32_t width, int32_t height) {
  uint32_t kind = SIZE_RESTORED;
  {
    std::lock_guard lock(mutex_);
    Window* w = Find(window);
    if (w == nullptr) return;
    // This also clears the request for a whole-window size, so a frame that comes later leaves the
    // reported client size as it is.
    w->SetClientSize(width, height);
    kind = w->SizeKind();
  }
  PostMessage(window, WM_SIZE, kind, MakeLParam(width, height));
}

bool WindowSystem::ReportFrame(Hwnd window, FrameInsets frame) {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t kind = SIZE_RESTORED;
  {
    std::lock_guard lock(mutex_);
    Window* w = Find(window);
    // A frame reported again changes nothing and posts nothing.
    if (w == nullptr || w->frame == frame) return false;
    // Measured with the old frame, before it is replaced, for the branch that restores the size
    // and for the comparison at the end.
    const int32_t oldWidth = w->ClientWidth();
    const int32_t oldHeight = w->ClientHeight();
    // Take a window 300 wide without a frame that gets borders of 4 on both sides. Asked as a
    // whole it stays 300 and the client area shrinks to 292; otherwise the client area stays 300
    // and the window grows to 308.
    if (w->wholeSizeAsked) {
      // The whole window keeps the size it was given; the client area is what is left of it.
      w->frame = frame;
      w->rect.right = std::max(w->rect.right, w->rect.left + frame.left + frame.right);
      w->rect.bottom = std::max(w->rect.bottom, w->rect.top + frame.top + frame.bottom);
    } else {
      // The frame is set first because SetClientSize adds the insets it finds in the record.
      w->frame = frame;
      w->SetClientSize(oldWidth, oldHeight);
    }
    // Done after the size is settled, since the centring works from the size of the whole window.
    if (w->centre) w->CentreOn(*w->centre);
    width = w->ClientWidth();
    height = w->ClientHeight();
    // The answer says whether the client area changed size, not whether the frame was taken: a new
    // frame may be recorded and still answer false.
    if (width == oldWidth && height == oldHeight) return false;
    kind = w->SizeKind();
  }
  PostMessage(window, WM_SIZE, kind, MakeLParam(width, height));
  return true;
}

void WindowSystem::ReportShowState(Hwnd window, uint32_t kind) {
  int32_t width = 0;
  int32_t height = 0;
  {
    std::lock_guard lock(mutex_);
    Window* w = Find(window);
    if (w == nullptr) return;
    const bool minimized = kind == SIZE_MINIMIZED;
    // A minimised window that is restored comes back as it was: maximised or not.
    const bool maximized = kind == SIZE_MAXIMIZED || (minimized && w->maximized);
    // A state that is reported again posts no second message.
    if (w->minimized == minimized && w->maximized == maximized) return;
    w->minimized = minimized;
    w->maximized = maximized;
    // A minimised window has no client area to speak of; the record keeps the size it comes
    // back with.
    if (!minimized) {
      width = w->ClientWidth();
      height = w->ClientHeight();
    }
  }
  PostMessage(window, WM_SIZE, kind, MakeLParam(width, height));
}

uintptr_t WindowSystem::GetIcon(Hwnd window) const {
  // The large icon is preferred and the small one stands in when there is none.
  const uintptr_t big = GetIcon(window, ICON_BIG);
  return big != 0 ? big : GetIcon(window, ICON_SMALL);
}

uintptr_t WindowSystem::GetIcon(Hwnd window, uint32_t type) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  // The type is an index into an array of two, so a larger value is turned away before it is used.
  return w == nullptr || type > ICON_BIG ? 0 : w->icons[type];
}

bool WindowSystem::SetIcon(Hwnd window, uintptr_t icon, uint32_t type) {
  // The type is tested before Change runs the assignment that uses it as an index.
  return type <= ICON_BIG && Change(window, [&](Window& w) { w.icons[type] = icon; });
}

uintptr_t WindowSystem::CreateIcon(IconImage image) {
  std::lock_guard lock(mutex_);
  return Keep(icons_, nextIcon_, std::move(image));
}

bool WindowSystem::DestroyIcon(uintptr_t icon) {
  std::lock_guard lock(mutex_);
  // Windows that hold the handle are not changed; GetIconImage answers nothing for it from now on.
  return icons_.erase(icon) > 0;
}

std::optional<IconImage> WindowSystem::GetIconImage(uintptr_t icon) const {
  std::lock_guard lock(mutex_);
  return Kept(icons_, icon);
}

uintptr_t WindowSystem::CreateFont(FontSpec font) {
  std::lock_guard lock(mutex_);
  return Keep(fonts_, nextFont_, std::move(font));
}

bool WindowSystem::DestroyFont(uintptr_t font) {
  std::lock_guard lock(mutex_);
  // As with icons, a window keeps the handle and GetFontSpec finds nothing under it.
  return fonts_.erase(font) > 0;
}

std::optional<FontSpec> WindowSystem::GetFontSpec(uintptr_t font) const {
  std::lock_guard lock(mutex_);
  return Kept(fonts_, font);
}

uintptr_t WindowSystem::GetFont(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w == nullptr ? 0 : w->font;
}

bool WindowSystem::SetFont(Hwnd window, uintptr_t font) {
  return Change(window, [&](Window& w) { w.font = font; });
}

Hwnd WindowSystem::GetParent(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w == nullptr ? 0 : w->parent;
}

Hwnd WindowSystem::GetOwner(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w == nullptr ? 0 : w->owner;
}

int32_t WindowSystem::GetDlgCtrlID(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w == nullptr ? 0 : w->id;
}

Hwnd WindowSystem::GetDlgItem(Hwnd window, int32_t id) const {
  std::lock_guard lock(mutex_);
  if (window == 0 || Find(window) == nullptr) return 0;
  for (const auto& [handle, w] : windows_) {
    // Direct children are searched, not theirs in turn. When an id occurs twice, the first in the
    // table is answered.
    if (w->parent == window && w->id == id) return handle;
  }
  return 0;
}

WindowState* WindowSystem::GetState(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  // The window keeps ownership. The pointer is used after the lock is released, which holds good
  // on the window thread, where windows are destroyed, for as long as this one exists.
  return w == nullptr ? nullptr : w->state.get();
}

void WindowSystem::ContentChanged(Hwnd window) {
  // The content lives in the window's state, so there is nothing to record here.
  host_.ContentChanged(window);
}

bool WindowSystem::UpdateWindow(Hwnd window) {
  if (!IsWindow(window)) return false;
  host_.UpdateWindow(window);
  return true;
}

bool WindowSystem::SetImeOpen(Hwnd window, bool open) {
  return Change(window, [&](Window& w) { w.imeOpen = open; });
}

bool WindowSystem::IsImeOpen(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w != nullptr && w->imeOpen;
}

bool WindowSystem::SetTopMost(Hwnd window, bool topMost) {
  return Change(window, [&](Window& w) { w.topMost = topMost; });
}

bool WindowSystem::IsTopMost(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w != nullptr && w->topMost;
}

bool WindowSystem::SetAccelerators(Hwnd window, std::vector<AcceleratorKey> keys) {
  std::lock_guard lock(mutex_);
  Window* w = Find(window);
  if (w == nullptr) return false;
  // Replaces the whole table. The host is not told, as the table is looked up when a key comes.
  w->accelerators = std::move(keys);
  return true;
}

std::optional<uint32_t> WindowSystem::AcceleratorCommand(Hwnd window, uint32_t key,
                                                         uint32_t modifiers) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  if (w == nullptr) return std::nullopt;
  for (const AcceleratorKey& entry : w->accelerators) {
    // The modifiers must match exactly: Ctrl with Shift is 3 and does not find an entry for Ctrl
    // alone, which is 2.
    if (entry.key == key && entry.modifiers == modifiers) return entry.command;
  }
  return std::nullopt;
}

Hwnd WindowSystem::GetForegroundWindow() const {
  std::lock_guard lock(mutex_);
  return foreground_;
}

Hwnd WindowSystem::GetFocus() const {
  std::lock_guard lock(mutex_);
  return focus_;
}

Hwnd WindowSystem::GetCapture() const {
  std::lock_guard lock(mutex_);
  return capture_;
}

bool WindowSystem::SetFocus(Hwnd window) {
  if (!IsWindow(window)) return false;
  if (!IsWindowThread()) {
    return RunOnWindowThread([this, window] { return SetFocus(window) ? 1 : 0; }) != 0;
  }
  MoveFocus(window);
  // Told after focus_ has moved: if the host reports the same focus back, MoveFocus finds nothing
  // to do and sends no second pair of messages.
  host_.FocusChanged(window);
  return true;
}

void WindowSystem::ReportFocus(Hwnd window) {
  if (!IsWindow(window)) return;
  // The display gives a hidden window no keyboard and takes its top-level window instead (the
  // keys go on from there to the hidden one): that says nothing of where the focus should go.
  const Hwnd kept = GetFocus();
  // With the focus on a hidden control inside window 2, a report naming 2 is ignored, while one
  // naming any other window moves the focus.
  if (kept != window && kept != 0 && !IsVisible(kept) && TopLevelOf(kept) == window) return;
  MoveFocus(window);
}

void WindowSystem::ReportActivationFocus(Hwnd window) {
  if (!IsWindow(window)) return;
  const Hwnd kept = GetFocus();
  const Hwnd top = TopLevelOf(window);
  // When the activation comes to a top-level window while a control inside it has the focus, the
  // control keeps it and the display is asked to give it the keyboard. A focus in another
  // top-level window does not hold the new one back.
  if (kept != 0 && kept != window && kept != top && TopLevelOf(kept) == top) {
    host_.FocusChanged(kept);
    return;
  }
  MoveFocus(window);
}

Hwnd WindowSystem::TopLevelOf(Hwnd window) const {
  Hwnd top = window;
  // Follows parents, not owners, so a dialog owned by the game's window is its own top. Each step
  // takes the lock for itself.
  for (Hwnd parent = GetParent(top); parent != 0; parent = GetParent(top)) top = parent;
  return top;
}

void WindowSystem::MoveFocus(Hwnd window) {
  Hwnd old = 0;
  {
    std::lock_guard lock(mutex_);
    // Exchanged before the messages go out, so that a handler asking GetFocus already gets the new
    // window.
    old = std::exchange(focus_, window);
  }
  // A focus that did not move sends nothing, which also ends the circle of a report that answers
  // our own request.
  if (old == window) return;
  // The window that loses the focus is told first. Each message names the other window in wParam.
  if (old != 0) SendMessage(old, WM_KILLFOCUS, window, 0);
  SendMessage(window, WM_SETFOCUS, old, 0);
}

bool WindowSystem::SetForegroundWindow(Hwnd window) {
  if (!IsWindow(window)) return false;
  if (!IsWindowThread()) {
    return RunOnWindowThread([this, window] { return SetForegroundWindow(window) ? 1 : 0; }) != 0;
  }
  // True means that the display was asked. The activation itself arrives later through
  // ReportActivation.
  if (host_.ActivateWindow(window)) return true;
  // No display: nothing else can take the activation.
  const Hwnd top = TopLevelOf(window);
  const Hwnd old = GetForegroundWindow();
  if (old == top) return true;
  // The window that was in front hears of its loss before the new one hears of its gain.
  if (old != 0) ReportActivation(old, false);
  ReportActivation(top, true);
  return true;
}

bool WindowSystem::SetCapture(Hwnd window) {
  std::lock_guard lock(mutex_);
  if (Find(window) == nullptr) return false;
  capture_ = window;
  return true;
}

bool WindowSystem::ReleaseCapture() {
  std::lock_guard lock(mutex_);
  capture_ = 0;
  return true;
}

void WindowSystem::ReportActivation(Hwnd window, bool active) {
  {
    std::lock_guard lock(mutex_);
    if (Find(window) == nullptr) return;
    if (active) {
      foreground_ = window;
      // A first activation fills in the focus when no window has it, without a WM_SETFOCUS.
      if (focus_ == 0) focus_ = window;
    } else if (foreground_ == window) {
      // Cleared if this window is still the one in front, so a late report of a loss does not undo
      // a newer activation.
      foreground_ = 0;
    }
  }
  PostMessage(window, WM_ACTIVATE, active ? 1 : 0, 0);
}

void WindowSystem::ReportApplicationActive(bool active) {
  std::vector<Hwnd> tops;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, w] : windows_) {
      // Gathered first, as PostMessage takes the lock for itself.
      if (w->parent == 0) tops.push_back(handle);
    }
  }
  for (const Hwnd top : tops) PostMessage(top, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

void WindowSystem::ReportCursor(Hwnd window, int32_t x, int32_t y) {
  std::lock_guard lock(mutex_);
  cursorWindow_ = window;
  cursorX_ = x;
  cursorY_ = y;
  // Published under the same lock as the record, which keeps the two in step and gives the
  // snapshot its one writer at a time.
  PublishPointerLocked();
}

void WindowSystem::PublishPointerLocked() {
  // Only a record in the game's window's own view (or none yet) reads without the windows'
  // rectangles; any other is left to the locked readers.
  const bool served =
      presenterWindow_ != 0 && (cursorWindow_ == 0 || cursorWindow_ == presenterWindow_);
  // Left empty, with window 0, when the record cannot be used without the windows' rectangles.
  PointerSnapshot::Value value;
  if (served) {
    // The lookup finds a window here: the handle is cleared under the same lock under which its
    // window is erased.
    const FramePresenter* presenter = Find(presenterWindow_)->presenter;
    value.window = presenterWindow_;
    if (presenter != nullptr) value.fitting = presenter->Fitting();
    value.shown = {cursorX_, cursorY_};
  }
  // A report of the place the pointer already has (the display's reads while it is outside)
  // changes nothing.
  if (pointer_.Publish(value)) input::PollStamp::Changed();
}

void WindowSystem::ReadPointer(Hwnd window) {
  // The display is asked on the window thread; called elsewhere, this leaves the last record in
  // place.
  if (!IsWindowThread()) return;
  const std::optional<ClientPoint> at = host_.PointerNow(window);
  if (at) ReportCursor(window, at->x, at->y);
}

void WindowSystem::FittingChanged(const FramePresenter* presenter) {
  Hwnd window = 0;
  {
    std::lock_guard lock(mutex_);
    if (presenterWindow_ != 0 && Find(presenterWindow_)->presenter == presenter)
      window = presenterWindow_;
  }
  // A change in a presenter that the pointer's window does not show has no bearing on the pointer.
  if (window == 0) return;
  // The record lies in the view as the old fitting placed it: on the window thread (full screen
  // asked or left, the window placed anew) the display is asked where the pointer now lies in
  // it, and the record and the fitting are published together.
  const std::optional<ClientPoint> now =
      IsWindowThread() ? host_.PointerNow(window) : std::optional<ClientPoint>();
  std::lock_guard lock(mutex_);
  // Tested again because the lock was released for the host's call: the window may have gone or
  // been given another presenter.
  if (presenterWindow_ != window || Find(window)->presenter != presenter) return;
  // On any other thread the display is not asked, and the old place is published with the new
  // fitting.
  if (now) {
    cursorWindow_ = window;
    cursorX_ = now->x;
    cursorY_ = now->y;
  }
  PublishPointerLocked();
}

void WindowSystem::PresenterGone(const FramePresenter* presenter) {
  FittingWatch ended;
  {
    std::lock_guard lock(mutex_);
    // Several windows may show the same presenter, so the walk goes on after the first.
    for (auto& [handle, w] : windows_) {
      if (w->presenter != presenter) continue;
      w->presenter = nullptr;
      if (presenterWindow_ == handle) presenterWindow_ = 0;
    }
    if (const auto it = watches_.find(presenter); it != watches_.end()) {
      // Moved out of the map to be destroyed when the method returns.
      ended = std::move(it->second);
      watches_.erase(it);
    }
    PublishPointerLocked();
  }
  // Ended outside the lock, within the presenter's own call (which the watch allows).
}

// Called with the lock held. The sum is in the picture's pixels, before any scaling, and leaves
// out the top window's own place.
bool WindowSystem::ClientOriginInTop(Hwnd window, Hwnd& top, ClientPoint& origin) const {
  origin = {};
  top = window;
  const Window* w = Find(window);
  // A child's rectangle lies in its parent's client coordinates; the depth is bounded by the
  // number of windows.
  for (size_t depth = 0; w != nullptr && w->parent != 0 && depth < windows_.size(); ++depth) {
    // A control at 5, 5 in a panel at 20, 30 of the top window gives 25, 35.
    origin.x += w->rect.left;
    origin.y += w->rect.top;
    top = w->parent;
    w = Find(top);
  }
  // False for an unknown window and for a chain of parents that breaks off before a top-level
  // window.
  return w != nullptr && w->parent == 0;
}

// The pointer has one record, kept by the window thread from the display's events (and its
// own reads of the display while the pointer is outside the windows): where it was last seen, in
// the shown client coordinates of one window. Readers on any thread translate it; none of them
// asks the display.
ClientPoint WindowSystem::CursorInTopLocked(Hwnd top) const {
  Hwnd seenTop = 0;
  ClientPoint seenOrigin;
  // A record without a window that can be placed is answered as it stands.
  if (cursorWindow_ == 0 || !ClientOriginInTop(cursorWindow_, seenTop, seenOrigin))
    return {cursorX_, cursorY_};
  const Window* seen = Find(seenTop);
  const ClientPoint shownOrigin = ShownOriginLocked(seenTop, cursorWindow_, seenOrigin);
  // The record is relative to the window the pointer was seen in; adding that window's shown
  // corner gives the place in its top window's view.
  ClientPoint at{cursorX_ + shownOrigin.x, cursorY_ + shownOrigin.y};
  if (seenTop != top) {
    // Seen over another top-level window: translated through the screen.
    const Window* w = Find(top);
    // Seen at 50 in a window at 100, asked for a window at 300, both with a left border of 4: the
    // answer is -150.
    at.x += seen->rect.left + seen->frame.left - w->rect.left - w->frame.left;
    at.y += seen->rect.top + seen->frame.top - w->rect.top - w->frame.top;
  }
  return at;
}

ClientPoint WindowSystem::ShownOriginLocked(Hwnd top, Hwnd window, ClientPoint origin) const {
  // A child's rectangle is in the picture's pixels; it is shown where the fitting puts them.
  if (window == top) return {};
  const FramePresenter* presenter = Find(top)->presenter;
  // At a scale of 2 a child 40 pixels into the picture is shown 80 pixels from the corner of the
  // shown picture.
  return presenter != nullptr ? presenter->Fitting().ToView(origin) : origin;
}

ClientPoint WindowSystem::PictureInTopLocked(Hwnd top, ClientPoint shown) const {
  const FramePresenter* presenter = Find(top)->presenter;
  // The way back from the view to the picture. Without a presenter the two are the same.
  return presenter != nullptr ? presenter->Fitting().ToPicture(shown) : shown;
}

std::optional<ClientPoint> WindowSystem::LockedCursor(Hwnd window) const {
  std::lock_guard lock(mutex_);
  Hwnd top = 0;
  ClientPoint origin;
  if (!ClientOriginInTop(window, top, origin)) return std::nullopt;
  // The place is scaled back to the picture before the child's corner is taken off, because that
  // corner is in the picture's pixels; the other order would mix two units.
  const ClientPoint inTop = PictureInTopLocked(top, CursorInTopLocked(top));
  return ClientPoint{inTop.x - origin.x, inTop.y - origin.y};
}

std::optional<ClientPoint> WindowSystem::ClientToPicture(Hwnd window, ClientPoint shown) const {
  std::lock_guard lock(mutex_);
  Hwnd top = 0;
  ClientPoint origin;
  if (!ClientOriginInTop(window, top, origin)) return std::nullopt;
  const ClientPoint shownOrigin = ShownOriginLocked(top, window, origin);
  // At a scale of 2 without bars, the point 10 in a child at 40 lies at 90 in the view, at 45 in
  // the picture, and so at 5 in the child.
  const ClientPoint at =
      PictureInTopLocked(top, {shown.x + shownOrigin.x, shown.y + shownOrigin.y});
  return ClientPoint{at.x - origin.x, at.y - origin.y};
}

bool WindowSystem::SetCursorPos(Hwnd window, int32_t x, int32_t y) {
  // The record has one writer, the window thread; the caller waits for it.
  if (!IsWindowThread()) {
    // The work may refer to this call's variables, since the call does not return before it is
    // done or dropped.
    return RunOnWindowThread([&] { return SetCursorPos(window, x, y) ? 1 : 0; }) != 0;
  }
  Hwnd top = 0;
  {
    std::lock_guard lock(mutex_);
    ClientPoint origin;
    // This first look just finds the top-level window that the host is asked about.
    if (!ClientOriginInTop(window, top, origin)) return false;
  }
  // A window on its way to its place (a manager frames and places it as it first shows) would
  // leave the pointer put now beside the point: it is put once the window stands.
  if (!host_.Standing(top)) return false;
  ClientPoint shown;
  {
    std::lock_guard lock(mutex_);
    ClientPoint origin;
    // Worked out again, as the windows may have changed while the lock was released for the host.
    if (!ClientOriginInTop(window, top, origin)) return false;
    const FramePresenter* presenter = Find(top)->presenter;
    // The caller's point is in the picture's pixels; the record and the display use those of the
    // view.
    const ClientPoint inTop{x + origin.x, y + origin.y};
    shown = presenter != nullptr ? presenter->Fitting().ToView(inTop) : inTop;
    // The record follows at once: a read right after the move finds the pointer where it was
    // put, before the display's event of the move comes in.
    cursorWindow_ = top;
    cursorX_ = shown.x;
    cursorY_ = shown.y;
    PublishPointerLocked();
  }
  // Called without the lock, with the same place that was just recorded.
  return host_.SetCursorPos(top, shown.x, shown.y);
}

int32_t WindowSystem::ShowCursor(bool show) {
  if (!IsWindowThread()) {
    return static_cast<int32_t>(RunOnWindowThread([this, show] { return ShowCursor(show); }));
  }
  int32_t count = 0;
  {
    std::lock_guard lock(mutex_);
    // Calls nest: from 0, two hides lead to -2, and it takes two shows to bring the pointer back.
    // The host hears of the first hide and the second show.
    cursorCount_ += show ? 1 : -1;
    count = cursorCount_;
  }
  // The display changes only when the count crosses from -1 to 0 or back.
  if (count == (show ? 0 : -1)) host_.CursorShown(show);
  return count;
}

bool WindowSystem::IsCursorShown() const {
  std::lock_guard lock(mutex_);
  return cursorCount_ >= 0;
}

// ---- Dropped files -------------------------------------------------------------------------

bool WindowSystem::DragAcceptFiles(Hwnd window, bool accept) {
  return Change(window, [&](Window& w) { w.acceptsFiles = accept; });
}

bool WindowSystem::AcceptsFiles(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w != nullptr && w->acceptsFiles;
}

bool WindowSystem::DropFiles(Hwnd window, std::vector<std::string> paths) {
  // An empty drop, or a window that did not ask for files, is refused before anything is stored.
  if (paths.empty() || !AcceptsFiles(window)) return false;
  Hdrop drop = 0;
  {
    std::lock_guard lock(mutex_);
    drop = nextDrop_++;
    // Stored before the message is posted, as the window thread may take the message and query the
    // files at once.
    drops_.emplace(drop, std::move(paths));
  }
  if (PostMessage(window, WM_DROPFILES, drop, 0)) return true;
  // The window went away in between. No message will lead to a release of the paths, so it is done
  // here.
  DragFinish(drop);
  return false;
}

uint32_t WindowSystem::DragQueryFileCount(Hdrop drop) const {
  std::lock_guard lock(mutex_);
  const auto it = drops_.find(drop);
  return it == drops_.end() ? 0 : static_cast<uint32_t>(it->second.size());
}

std::string WindowSystem::DragQueryFile(Hdrop drop, uint32_t index) const {
  std::lock_guard lock(mutex_);
  const auto it = drops_.find(drop);
  // An unknown drop or an index past the last file answers an empty string.
  if (it == drops_.end() || index >= it->second.size()) return {};
  return it->second[index];
}

void WindowSystem::DragFinish(Hdrop drop) {
  std::lock_guard lock(mutex_);
  // Releasing a drop a second time changes nothing.
  drops_.erase(drop);
}

// ---- Notification-area icons --------------------------------------------------------------

bool WindowSystem::AddTrayIcon(TrayIcon icon) {
  if (!IsWindow(icon.window)) return false;
  if (!IsWindowThread()) {
    return RunOnWindowThread([&] { return AddTrayIcon(icon) ? 1 : 0; }) != 0;
  }
  // Cut before the host gets it. The icon is this call's own copy, so the caller's text stays
  // whole.
  icon.tip = CutSjis(icon.tip, kTrayTipBytes);
  return host_.AddTrayIcon(icon);
}

bool WindowSystem::RemoveTrayIcon(Hwnd window, uint32_t id) {
  if (!IsWindowThread()) {
    return RunOnWindowThread([&] { return RemoveTrayIcon(window, id) ? 1 : 0; }) != 0;
  }
  // The window is not tested, so an icon can still be taken away after its window has gone.
  return host_.RemoveTrayIcon(window, id);
}

// ---- Device contexts -----------------------------------------------------------------------

gdi::DeviceContext* WindowSystem::GetDC(Hwnd window) {
  std::shared_ptr<ClientSurface> taken;
  {
    std::lock_guard lock(mutex_);
    Window* w = Find(window);
    // A window being destroyed gives out no new context, also not to its own WM_DESTROY handler.
    if (w == nullptr || w->destroying) return nullptr;
    if (w->surface == nullptr) {
      w->surface = std::make_shared<ClientSurface>();
      w->surface->window = window;
    }
    ClientSurface& surface = *w->surface;
    // The surface has a single context, so a second request before ReleaseDC is refused.
    if (surface.held) return nullptr;
    const int32_t width = w->ClientWidth();
    const int32_t height = w->ClientHeight();
    // The surface follows the client size when it is next asked for, not at the resize itself.
    if (surface.dib == nullptr || surface.dib->Width() != width ||
        surface.dib->Height() != height) {
      std::unique_ptr<gdi::Dib> resized = ResizedSurface(surface.dib.get(), width, height);
      // The old surface stays in the window and is not marked as held.
      if (resized == nullptr) return nullptr;
      surface.dib = std::move(resized);
      surface.framesSeen = 0;  // the presented frame is placed anew at the new size
    }
    // Made anew on the current pixels, so what the previous user selected into the context does
    // not carry over.
    surface.dc = gdi::DeviceContext(surface.dib.get());
    surface.held = true;
    // This second reference keeps the pixels alive if the window is destroyed while the context is
    // out.
    heldDcs_[&surface.dc] = w->surface;
    taken = w->surface;
    // Under the lock, as long as the window shows the presenter (it calls nothing of the
    // system's with its own locks held).
    if (w->presenter != nullptr) ShowPresented(*w->presenter, *taken->dib, taken->framesSeen);
  }
  return &taken->dc;
}

bool WindowSystem::ReleaseDC(Hwnd window, gdi::DeviceContext* dc) {
  {
    std::lock_guard lock(mutex_);
    const auto it = heldDcs_.find(dc);
    // An unknown context, or one of another window, is refused and stays held where it was.
    if (it == heldDcs_.end() || it->second->window != window) return false;
    // Taken before the entry is erased, which may have been the last other reference.
    const std::shared_ptr<ClientSurface> surface = it->second;
    heldDcs_.erase(it);
    surface->held = false;
    Window* w = Find(window);
    // The window was destroyed while its context was out: the context is given back, but there is
    // no window to hold a picture.
    if (w == nullptr || w->surface != surface) return false;
    // A copy is made at each release, with the next number.
    w->picture = PictureOf(*surface->dib, ++w->pictures);
  }
  host_.ClientDrawn(window);
  return true;
}

gdi::DeviceContext* WindowSystem::BeginPaint(Hwnd window, PaintStruct& paint) {
  // Cleared first, so that a refusal leaves a null context and an empty area.
  paint = {};
  paint.hdc = GetDC(window);
  if (paint.hdc != nullptr) paint.paint = GetClientRect(window);
  return paint.hdc;
}

bool WindowSystem::EndPaint(Hwnd window, const PaintStruct& paint) {
  // After a BeginPaint that was refused, the null context is not found among those held and the
  // answer is false.
  return ReleaseDC(window, paint.hdc);
}

bool WindowSystem::SetClientPresenter(Hwnd window, FramePresenter* presenter) {
  std::vector<FittingWatch> ended;
  {
    std::lock_guard lock(mutex_);
    Window* w = Find(window);
    if (w == nullptr) return false;
    // Watched from here on, under the lock: a change of the fitting, or the presenter's end, that
    // comes meanwhile waits for the window to show it.
    if (presenter != nullptr && watches_.count(presenter) == 0) {
      // One watch serves a presenter however many windows show it. The call tells its end apart
      // from a change of its fitting.
      watches_.emplace(presenter, presenter->WatchFitting([this, presenter](bool gone) {
        if (gone) {
          PresenterGone(presenter);
        } else {
          FittingChanged(presenter);
        }
      }));
    }
    w->presenter = presenter;
    if (presenter != nullptr) {
      // The window that was last given a presenter is the one the pointer is published for.
      presenterWindow_ = window;
    } else if (presenterWindow_ == window) {
      presenterWindow_ = 0;
    }
    // A presenter no window shows any more is no longer watched.
    for (auto it = watches_.begin(); it != watches_.end();) {
      // The window's new presenter is already in its record, so the one it replaced counts as
      // shown only if another window has it.
      const bool shown = std::any_of(windows_.begin(), windows_.end(), [&](const auto& entry) {
        return entry.second->presenter == it->first;
      });
      if (shown) {
        ++it;
        continue;
      }
      // Moved to the list outside the lock's scope, so that the watch is destroyed after the lock
      // is released.
      ended.push_back(std::move(it->second));
      it = watches_.erase(it);
    }
    PublishPointerLocked();
  }
  // The watches that ended go outside the lock.
  return true;
}

std::optional<PictureFitting> WindowSystem::ClientFitting(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  if (w == nullptr || w->presenter == nullptr) return std::nullopt;
  return w->presenter->Fitting();
}

std::shared_ptr<const ClientPicture> WindowSystem::GetClientPicture(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  // The picture is shared and constant: the caller may keep it after a newer one has taken its
  // place.
  return w == nullptr ? nullptr : w->picture;
}

// ---- Menus ---------------------------------------------------------------------------------

Hmenu WindowSystem::NewMenu(bool popup) {
  std::lock_guard lock(mutex_);
  const Hmenu handle = nextMenu_++;
  menus_[handle] = std::make_unique<Menu>();
  menus_[handle]->popup = popup;
  return handle;
}

Hmenu WindowSystem::CreateMenu() {
  return NewMenu(false);
}
Hmenu WindowSystem::CreatePopupMenu() {
  return NewMenu(true);
}

bool WindowSystem::DestroyMenu(Hmenu menu) {
  std::lock_guard lock(mutex_);
  return menus_.erase(menu) > 0;
}

bool WindowSystem::AppendMenu(Hmenu menu, const std::string& text, uint32_t id) {
  MenuItemInfo item;
  item.text = text;
  item.id = id;
  // A position of -1 means the end of the menu.
  return InsertMenuItem(menu, -1, item);
}

bool WindowSystem::InsertMenuItem(Hmenu menu, int32_t position, const MenuItemInfo& item) {
  std::lock_guard lock(mutex_);
  Menu* m = FindMenu(menu);
  if (m == nullptr) return false;
  // Any position outside the menu appends: 5 in a menu of three items gives the new item index 3.
  if (position < 0 || static_cast<size_t>(position) >= m->items.size()) {
    m->items.push_back(item);
  } else {
    m->items.insert(m->items.begin() + position, item);
  }
  return true;
}

bool WindowSystem::DeleteMenuItem(Hmenu menu, int32_t position) {
  std::lock_guard lock(mutex_);
  Menu* m = FindMenu(menu);
  if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size()) {
    return false;
  }
  m->items.erase(m->items.begin() + position);
  return true;
}

int32_t WindowSystem::GetMenuItemCount(Hmenu menu) const {
  std::lock_guard lock(mutex_);
  const Menu* m = FindMenu(menu);
  // -1 tells an unknown menu from an empty one; TrackPopupMenu tests for it.
  return m == nullptr ? -1 : static_cast<int32_t>(m->items.size());
}

std::optional<MenuItemInfo> WindowSystem::GetMenuItem(Hmenu menu, int32_t position) const {
  std::lock_guard lock(mutex_);
  const Menu* m = FindMenu(menu);
  if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size()) {
    return std::nullopt;
  }
  return m->items[static_cast<size_t>(position)];
}

bool WindowSystem::SetMenuItem(Hmenu menu, int32_t position, const MenuItemInfo& item) {
  std::lock_guard lock(mutex_);
  Menu* m = FindMenu(menu);
  if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size()) {
    return false;
  }
  // The host is not told of a changed item; DrawMenuBar does that for the window that shows the
  // menu.
  m->items[static_cast<size_t>(position)] = item;
  return true;
}

int32_t WindowSystem::FindMenuItem(Hmenu menu, uint32_t id) const {
  std::lock_guard lock(mutex_);
  const Menu* m = FindMenu(menu);
  if (m == nullptr) return -1;
  for (size_t i = 0; i < m->items.size(); ++i) {
    // Separators are passed over whatever their id. The first item with the id is answered.
    if (!m->items[i].separator && m->items[i].id == id) return static_cast<int32_t>(i);
  }
  return -1;
}

bool WindowSystem::IsPopupMenu(Hmenu menu) const {
  std::lock_guard lock(mutex_);
  const Menu* m = FindMenu(menu);
  return m != nullptr && m->popup;
}

bool WindowSystem::SetMenu(Hwnd window, Hmenu menu) {
  {
    std::lock_guard lock(mutex_);
    // 0 takes the menu off the window; any other handle must exist.
    if (menu != 0 && FindMenu(menu) == nullptr) return false;
  }
  return Change(window, [&](Window& w) { w.menu = menu; });
}

Hmenu WindowSystem::GetMenu(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w == nullptr ? 0 : w->menu;
}

bool WindowSystem::DrawMenuBar(Hwnd window) {
  if (!IsWindow(window)) return false;
  // Items are changed through the menu's handle, without a word to the windows that show it, so
  // the host is told here.
  host_.WindowChanged(window);
  return true;
}

std::vector<MenuItemInfo> WindowSystem::MenuItems(Hmenu menu) const {
  std::lock_guard lock(mutex_);
  const Menu* m = FindMenu(menu);
  return m == nullptr ? std::vector<MenuItemInfo>() : m->items;
}

bool WindowSystem::TrackPopupMenu(Hmenu menu, Hwnd owner) {
  if (GetMenuItemCount(menu) < 0 || !IsWindow(owner)) return false;
  if (!IsWindowThread()) {
    return RunOnWindowThread([this, menu, owner] { return TrackPopupMenu(menu, owner) ? 1 : 0; }) !=
           0;
  }
  // The menu comes where the pointer is on the screen, in the owner's coordinates as shown.
  ClientPoint at;
  {
    std::lock_guard lock(mutex_);
    Hwnd top = 0;
    ClientPoint origin;
    if (ClientOriginInTop(owner, top, origin)) {
      const ClientPoint inTop = CursorInTopLocked(top);
      const ClientPoint shownOrigin = ShownOriginLocked(top, owner, origin);
      // Stays in the view's pixels and is not turned into the picture's, because the display
      // places the menu.
      at = {inTop.x - shownOrigin.x, inTop.y - shownOrigin.y};
    }
  }
  // Called without the lock: the menu stays open until the player is done, and messages are served
  // meanwhile.
  const uint32_t chosen = host_.TrackPopupMenu(owner, menu, at);
  // A menu closed without a choice answers false, just as an unknown menu or owner does.
  if (chosen == 0) return false;
  // Posted, not sent, so that the command is handled from the loop after this call is through with
  // the menu.
  PostMessage(owner, WM_COMMAND, chosen, 0);
  return true;
}

// ---- Cursors -------------------------------------------------------------------------------

Hcursor WindowSystem::CreateCursor(CursorImage image) {
  std::lock_guard lock(mutex_);
  const Hcursor handle = nextCursor_++;
  // Shared, so that whoever took the picture can go on using it after DestroyCursor.
  cursors_[handle] = std::make_shared<const CursorImage>(std::move(image));
  return handle;
}

bool WindowSystem::DestroyCursor(Hcursor cursor) {
  std::vector<Hwnd> showing;
  {
    std::lock_guard lock(mutex_);
    if (cursors_.erase(cursor) == 0) return false;
    for (auto& [handle, window] : windows_) {
      if (window->cursor != cursor) continue;
      // Windows that showed the cursor go back to the standard arrow; the host hears of them once
      // the lock is free.
      window->cursor = 0;
      showing.push_back(handle);
    }
  }
  for (Hwnd window : showing) host_.WindowChanged(window);
  return true;
}

bool WindowSystem::SetWindowCursor(Hwnd window, Hcursor cursor) {
  {
    std::lock_guard lock(mutex_);
    // A handle that is not known is refused and the window keeps its cursor; 0 asks for the
    // standard arrow.
    if (cursor != 0 && cursors_.count(cursor) == 0) return false;
  }
  return Change(window, [cursor](Window& w) { w.cursor = cursor; });
}

Hcursor WindowSystem::GetWindowCursor(Hwnd window) const {
  std::lock_guard lock(mutex_);
  const Window* w = Find(window);
  return w == nullptr ? 0 : w->cursor;
}

std::shared_ptr<const CursorImage> WindowSystem::CursorPicture(Hcursor cursor) const {
  std::lock_guard lock(mutex_);
  const auto it = cursors_.find(cursor);
  return it == cursors_.end() ? nullptr : it->second;
}

// ---- Boxes ---------------------------------------------------------------------------------

void WindowSystem::SetBoxResponder(std::function<int32_t(const BoxRequest&)> responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void WindowSystem::SetDialogResponder(std::function<void(Hwnd, int32_t)> responder) {
  std::lock_guard lock(mutex_);
  dialogResponder_ = std::move(responder);
}

std::function<void(Hwnd, int32_t)> WindowSystem::DialogResponder() const {
  std::lock_guard lock(mutex_);
  return dialogResponder_;
}

void WindowSystem::SetFileDialogResponder(
    std::function<std::optional<std::string>(const FileDialogRequest&)> responder) {
  std::lock_guard lock(mutex_);
  fileResponder_ = std::move(responder);
}

void WindowSystem::SetFolderDialogResponder(
    std::function<std::optional<std::string>(const FolderDialogRequest&)> responder) {
  std::lock_guard lock(mutex_);
  folderResponder_ = std::move(responder);
}

namespace {

// A modal request answered by the responder when one is set, else by the host on the window
// thread (marshalled from other threads; nothing when the send is cancelled).
template <typename Request>
std::optional<std::string> RunChooser(
    WindowSystem& system,
    const std::function<std::optional<std::string>(const Request&)>& responder,
    const Request& request, std::optional<std::string> (WindowHost::*show)(const Request&)) {
  // A responder runs on the calling thread, without a dialog and without disabling the owner.
  if (responder) return responder(request);
  const auto run = [&] {
    // The owner takes no input while the dialog is open.
    ModalOwner hold(system, request.owner);
    return (system.Host().*show)(request);
  };
  if (system.IsWindowThread()) return run();
  std::optional<std::string> chosen;
  // A send carries back a number, so the path is passed through a variable that the waiting caller
  // keeps alive.
  system.RunOnWindowThread([&] {
    chosen = run();
    return intptr_t{0};
  });
  return chosen;
}

}  // namespace

std::optional<std::string> WindowSystem::ShowFileDialog(const FileDialogRequest& request) {
  std::function<std::optional<std::string>(const FileDialogRequest&)> responder;
  {
    std::lock_guard lock(mutex_);
    // Copied out, so that it is called without the lock and may itself use the system.
    responder = fileResponder_;
  }
  return RunChooser(*this, responder, request, &WindowHost::ShowFileDialog);
}

std::optional<std::string> WindowSystem::ShowFolderDialog(const FolderDialogRequest& request) {
  std::function<std::optional<std::string>(const FolderDialogRequest&)> responder;
  {
    std::lock_guard lock(mutex_);
    responder = folderResponder_;
  }
  return RunChooser(*this, responder, request, &WindowHost::ShowFolderDialog);
}

int32_t WindowSystem::MessageBox(Hwnd owner, const std::string& text, const std::string& caption,
                                 uint32_t type) {
  const BoxRequest box{owner, text, caption, type};
  // The end of the run answers first, then the responder; the player is asked when there is
  // neither.
  if (const std::optional<int32_t> answer = AnswerForEnd(box)) return *answer;
  std::function<int32_t(const BoxRequest&)> responder;
  {
    std::lock_guard lock(mutex_);
    responder = responder_;
  }
  if (responder) return responder(box);
  if (!IsWindowThread()) {
    // -1 is no button's value, so the caller can tell a box that could not be shown; a cancelled
    // send would give 0.
    if (SendsCancelled()) return -1;
    return static_cast<int32_t>(RunOnWindowThread([this, &box] { return ShowBox(box); }));
  }
  return ShowBox(box);
}

int32_t WindowSystem::ShowBox(const BoxRequest& box) {
  // Asked once more on the window thread, because the end may have been declared while the box
  // waited its turn.
  if (const std::optional<int32_t> answer = AnswerForEnd(box)) return *answer;
  ModalOwner hold(*this, box.owner);
  return host_.ShowMessageBox(box);
}

void WindowSystem::AnswerBoxesForEnd(std::shared_ptr<BoxEcho> echo) {
  {
    std::lock_guard lock(mutex_);
    // The first call counts; the echo of a later one is ignored.
    if (boxesEnded_) return;
    boxesEnded_ = true;
    endEcho_ = std::move(echo);
  }
  // A box that ShowBox found still wanted is open by the time the window thread gets here.
  QueueWork([this] {
    // The end was recorded before this work was queued, so AnswerForEnd gives the boxes already
    // open the same answers as those still to come.
    host_.EndBoxes([this](const BoxRequest& box) { return AnswerForEnd(box).value_or(IDOK); });
    return intptr_t{0};
  });
}

int32_t WindowSystem::EndAnswer(uint32_t type) {
  // The low four bits name the buttons: MB_YESNO with MB_ICONQUESTION is 0x24, which leaves 4 and
  // answers IDYES.
  switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDCANCEL;  // a retry would ask again
    case MB_ABORTRETRYIGNORE:
      return IDIGNORE;
    default:
      return IDOK;
  }
}

std::optional<int32_t> WindowSystem::AnswerForEnd(const BoxRequest& box) {
  std::shared_ptr<BoxEcho> echo;
  {
    std::lock_guard lock(mutex_);
    if (!boxesEnded_) return std::nullopt;
    // Copied under the lock and called outside it; the copy keeps the echo alive for the call.
    echo = endEcho_;
  }
  const int32_t answer = EndAnswer(box.type);
  if (echo) echo->Answered(box, answer);
  return answer;
}

ModalOwner::ModalOwner(WindowSystem& system, Hwnd owner)
    : system_(system), owner_(owner != 0 && system.IsEnabled(owner) ? owner : 0) {
  // An owner that is already disabled is not taken over. An outer box or dialog may hold it, and
  // enabling it when this one closes would give it input too early.
  if (owner_ != 0) system_.EnableWindow(owner_, false);
}

void ModalOwner::Release() {
  // Emptied first, so a second release does nothing.
  const Hwnd owner = std::exchange(owner_, 0);
  if (owner == 0) return;
  // Enabled before it is activated, so that the activation comes to a window that takes input.
  system_.EnableWindow(owner, true);
  // Released once the box or dialog is gone: the owner takes the activation back when no window
  // of ours has it (the closed one had it).
  if (system_.GetForegroundWindow() == 0) (void)system_.SetForegroundWindow(owner);
}

}  // namespace kvr::ui
