#include "platform/ui/qt/QtFileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <cstring>

#include "platform/ui/qt/QtText.h"

namespace kvr::ui {

namespace {

// The request's filter pairs (description, patterns separated by ';') as Qt's name filters.
QStringList NameFilters(const std::string& pairs) {
  QStringList filters;
  const char* at = pairs.c_str();
  const char* end = at + pairs.size();
  while (at < end && *at != '\0') {
    const QString description = FromSjis(at);
    at += std::strlen(at) + 1;
    if (at >= end) break;
    QString patterns = FromSjis(at);
    at += std::strlen(at) + 1;
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters.append(description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return filters;
}

}  // namespace

std::optional<std::string> RunSaveFileDialog(const FileDialogRequest& request, QWidget* owner) {
  QFileDialog dialog(owner, FromSjis(request.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!request.overwritePrompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = NameFilters(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const int chosen = std::max(1, request.filterIndex) - 1;
    if (chosen < filters.size()) dialog.selectNameFilter(filters[chosen]);
  }
  if (!request.initialFolder.empty()) dialog.setDirectory(FromSjis(request.initialFolder));
  if (!request.initialName.empty()) dialog.selectFile(FromSjis(request.initialName));
  if (!request.defaultExtension.empty())
    dialog.setDefaultSuffix(FromSjis(request.defaultExtension));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().first();
  if (request.pathMustExist && !QFileInfo(path).absoluteDir().exists()) return std::nullopt;
  return ToSjis(path);
}

std::optional<std::string> RunFolderDialog(const FolderDialogRequest& request, QWidget* owner) {
  QFileDialog dialog(owner, FromSjis(request.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!request.initialFolder.empty()) dialog.setDirectory(FromSjis(request.initialFolder));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ToSjis(dialog.selectedFiles().first());
}

}  // namespace kvr::ui
