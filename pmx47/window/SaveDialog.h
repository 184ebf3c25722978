#pragma once

#include <cstdint>
#include <string>

#include "pmx47/window/WindowControl.h"

class SaveDialog;

// Hook procedure of the save dialog, the procedure of a dialog of its own while the file dialog
// is open: WM_INITDIALOG (lParam: the SaveDialogRecord), then WM_NOTIFY with a ui::FileNotify
// for each CDN_ notification; a non-zero DM_SETMSGRESULT for CDN_FILEOK keeps the file dialog
// open.
using SaveDialogHook = uintptr_t (*)(HWND dialog, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam);

// What the save dialog is asked: texts are kept by pointer until the dialog has been shown.
struct SaveDialogRecord {
  uint32_t flags = 0;
  const char* title = nullptr;
  const char* filter = nullptr;  // pairs of zero-terminated strings ending in an empty one
  const char* initialFolder = nullptr;
  const char* defaultExtension = nullptr;
  const char* initialName = nullptr;
  int32_t filterIndex = 0;
  SaveDialogHook hook = nullptr;
};

class SaveDialogProperty {
 public:
  static constexpr uint32_t kOverwritePrompt = 0x2;
  static constexpr uint32_t kEnableHook = 0x20;
  static constexpr uint32_t kPathMustExist = 0x800;
  static constexpr uint32_t kCreatePrompt = 0x2000;
  static constexpr uint32_t kExplorer = 0x80000;
  static constexpr uint32_t kEnableSizing = 0x800000;

  virtual ~SaveDialogProperty() = default;
  virtual void Attach(SaveDialog* owner) { owner_ = owner; }

 protected:
  SaveDialogRecord* Record();
  bool SetFlag(bool on, uint32_t bits);

  SaveDialog* owner_ = nullptr;
};

template <uint32_t Bits>
class SaveDialogFlag : public SaveDialogProperty {
 public:
  bool Set(bool on) { return SetFlag(on, Bits); }
};
class SaveDialogEnableFilePath : public SaveDialogFlag<SaveDialogProperty::kPathMustExist> {};
class SaveDialogOverWritePrompt : public SaveDialogFlag<SaveDialogProperty::kOverwritePrompt> {};
class SaveDialogCreatePrompt : public SaveDialogFlag<SaveDialogProperty::kCreatePrompt> {};
class SaveDialogEnableSizing : public SaveDialogFlag<SaveDialogProperty::kEnableSizing> {};

// A text field of the record, kept by pointer.
template <const char* SaveDialogRecord::*Field>
class SaveDialogText : public SaveDialogProperty {
 public:
  bool Set(const char* text) {
    if (Record() == nullptr) return false;
    Record()->*Field = text;
    return true;
  }
};
class SaveDialogTitle : public SaveDialogText<&SaveDialogRecord::title> {};
class SaveDialogFilter : public SaveDialogText<&SaveDialogRecord::filter> {};
class SaveDialogInitPath : public SaveDialogText<&SaveDialogRecord::initialFolder> {};
class SaveDialogDefaultExtention : public SaveDialogText<&SaveDialogRecord::defaultExtension> {};
class SaveDialogInitFileName : public SaveDialogText<&SaveDialogRecord::initialName> {};

class SaveDialogInitFilter : public SaveDialogProperty {
 public:
  bool Set(int32_t index);
};
class SaveDialogCallBack : public SaveDialogProperty {
 public:
  // A hook also sets the explorer and hook flags; null clears them and the hook.
  bool Set(SaveDialogHook hook);
};
class SaveDialogPath : public SaveDialogProperty {
 public:
  // The path chosen by the last successful Show; empty when unbound.
  const std::string& Get();
};

// The save-file dialog (modal, window thread; marshalled there otherwise).
class SaveDialog {
 public:
  SaveDialog();
  SaveDialog(const SaveDialog&) = delete;
  SaveDialog& operator=(const SaveDialog&) = delete;

  // True when a path was chosen (kept in `path`); false when cancelled.
  bool Show();
  SaveDialogRecord& Record() { return record_; }
  const std::string& ChosenPath() const { return chosen_; }

  SaveDialogEnableFilePath enableFilePath;
  SaveDialogOverWritePrompt overwritePrompt;
  SaveDialogCreatePrompt createPrompt;
  SaveDialogEnableSizing enableSizing;
  SaveDialogTitle title;
  SaveDialogFilter filter;
  SaveDialogInitPath initPath;
  SaveDialogDefaultExtention defaultExtension;
  SaveDialogInitFileName initFileName;
  SaveDialogInitFilter initFilter;
  SaveDialogCallBack callBack;
  SaveDialogPath path;

 private:
  SaveDialogRecord record_;
  std::string chosen_;
};
