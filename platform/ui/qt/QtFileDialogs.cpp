/*
 * Two blocking functions build a Qt file dialog from a request, run it and turn the first chosen
 * path into Shift-JIS. The save dialog steps in when the user accepts: it checks the folder, asks
 * about creating or replacing the file and then lets the request's callback refuse the choice. The
 * folder dialog is a plain QFileDialog without these checks.
 */
#include "platform/ui/qt/QtFileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QShowEvent>
#include <QStringList>
#include <algorithm>
#include <cstring>

#include "platform/ui/ControlTypes.h"
#include "platform/ui/qt/QtKeepAbove.h"
#include "platform/ui/qt/QtText.h"

namespace kvr::ui {

namespace {

// The dialog's own texts.
constexpr const char* kDefaultTitle = "名前を付けて保存";
constexpr const char* kNoFolderText =
    "フォルダー「%1」が見つかりません。\n名前を確かめてから、もう一度選んでください。";
constexpr const char* kCreateText = "「%1」というファイルはありません。\n作成しますか？";
constexpr const char* kReplaceText = "「%1」という名前のファイルが既にあります。\n置き換えますか？";

// The request's filter pairs (description, patterns separated by ';') as Qt's name filters. Qt
// reads the patterns from the parentheses at the end; the list shows the description alone.
QStringList NameFilters(const std::string& pairs) {
  QStringList filters;
  const char* at = pairs.c_str();
  const char* end = at + pairs.size();
  // Each pass takes two NUL-ended strings: "Text", "*.txt;*.log" becomes "Text (*.txt *.log)". An
  // empty description ends the list, and a last description without patterns is dropped.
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

// Qt's save dialog with the request's prompts and notifications: a choice that is refused or
// not confirmed leaves the dialog open for another.
class SaveFileDialog final : public QFileDialog {
 public:
  SaveFileDialog(const FileDialogRequest& request, QWidget* owner)
      : QFileDialog(owner, request.title.empty() ? QString::fromUtf8(kDefaultTitle)
                                                 : FromSjis(request.title)),
        request_(request) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // The replace prompt is this dialog's own, asked only when the request wants it.
    setOption(QFileDialog::DontConfirmOverwrite);
    setOption(QFileDialog::HideNameFilterDetails);
    SelectFilter();
    if (!request.initialFolder.empty()) setDirectory(FromSjis(request.initialFolder));
    if (!request.initialName.empty()) selectFile(FromSjis(request.initialName));
    if (!request.defaultExtension.empty()) setDefaultSuffix(FromSjis(request.defaultExtension));
    if (!request.resizable) setFixedSize(sizeHint());
    // The signals are connected after the first folder, name and filter are set, so setting these
    // up notifies nobody.
    if (!request.notify) return;
    connect(this, &QFileDialog::currentChanged,
            [this](const QString& path) { (void)Notify(CDN_SELCHANGE, path); });
    connect(this, &QFileDialog::directoryEntered,
            [this](const QString& folder) { (void)Notify(CDN_FOLDERCHANGE, folder); });
    connect(this, &QFileDialog::filterSelected,
            [this](const QString&) { (void)Notify(CDN_TYPECHANGE, QString()); });
  }

  void accept() override {
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return;
    const QFileInfo chosen(files.first());
    // A folder is opened, not chosen.
    if (chosen.isDir() || Confirmed(chosen)) QFileDialog::accept();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QFileDialog::showEvent(event);
    if (shown_) return;
    // A dialog that is hidden and shown again reports CDN_INITDONE just the first time.
    shown_ = true;
    (void)Notify(CDN_INITDONE, QString());
  }

 private:
  void SelectFilter() {
    const QStringList filters = NameFilters(request_.filter);
    if (filters.isEmpty()) return;
    setNameFilters(filters);
    // The index counts from 1: 3 picks filters[2], while 0 and below pick the first. One past the
    // end selects nothing and leaves Qt's own choice.
    const int chosen = std::max(1, request_.filterIndex) - 1;
    if (chosen < filters.size()) selectNameFilter(filters[chosen]);
  }

  // The callback comes last, so it hears CDN_FILEOK only for a choice that passed the folder check
  // and the prompts. Any answer but 0 refuses it.
  bool Confirmed(const QFileInfo& chosen) {
    if (request_.pathMustExist && !chosen.absoluteDir().exists()) {
      QMessageBox::warning(this, windowTitle(),
                           QString::fromUtf8(kNoFolderText).arg(chosen.absolutePath()));
      return false;
    }
    if (request_.createPrompt && !chosen.exists() && !Asked(kCreateText, chosen)) return false;
    if (request_.overwritePrompt && chosen.exists() && !Asked(kReplaceText, chosen)) return false;
    return Notify(CDN_FILEOK, chosen.absoluteFilePath()) == 0;
  }

  // No is the default button, so pressing Enter at once does not replace a file.
  bool Asked(const char* question, const QFileInfo& chosen) {
    return QMessageBox::question(
               this, windowTitle(), QString::fromUtf8(question).arg(chosen.fileName()),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  }

  // Without a callback the answer is 0, which Confirmed takes as consent.
  intptr_t Notify(int32_t code, const QString& path) {
    return request_.notify ? request_.notify(code, ToSjis(path)) : 0;
  }

  // Held by reference: the request must outlive the dialog, as it does in RunSaveFileDialog, where
  // the dialog ends before the function returns.
  const FileDialogRequest& request_;
  bool shown_ = false;
};

}  // namespace

std::optional<std::string> RunSaveFileDialog(const FileDialogRequest& request, QWidget* owner) {
  SaveFileDialog dialog(request, owner);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ToSjis(dialog.selectedFiles().first());
}

std::optional<std::string> RunFolderDialog(const FolderDialogRequest& request, QWidget* owner) {
  QFileDialog dialog(owner, FromSjis(request.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!request.initialFolder.empty()) dialog.setDirectory(FromSjis(request.initialFolder));
  if (request.topMost) KeepAbove(dialog, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return ToSjis(dialog.selectedFiles().first());
}

}  // namespace kvr::ui
