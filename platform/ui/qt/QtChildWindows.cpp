#include "platform/ui/qt/QtChildWindows.h"

#include <QFont>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gdi/FreeTypeRasterizer.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/FramePresenter.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/qt/QtControls.h"
#include "platform/ui/qt/QtKeepAbove.h"

namespace kvr::ui {

namespace {

// The Qt font of a window's font: the family the drawing functions map the face name to, so
// that a face looks the same in the game's picture and in the tool windows. The faces we map
// to have a cell as high as their em, so either sign of the height is the pixel size.
QFont QtFontOf(const FontSpec& spec) {
  QFont font(
      QString::fromStdString(gdi::FreeTypeRasterizer::FamilyOf(os::Cp932ToUtf8Lossy(spec.face))));
  constexpr int32_t kMaxPixels = 256;
  if (spec.height != 0) font.setPixelSize(std::clamp(std::abs(spec.height), 1, kMaxPixels));
  if (spec.weight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(spec.weight, 1, 1000)));
  font.setItalic(spec.italic);
  font.setUnderline(spec.underline);
  font.setStrikeOut(spec.strikeOut);
  return font;
}

}  // namespace

QtChildWindows::QtChildWindows(WindowSystem& system, std::function<QWidget*(Hwnd)> contentOf)
    : system_(system), contentOf_(std::move(contentOf)) {}

QWidget* QtChildWindows::WidgetOf(Hwnd window) const {
  const auto it = widgets_.find(window);
  return it == widgets_.end() ? nullptr : it->second.data();
}

QWidget* QtChildWindows::ContentOf(Hwnd window) const {
  if (QWidget* view = contentOf_(window)) return view;
  QWidget* widget = WidgetOf(window);
  QtWindowWidget* shown = WindowWidgetOf(widget);
  return shown != nullptr ? shown->Content() : widget;
}

bool QtChildWindows::Created(Hwnd window) {
  const Hwnd parent = system_.GetParent(window);
  const bool dialog = system_.GetClassName(window) == kDialogClass;
  if (parent == 0 && !dialog) return false;
  // A dialog's own window stands over the window that owns it.
  QWidget* inside = parent != 0 ? ContentOf(parent) : ContentOf(system_.GetOwner(window));
  if (parent != 0 && inside == nullptr) return true;
  if (inside != nullptr && parent == 0) inside = inside->window();
  QtWindowWidget* made = MakeWindowWidget(system_, window, inside);
  if (made == nullptr) return true;
  widgets_[window] = made->Widget();
  Place(window);
  return true;
}

bool QtChildWindows::Destroyed(Hwnd window) {
  const auto it = widgets_.find(window);
  if (it == widgets_.end()) return false;
  // A widget whose parent went first was deleted with it.
  delete it->second.data();
  widgets_.erase(it);
  dirty_.erase(window);
  shownFonts_.erase(window);
  return true;
}

// The place of a child of the main window follows the game picture: unscaled in a window, and
// scaled and centred with the picture in full screen.
void QtChildWindows::Place(Hwnd window) {
  QWidget* widget = WidgetOf(window);
  if (widget == nullptr) return;
  const WindowRect rect = system_.GetWindowRect(window);
  const Hwnd parent = system_.GetParent(window);
  // A top-level window is its frame's corner and its client size; the frame lies around it.
  const WindowRect size = parent != 0 ? rect : system_.GetClientRect(window);
  int32_t x = rect.left;
  int32_t y = rect.top;
  int32_t width = size.right - size.left;
  int32_t height = size.bottom - size.top;
  if (QWidget* view = parent != 0 ? contentOf_(parent) : nullptr) {
    const WindowRect game = system_.GetClientRect(parent);
    int32_t pictureWidth = game.right;
    const bool fitted = view->width() != game.right || view->height() != game.bottom;
    ViewRect fit =
        FramePresenter::FitRect(game.right, game.bottom, view->width(), view->height(), fitted);
    // Over a picture fitted into the screen, where the picture is: the menu bar that full screen
    // shows lies over the picture and moves nothing.
    if (const std::optional<PictureFitting> shown = system_.ClientFitting(parent);
        shown && shown->fullScreen && shown->Shown().width > 0) {
      fit = shown->Shown();
      pictureWidth = shown->pictureWidth;
    }
    const double scale = pictureWidth > 0 ? static_cast<double>(fit.width) / pictureWidth : 1.0;
    x = fit.x + static_cast<int32_t>(std::lround(x * scale));
    y = fit.y + static_cast<int32_t>(std::lround(y * scale));
    width = static_cast<int32_t>(std::lround(width * scale));
    height = static_cast<int32_t>(std::lround(height * scale));
  }
  QtWindowWidget* shown = WindowWidgetOf(widget);
  if (shown != nullptr) height = shown->ShownHeight(height);
  if (widget->isWindow() && shown != nullptr) {
    shown->PlaceWindow(QRect(x, y, width, height));
  } else {
    widget->setGeometry(x, y, width, height);
  }
  const bool enabled = system_.IsEnabled(window);
  if (shown != nullptr) {
    shown->SetInputEnabled(enabled);
  } else {
    widget->setEnabled(enabled);
  }
  const bool visible = system_.IsVisible(window);
  if (visible == widget->isHidden()) {
    widget->setVisible(visible);
    // Showing a dialog window activates it, as the desktop's own windows do.
    if (visible && widget->isWindow()) widget->activateWindow();
  }
  // Qt gives no focus to a hidden widget: a window that took the focus before it was shown
  // (a script thread shows a box and then focuses it) takes it now.
  if (visible && system_.GetFocus() == window && !widget->hasFocus())
    widget->setFocus(Qt::OtherFocusReason);
  if (widget->isWindow()) {
    KeepAbove(*widget, system_.IsTopMost(window));
  } else if (system_.IsTopMost(window)) {
    widget->raise();
  }
  ShowFont(window, *widget);
}

// The widget's children (a list's header and rows) take its font.
void QtChildWindows::ShowFont(Hwnd window, QWidget& widget) {
  const uintptr_t font = system_.GetFont(window);
  const auto shown = shownFonts_.find(window);
  if (font == (shown == shownFonts_.end() ? 0 : shown->second)) return;
  shownFonts_[window] = font;
  const std::optional<FontSpec> spec = system_.GetFontSpec(font);
  widget.setFont(spec ? QtFontOf(*spec) : QFont());
}

bool QtChildWindows::Changed(Hwnd window) {
  QWidget* widget = WidgetOf(window);
  if (widget == nullptr) return widgets_.count(window) != 0;
  // A control shown now shows what it holds now.
  if (system_.IsVisible(window) && widget->isHidden()) ShowContentNow(window);
  Place(window);
  if (QtWindowWidget* shown = WindowWidgetOf(widget)) shown->SyncWindow();
  return true;
}

void QtChildWindows::PlaceChildrenOf(Hwnd topWindow) {
  for (Hwnd child : system_.Children(topWindow)) Place(child);
}

void QtChildWindows::ContentChanged(Hwnd window) {
  if (widgets_.count(window) == 0) return;
  dirty_.insert(window);
  if (flushQueued_) return;
  flushQueued_ = true;
  QTimer::singleShot(0, &guard_, [this] { Flush(); });
}

void QtChildWindows::Flush() {
  flushQueued_ = false;
  const std::set<Hwnd> dirty = std::move(dirty_);
  dirty_.clear();
  for (Hwnd window : dirty) {
    if (QtWindowWidget* shown = WindowWidgetOf(WidgetOf(window))) shown->SyncContent();
  }
}

void QtChildWindows::ShowContentNow(Hwnd window) {
  if (dirty_.erase(window) == 0) return;
  if (QtWindowWidget* shown = WindowWidgetOf(WidgetOf(window))) shown->SyncContent();
}

bool QtChildWindows::Focus(Hwnd window) {
  QWidget* widget = WidgetOf(window);
  if (widget == nullptr) return false;
  // The player types into what the control holds now: its text and selection come first.
  ShowContentNow(window);
  if (!widget->hasFocus()) widget->setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace kvr::ui
