/*
 * Shows a folder browser from the settings in a SelectDirRecord, which the property objects fill
 * through their owner. Show passes the callback and its data along with the request, and the
 * default callback uses that data to preselect a folder. The result goes into the owner's path,
 * and SelectDirSelect copies it from there into a string common to all instances.
 */
#include "pmx47/window/SelectDir.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"

namespace ui = kvr::ui;

namespace {

// The chosen folder of every SelectDir.
std::string& SharedSelection() {
  static std::string selection;
  return selection;
}

}  // namespace

SelectDirRecord* SelectDirProperty::Record() {
  return owner_ != nullptr ? &owner_->Record() : nullptr;
}

bool SelectDirProperty::SetFlag(bool on, uint32_t bits) {
  SelectDirRecord* record = Record();
  if (record == nullptr) return false;
  record->flags = on ? (record->flags | bits) : (record->flags & ~bits);
  return true;
}

bool SelectDirTitle::Set(const char* text) {
  if (Record() == nullptr) return false;
  Record()->title = text;
  return true;
}

bool SelectDirInit::Set(const char* folder) {
  if (Record() == nullptr) return false;
  // Only the pointer is stored, as the integer a callback receives, so the text must outlive Show.
  Record()->data = reinterpret_cast<intptr_t>(folder);
  return true;
}

bool SelectDirCallBack::Set(ui::BrowseCallback callback) {
  if (Record() == nullptr) return false;
  Record()->callback = callback != nullptr ? callback : &SelectDir::DefaultCallback;
  return true;
}

const std::string& SelectDirSelect::Get() {
  // Reading refreshes the shared string from this owner, so a reference obtained earlier through
  // another SelectDir changes too.
  if (owner_ != nullptr) SharedSelection() = owner_->PathBuffer();
  return SharedSelection();
}

int32_t SelectDir::DefaultCallback(HWND browser, uint32_t message, intptr_t, intptr_t data) {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  // The selection can be set only once the browser reports itself initialised; the 1 says that
  // data is a path, not an item identifier list.
  if (message == ui::BFFM_INITIALIZED && data != 0 && system != nullptr) {
    system->SendMessage(browser, ui::BFFM_SETSELECTIONA, 1, data);
  }
  return 0;
}

SelectDir::SelectDir() {
  record_.callback = &DefaultCallback;
  SelectDirProperty* all[] = {&edit,  &noNetwork, &networkOnly, &systemOnly, &printerOnly,
                              &title, &init,      &callBack,    &select};
  for (SelectDirProperty* p : all) p->Attach(this);
}

bool SelectDir::Show() {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  if (system == nullptr) return false;
  ui::FolderDialogRequest request;
  request.title = record_.title != nullptr ? record_.title : "";
  request.editBox = (record_.flags & SelectDirProperty::kEditBox) != 0;
  const std::optional<std::string> chosen =
      ui::BrowseForFolder(*system, request, record_.callback, record_.data);
  // A cancelled browse leaves the previous path in place.
  if (!chosen) return false;
  path_ = *chosen;
  return true;
}
