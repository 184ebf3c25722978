/*
 * Collects the pages and settings of a property sheet and, on Show, turns them into one request
 * for the window system. The property objects store no values: each holds a pointer to its owner
 * and writes through it into the page's record or the sheet's header, answering false while
 * unbound. The constructors do that binding. Show reads the header and pages when called, so
 * settings must be made before it.
 */
#include "pmx47/window/PropertySheet.h"

#include "platform/ui/WindowSystem.h"

namespace ui = kvr::ui;

bool PropertySheetPageId::Set(int32_t templateId) {
  if (owner_ == nullptr) return false;
  // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
  owner_->record.templateId = templateId & 0xFFFF;
  return true;
}

bool PropertySheetPageProc::Set(ui::DialogProc proc) {
  if (owner_ == nullptr) return false;
  owner_->record.proc = proc;
  return true;
}

PropertySheetPage::PropertySheetPage() {
  id.Attach(this);
  proc.Attach(this);
}

PropertySheetPage::PropertySheetPage(int32_t templateId, ui::DialogProc dialogProc)
    : PropertySheetPage() {
  id.Set(templateId);
  proc.Set(dialogProc);
}

// Delegating to the default constructor binds id and proc to this new page. Only the record is
// copied, because copied properties would go on writing into the other page.
PropertySheetPage::PropertySheetPage(const PropertySheetPage& other) : PropertySheetPage() {
  record = other.record;
}

PropertySheetPage& PropertySheetPage::operator=(const PropertySheetPage& other) {
  record = other.record;
  return *this;
}

PropertySheetHeader* PropertySheetProperty::Header() {
  return owner_ != nullptr ? &owner_->Header() : nullptr;
}

bool PropertySheetProperty::SetFlag(bool on, uint32_t bits) {
  PropertySheetHeader* header = Header();
  if (header == nullptr) return false;
  header->flags = on ? (header->flags | bits) : (header->flags & ~bits);
  return true;
}

bool PropertySheetCallback::Set(ui::SheetCallback callback) {
  PropertySheetHeader* header = Header();
  if (header == nullptr) return false;
  header->callback = callback;
  // A null callback also clears kUseCallback, and Show passes a callback on only while that flag
  // is set.
  return SetFlag(callback != nullptr, kUseCallback);
}

bool PropertySheetInstance::Set(uintptr_t instance) {
  if (Header() == nullptr) return false;
  Header()->instance = instance;
  return true;
}

bool PropertySheetHWnd::Set(HWND parent) {
  if (Header() == nullptr) return false;
  Header()->parent = parent;
  return true;
}

bool PropertySheetCaption::Set(const char* text) {
  if (Header() == nullptr) return false;
  Header()->caption = text;
  return true;
}

PropertySheet::PropertySheet() {
  PropertySheetProperty* all[] = {&defaultFlag, &help,     &modeLess, &noApply, &wizard,
                                  &callback,    &instance, &hwnd,     &caption};
  for (PropertySheetProperty* p : all) p->Attach(this);
}

intptr_t PropertySheet::Show() {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  if (system == nullptr) return -1;
  ui::SheetRequest request;
  request.owner = header_.parent;
  // A caption that was never set is a null pointer here and is replaced by an empty text.
  request.caption = header_.caption != nullptr ? header_.caption : "";
  request.noApply = (header_.flags & PropertySheetProperty::kNoApplyNow) != 0;
  if ((header_.flags & PropertySheetProperty::kUseCallback) != 0)
    request.callback = header_.callback;
  for (PropertySheetPage& page : pages_) {
    // A page without an instance of its own takes the sheet's.
    if (page.record.instance == 0) page.record.instance = header_.instance;
    request.pages.push_back({page.record.templateId, page.record.proc, page.record.param});
  }
  return ui::PropertySheet(*system, request);
}
