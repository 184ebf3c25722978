#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QSlider>
#include <QTabBar>
#include <QWidget>
#include <memory>

#include "platform/ui/qt/QtControls.h"
#include "platform/ui/qt/QtWindowReconciler.h"

namespace kvr::ui {

class QtMenuBar;
class WindowSystem;

// A push button, check box or radio button: a click goes to the button's model, whose check
// state the widget then shows (radio groups are the model's, not Qt's). It lives as long as its
// widget.
class QtButtonControl : public QObject, public QtWindowWidget {
 public:
  QtButtonControl(WindowSystem& system, Hwnd window, QWidget* parent);
  QWidget* Widget() override { return button_; }
  void SyncContent() override;
  void SyncWindow() override;

 private:
  QAbstractButton* button_;
};

// A group box: a framed caption that the other controls are drawn over.
class QtGroupBoxControl : public QObject, public QtWindowWidget {
 public:
  QtGroupBoxControl(WindowSystem& system, Hwnd window, QWidget* parent);
  QWidget* Widget() override { return box_; }
  void SyncWindow() override;

 private:
  QWidget* box_;
};

class QtComboControl : public QComboBox, public QtWindowWidget {
 public:
  QtComboControl(WindowSystem& system, Hwnd window, QWidget* parent);
  QWidget* Widget() override { return this; }
  void SyncContent() override;
  int ShownHeight(int height) override;

 private:
  bool syncing_ = false;
};

// A static text, or the icon or bitmap of a static control.
class QtStaticControl : public QLabel, public QtWindowWidget {
 public:
  QtStaticControl(WindowSystem& system, Hwnd window, QWidget* parent);
  QWidget* Widget() override { return this; }
  void SyncContent() override;
  void SyncWindow() override;
};

class QtTrackbarControl : public QSlider, public QtWindowWidget {
 public:
  QtTrackbarControl(WindowSystem& system, Hwnd window, QWidget* parent);
  QWidget* Widget() override { return this; }
  void SyncContent() override;

 private:
  bool syncing_ = false;
};

// A tab control: the strip of tabs along its top (or bottom) edge; the pages shown in its
// display area are its children.
class QtTabControl : public QWidget, public QtWindowWidget {
 public:
  QtTabControl(WindowSystem& system, Hwnd window, QWidget* parent);
  QWidget* Widget() override { return this; }
  void SyncContent() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceStrip();

  QTabBar* strip_;
  bool syncing_ = false;
};

// A dialog: a window of its own (owned by the window below it) or, for a property sheet's
// page, a child; its controls are children. Enter, Escape and closing go to the dialog, and a
// dialog window hears when the user activates it or another window (WM_ACTIVATE). A
// dialog window that owns a menu shows it as a menu bar above its client area (Alt and an access
// key open its pop-ups), and takes the keys of its accelerator table whatever control has the
// focus.
class QtDialogWindow : public QWidget, public QtWindowWidget {
 public:
  QtDialogWindow(WindowSystem& system, Hwnd window, QWidget* parent, bool child);
  QWidget* Widget() override { return this; }
  QWidget* Content() override { return client_ != nullptr ? client_ : this; }
  void SyncWindow() override;
  void PlaceWindow(const QRect& place) override;
  void SetInputEnabled(bool enabled) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The menu bar above the client area, the client area under it.
  void Arrange();
  int BarHeight() const;
  bool Sizable() const;
  // A key pressed anywhere in the dialog: true when the accelerator table took it.
  bool Accelerator(const QKeyEvent& event);

  QWidget* client_ = nullptr;  // top-level dialogs only
  QMenuBar* bar_ = nullptr;
  QtMenuBar* menu_ = nullptr;
  std::unique_ptr<QtWindowReconciler> place_;  // top-level dialogs only
  QSize clientSize_;
  bool arranging_ = false;
};

// A child window of a class without a widget of its own.
class QtPlainChild : public QWidget, public QtWindowWidget {
 public:
  QtPlainChild(WindowSystem& system, Hwnd window, QWidget* parent)
      : QWidget(parent), QtWindowWidget(system, window) {}
  QWidget* Widget() override { return this; }
};

}  // namespace kvr::ui
