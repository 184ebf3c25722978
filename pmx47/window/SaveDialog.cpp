#include "pmx47/window/SaveDialog.h"

#include <cstring>

#include "platform/ui/WindowSystem.h"

namespace ui = kvr::ui;

namespace {

const std::string kNoPath;

// The filter's pairs of zero-terminated strings up to the empty one, as one block.
std::string FilterBlock(const char* filter) {
  std::string block;
  if (filter == nullptr) return block;
  for (const char* at = filter; *at != '\0'; at += std::strlen(at) + 1) {
    block.append(at);
    block.push_back('\0');
  }
  return block;
}

}  // namespace

SaveDialogRecord* SaveDialogProperty::Record() {
  return owner_ != nullptr ? &owner_->Record() : nullptr;
}

bool SaveDialogProperty::SetFlag(bool on, uint32_t bits) {
  SaveDialogRecord* record = Record();
  if (record == nullptr) return false;
  record->flags = on ? (record->flags | bits) : (record->flags & ~bits);
  return true;
}

bool SaveDialogInitFilter::Set(int32_t index) {
  if (Record() == nullptr) return false;
  Record()->filterIndex = index;
  return true;
}

bool SaveDialogCallBack::Set(SaveDialogHook hook) {
  if (Record() == nullptr) return false;
  Record()->hook = hook;
  return SetFlag(hook != nullptr, kExplorer | kEnableHook);
}

const std::string& SaveDialogPath::Get() {
  return owner_ != nullptr ? owner_->ChosenPath() : kNoPath;
}

SaveDialog::SaveDialog() {
  SaveDialogProperty* all[] = {&enableFilePath, &overwritePrompt, &createPrompt, &enableSizing,
                               &title,          &filter,          &initPath,     &defaultExtension,
                               &initFileName,   &initFilter,      &callBack,     &path};
  for (SaveDialogProperty* p : all) p->Attach(this);
}

bool SaveDialog::Show() {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  if (system == nullptr) return false;
  ui::FileDialogRequest request;
  request.title = record_.title != nullptr ? record_.title : "";
  request.filter = FilterBlock(record_.filter);
  request.filterIndex = record_.filterIndex;
  request.initialFolder = record_.initialFolder != nullptr ? record_.initialFolder : "";
  request.initialName = record_.initialName != nullptr ? record_.initialName : "";
  request.defaultExtension = record_.defaultExtension != nullptr ? record_.defaultExtension : "";
  request.overwritePrompt = (record_.flags & SaveDialogProperty::kOverwritePrompt) != 0;
  request.pathMustExist = (record_.flags & SaveDialogProperty::kPathMustExist) != 0;
  const std::optional<std::string> chosen = system->ShowFileDialog(request);
  if (!chosen) return false;
  chosen_ = *chosen;
  return true;
}
