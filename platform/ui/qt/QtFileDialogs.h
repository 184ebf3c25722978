#pragma once

#include <optional>
#include <string>

#include "platform/ui/WindowHost.h"

class QWidget;

namespace kvr::ui {

// Qt's own (not the desktop's) save-file and folder dialogs, the same on every desktop and under
// Xvfb. Paths come back as Shift-JIS, as the engine holds paths; nothing when cancelled.
std::optional<std::string> RunSaveFileDialog(const FileDialogRequest& request, QWidget* owner);
std::optional<std::string> RunFolderDialog(const FolderDialogRequest& request, QWidget* owner);

}  // namespace kvr::ui
