#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "platform/ui/Dialogs.h"
#include "pmx47/window/WindowControl.h"

class PropertySheet;
class PropertySheetPage;

// What a page is made of: its dialog template, its dialog procedure and parameter.
struct PropertySheetPageRecord {
  int32_t templateId = 0;
  kvr::ui::DialogProc proc = nullptr;
  intptr_t param = 0;
  uintptr_t instance = 0;
};

class PropertySheetPageProperty {
 public:
  virtual ~PropertySheetPageProperty() = default;
  virtual void Attach(PropertySheetPage* owner) { owner_ = owner; }

 protected:
  PropertySheetPage* owner_ = nullptr;
};
class PropertySheetPageId : public PropertySheetPageProperty {
 public:
  bool Set(int32_t templateId);
};
class PropertySheetPageProc : public PropertySheetPageProperty {
 public:
  bool Set(kvr::ui::DialogProc proc);
};

// One page of a property sheet, copied into the sheet when added.
class PropertySheetPage {
 public:
  PropertySheetPage();
  PropertySheetPage(int32_t templateId, kvr::ui::DialogProc proc);
  PropertySheetPage(const PropertySheetPage& other);
  PropertySheetPage& operator=(const PropertySheetPage& other);

  PropertySheetPageRecord record;
  PropertySheetPageId id;
  PropertySheetPageProc proc;
};

// The sheet's header: flags, instance, parent, caption and callback.
struct PropertySheetHeader {
  uint32_t flags = 0;
  uintptr_t instance = 0;
  HWND parent = 0;
  const char* caption = nullptr;
  kvr::ui::SheetCallback callback = nullptr;
};

class PropertySheetProperty {
 public:
  static constexpr uint32_t kUseCallback = 0x100;
  static constexpr uint32_t kNoApplyNow = 0x80;

  virtual ~PropertySheetProperty() = default;
  virtual void Attach(PropertySheet* owner) { owner_ = owner; }
  // Sets or clears flag bits of the header.
  bool SetFlag(bool on, uint32_t bits);

 protected:
  PropertySheetHeader* Header();

  PropertySheet* owner_ = nullptr;
};
class PropertySheetDefault : public PropertySheetProperty {};
class PropertySheetHelp : public PropertySheetProperty {};
class PropertySheetModeLess : public PropertySheetProperty {};
class PropertySheetNoApply : public PropertySheetProperty {};
class PropertySheetWizard : public PropertySheetProperty {};
class PropertySheetCallback : public PropertySheetProperty {
 public:
  bool Set(kvr::ui::SheetCallback callback);
};
class PropertySheetInstance : public PropertySheetProperty {
 public:
  bool Set(uintptr_t instance);
};
class PropertySheetHWnd : public PropertySheetProperty {
 public:
  bool Set(HWND parent);
};
// The caption is kept by pointer: the caller keeps it alive until the sheet has been shown.
class PropertySheetCaption : public PropertySheetProperty {
 public:
  bool Set(const char* caption);
};

// A modal property sheet of dialog-template pages, built on the stack, filled, shown once.
// Window thread (marshalled there otherwise).
class PropertySheet {
 public:
  PropertySheet();
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  void AddPage(const PropertySheetPage& page) { pages_.push_back(page); }
  // 1 when the sheet was closed with OK (or applied), 0 when cancelled, -1 on error.
  intptr_t Show();
  PropertySheetHeader& Header() { return header_; }
  size_t PageCount() const { return pages_.size(); }

  PropertySheetDefault defaultFlag;
  PropertySheetHelp help;
  PropertySheetModeLess modeLess;
  PropertySheetNoApply noApply;
  PropertySheetWizard wizard;
  PropertySheetCallback callback;
  PropertySheetInstance instance;
  PropertySheetHWnd hwnd;
  PropertySheetCaption caption;

 private:
  std::list<PropertySheetPage> pages_;
  PropertySheetHeader header_;
};
