/*
 * Gathers the settings of a save dialog in one SaveDialogRecord and turns them into a request to
 * the window system. The property objects write through their owner into that record, and Show
 * reads it afresh at every call, so they must be set beforehand and the texts they point at must
 * still be alive then. With a hook enabled, Show also keeps a second, unseen dialog alive around
 * the call and relays notifications to the hook through it. A chosen path lands in the owner's
 * string, where SaveDialogPath reads it.
 */
#include "pmx47/window/SaveDialog.h"

#include <cstring>
#include <optional>

#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"

namespace ui = kvr::ui;

namespace {

// SaveDialogPath::Get returns a reference, so its unbound case needs a string that outlives the
// call.
const std::string kNoPath;

// The filter's pairs of zero-terminated strings up to the empty one, as one block.
std::string FilterBlock(const char* filter) {
  std::string block;
  if (filter == nullptr) return block;
  // Copies each string with its terminator: "Text", "*.txt", "" becomes 11 characters, 4 + 1 and 5
  // + 1. The empty string is the only stop, so a filter lacking it would be read past its end.
  for (const char* at = filter; *at != '\0'; at += std::strlen(at) + 1) {
    block.append(at);
    block.push_back('\0');
  }
  return block;
}

// The hook's dialog: empty and never shown (the file dialog itself belongs to the display). Its
// parameter is the record, which holds the hook.
constexpr ui::DialogTemplate kHookDialog{0, "", 0, 0, 0, 0, 0, "", 9, {}};

intptr_t HookProcedure(ui::Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Only WM_INITDIALOG carries the record in lParam; with other messages lParam has another
  // meaning, so the record is read back from the dialog's stored parameter.
  const intptr_t param =
      message == ui::WM_INITDIALOG ? lParam : ui::DialogParam(*ui::WindowSystem::Current(), dialog);
  const auto* record = reinterpret_cast<const SaveDialogRecord*>(param);
  if (record == nullptr || record->hook == nullptr) return 0;
  return static_cast<intptr_t>(record->hook(dialog, message, wParam, lParam));
}

// The hook's dialog for the length of one Show; it hears what the player does.
class HookDialog {
 public:
  HookDialog(ui::WindowSystem& system, SaveDialogRecord& record)
      : system_(system),
        record_(record),
        dialog_(ui::CreateDialogWindow(system, kHookDialog, /*parent=*/0, &HookProcedure,
                                       reinterpret_cast<intptr_t>(&record), /*child=*/false)) {}
  ~HookDialog() {
    if (dialog_ != 0) system_.DestroyWindow(dialog_);
  }
  HookDialog(const HookDialog&) = delete;
  HookDialog& operator=(const HookDialog&) = delete;

  // Sends the notification and waits for the answer, so the record on the stack and the path's
  // characters stay valid while the hook reads them. Without a dialog the answer is 0.
  intptr_t Notify(int32_t code, const std::string& path) {
    if (dialog_ == 0) return 0;
    ui::FileNotify notify;
    notify.header = {dialog_, 0, code};
    notify.record = reinterpret_cast<intptr_t>(&record_);
    notify.path = path.c_str();
    return system_.SendMessage(dialog_, ui::WM_NOTIFY, 0, reinterpret_cast<intptr_t>(&notify));
  }

 private:
  ui::WindowSystem& system_;
  SaveDialogRecord& record_;
  const ui::Hwnd dialog_;
};

}  // namespace

SaveDialogRecord* SaveDialogProperty::Record() {
  return owner_ != nullptr ? &owner_->Record() : nullptr;
}

bool SaveDialogProperty::SetFlag(bool on, uint32_t bits) {
  SaveDialogRecord* record = Record();
  if (record == nullptr) return false;
  // Changes only the given bits, since all flag properties share one word: 0x2 with 0x800 turned
  // on gives 0x802.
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

// Called off the window thread, it runs itself again there and turns the numeric result back into
// a bool. When it returns false, chosen_ keeps the path of an earlier success.
bool SaveDialog::Show() {
  ui::WindowSystem* system = ui::WindowSystem::Current();
  if (system == nullptr) return false;
  // The hook's dialog is a window: it lives on the window thread with the file dialog.
  if (!system->IsWindowThread()) return system->RunOnWindowThread([this] { return Show(); }) != 0;
  ui::FileDialogRequest request;
  request.title = record_.title != nullptr ? record_.title : "";
  request.filter = FilterBlock(record_.filter);
  request.filterIndex = record_.filterIndex;
  request.initialFolder = record_.initialFolder != nullptr ? record_.initialFolder : "";
  request.initialName = record_.initialName != nullptr ? record_.initialName : "";
  request.defaultExtension = record_.defaultExtension != nullptr ? record_.defaultExtension : "";
  request.overwritePrompt = (record_.flags & SaveDialogProperty::kOverwritePrompt) != 0;
  request.createPrompt = (record_.flags & SaveDialogProperty::kCreatePrompt) != 0;
  request.pathMustExist = (record_.flags & SaveDialogProperty::kPathMustExist) != 0;
  const bool hooked =
      record_.hook != nullptr && (record_.flags & SaveDialogProperty::kEnableHook) != 0;
  // A hooked dialog keeps its size unless sizing is asked for.
  request.resizable = !hooked || (record_.flags & SaveDialogProperty::kEnableSizing) != 0;
  // Declared outside the branch because the lambda below holds a reference to it: it must live
  // until ShowFileDialog has returned.
  std::optional<HookDialog> hook;
  if (hooked) {
    hook.emplace(*system, record_);
    request.notify = [&hook](int32_t code, const std::string& path) {
      return hook->Notify(code, path);
    };
  }
  const std::optional<std::string> chosen = system->ShowFileDialog(request);
  if (!chosen) return false;
  chosen_ = *chosen;
  return true;
}
