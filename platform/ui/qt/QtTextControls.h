#pragma once

#include <QLineEdit>
#include <QTextEdit>
#include <cstdint>

#include "platform/ui/qt/QtControls.h"

namespace kvr::ui {

class WindowSystem;
class TextControl;

// The rich edit, and the multi-line edit control: the player types in the widget (through the
// input method too); each change is handed to the control's model, which may cut it to the
// limit, and the widget then shows the model's text again.
class QtTextEditControl : public QTextEdit, public QtWindowWidget {
 public:
  QtTextEditControl(WindowSystem& system, Hwnd window, QWidget* parent);
  QWidget* Widget() override { return this; }
  void SyncContent() override;
  void SyncWindow() override;

 private:
  TextControl* Model() const;
  void ShowModelText();
  void ShowColors(size_t first, size_t last);
  void ShowSelection();
  void TakeEdit();
  void TakeSelection();

  uint64_t shownRevision_ = ~uint64_t{0};
  bool syncing_ = false;
};

// The single-line edit control.
class QtLineEditControl : public QLineEdit, public QtWindowWidget {
 public:
  QtLineEditControl(WindowSystem& system, Hwnd window, QWidget* parent);
  QWidget* Widget() override { return this; }
  void SyncContent() override;
  void SyncWindow() override;

 private:
  TextControl* Model() const;
  void TakeEdit(const QString& text);

  uint64_t shownRevision_ = ~uint64_t{0};
  bool syncing_ = false;
};

}  // namespace kvr::ui
