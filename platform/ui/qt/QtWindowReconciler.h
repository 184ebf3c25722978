#pragma once

#include <QMargins>
#include <QTimer>
#include <functional>

#include "platform/ui/UiTypes.h"
#include "platform/ui/qt/WindowReconciler.h"

class QEvent;
class QWidget;

namespace kvr::ui {

class WindowSystem;

// One top-level widget's reconciler (WindowReconciler) on the program's display: its port to the
// window's record, the toolkit's widget and the X server, and the events that tell it what the
// display did. Window thread only.
class QtWindowReconciler : private WindowReconciler::Port {
 public:
  struct Owner {
    // The widget's own parts around the client area now (the menu bar above it).
    std::function<QMargins()> inside;
    // Whether the window is to cover the screen; empty for a window that never does.
    std::function<bool()> fullScreen;
    // The reconciler gives the window its size (the record's client size with the parts around
    // it) and its size limits; else the owner sizes the widget and the window keeps that size.
    bool sizes = false;
    // The record's client area changed size with the frame: the owner lays the widget out anew.
    std::function<void()> clientResized;
  };

  QtWindowReconciler(WindowSystem& system, Hwnd window, QWidget& widget, Owner owner);

  // The record or the owner's wish changed: asks for what differs.
  void Wish() { reconciler_.Wish(); }
  // Before the widget handles any of its events: what the display said of the window.
  void Heard(const QEvent& event);
  // Whether what the display shows of the window's geometry is the window's own: it is a window
  // (not covering the screen, nor on its way in or out) and the wish was reached or given up.
  bool Settled() const { return reconciler_.Settled(); }

 private:
  using Wanted = WindowReconciler::Wanted;
  using Seen = WindowReconciler::Seen;
  using Clock = WindowReconciler::Clock;

  Wanted Want() override;
  bool Minimized() override;
  bool ReportFrame(QMargins managers) override;
  void FrameFinal() override;
  bool ReportMoved(QPoint corner) override;
  bool ReportSize(QSize own) override;
  bool OnDisplay() override;
  bool Made() override;
  Seen Look() override;
  bool ManagerRuns() override;
  QRect Screen() override;
  std::optional<QMargins> LearntFrame(bool sizable) override;
  void NoteFrame(bool sizable, QMargins frame) override;
  void KeepAbove(bool above) override;
  void Limit(const Wanted& wish, bool covering) override;
  void Stand(const Wanted& wish, QRect place) override;
  bool Stands(QRect place) override;
  void Map(bool fullScreenState, std::optional<QPoint> corner) override;
  bool AskFullScreen(bool cover) override;
  bool AskGeometry(QPoint corner, std::optional<QSize> size) override;
  void Activate() override;
  void Raise() override;
  void Say(const std::string& line) override;
  Clock::time_point Now() override;
  void Arm(Clock::duration after) override;
  void Disarm() override;
  void PassLater() override;

  QMargins Inside() const;

  WindowSystem& system_;
  Hwnd window_;
  QWidget& widget_;
  Owner owner_;
  QTimer due_;
  bool passLater_ = false;
  // The window's size limits on the display are ones written directly, not the toolkit's.
  bool hintsAside_ = false;
  WindowReconciler reconciler_;
};

}  // namespace kvr::ui
