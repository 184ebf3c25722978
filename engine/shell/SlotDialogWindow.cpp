/*
 * Puts the slot dialog model on screen as a modal window and turns window messages into calls on
 * it. Run opens the model, then blocks in the dialog loop; the static procedure finds the object
 * again from the dialog's parameter and passes on button clicks, tab changes and timer ticks.
 * Whatever changes the model is followed by Show, which copies the model's rows into the controls.
 * The window ends itself once the model's state is closed, whether by a click or by a later tick.
 */
#include "engine/shell/SlotDialogWindow.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/shell/ModalDialog.h"
#include "platform/os/CodePage.h"
#include "platform/ui/ControlTypes.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WindowSystem.h"
#include "pmx47/base/File.h"
#include "pmx47/graphics/Bitmap.h"

namespace ui = kvr::ui;

namespace {

// Client size: the tab strip fills 440 by 430 of it, and the cancel button sits below, down to y
// 457.
constexpr int32_t kWidth = 445;
constexpr int32_t kHeight = 485;

std::string Sjis(const char* utf8) {
  return os::Utf8ToCp932Lossy(utf8);
}

// `at` holds edges, not a size: {360, 433, 435, 457} makes a control 75 wide and 24 high. Every
// control made here is a visible child, so `style` carries only what is particular to it.
ui::Hwnd Create(ui::WindowSystem& system, ui::Hwnd parent, const char* className,
                const std::string& text, int32_t id, const ui::WindowRect& at, uint32_t style,
                uintptr_t font, uint32_t exStyle = 0) {
  ui::WindowCreate create;
  create.className = className;
  create.title = text;
  create.x = at.left;
  create.y = at.top;
  create.width = at.right - at.left;
  create.height = at.bottom - at.top;
  create.style = style | ui::WS_CHILD | ui::WS_VISIBLE;
  create.exStyle = exStyle;
  create.parent = parent;
  create.id = id;
  const ui::Hwnd made = system.CreateWindow(create);
  (void)system.SendMessage(made, ui::WM_SETFONT, font, 0);
  return made;
}

// The lines of a multi-line field's text (CR LF or LF between them).
std::vector<std::string> LinesOf(const std::string& text) {
  // Blank lines keep their place, since SlotFiles::CommentText goes by a line's index.
  // "a\r\n\r\nb" gives "a", "" and "b"; an empty text gives one empty line.
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// The thumbnail file as a picture for a static control; nothing when it cannot be read.
std::optional<ui::IconImage> LoadPicture(const std::string& path) {
  Bitmap bitmap;
  LoadRequest request;
  request.name = path;
  // Only 24-bit pictures pass, because the loop below steps three bytes a pixel.
  if (path.empty() || !bitmap.Load(request) || bitmap.BitsPerPixel() != 24) return std::nullopt;
  ui::IconImage image{bitmap.Width(), bitmap.Height(), {}};
  image.argb.reserve(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* p = bitmap.Row(y);
    for (int32_t x = 0; x < image.width; ++x, p += 3) {
      // The row's bytes run blue, green, red, and alpha is set to opaque: 0x10, 0x20, 0x30 become
      // 0xFF302010.
      image.argb.push_back(0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    }
  }
  return image;
}

}  // namespace

SlotDialogWindow::~SlotDialogWindow() {
  ReleasePictures();
  ReleaseFonts();
}

void SlotDialogWindow::Run(ui::Hwnd owner, bool saveMode) {
  // Before the window exists, because Init takes the title and button captions from the model's
  // mode and Show reads the rows of its first page.
  model_.Open(saveMode);
  (void)ui::DialogBox(system_, kTemplateId, owner, &Procedure, reinterpret_cast<intptr_t>(this));
  // Without a user the dialog ends at once; a function already handed still runs on the script
  // thread, and the model forgets it.
  if (model_.GetState() == SlotDialog::State::kOpen) model_.Cancel();
  ReleasePictures();
  // No window shows the fonts any more.
  ReleaseFonts();
}

intptr_t SlotDialogWindow::Procedure(ui::Hwnd dialog, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam) {
  ui::WindowSystem& system = *ui::WindowSystem::Current();
  // WM_INITDIALOG brings the pointer that Run handed to DialogBox; later messages look it up from
  // the dialog. One that comes before it is set finds null and is left unhandled.
  auto* self = reinterpret_cast<SlotDialogWindow*>(
      message == ui::WM_INITDIALOG ? lParam : ui::DialogParam(system, dialog));
  if (self == nullptr) return 0;
  switch (message) {
    case ui::WM_INITDIALOG:
      self->Init(dialog);
      return 1;
    case ui::WM_COMMAND:
      self->Command(static_cast<uint32_t>(ui::LowWord(wParam)));
      return 1;
    case ui::WM_NOTIFY: {
      const auto* header = reinterpret_cast<const ui::NotifyHeader*>(lParam);
      if (header != nullptr && header->code == ui::TCN_SELCHANGE) {
        // The model ignores a page outside 0 to 9, so with no tab selected Show repeats the page
        // it had.
        self->model_.ShowPage(
            static_cast<int32_t>(system.SendMessage(self->Item(kTabId), ui::TCM_GETCURSEL, 0, 0)));
        self->Show();
      }
      return 1;
    }
    case ui::WM_TIMER:
      if (wParam == kTimerId) self->Tick();
      return 1;
    default:
      return 0;
  }
}

ui::Hwnd SlotDialogWindow::Item(int32_t id) const {
  return system_.GetDlgItem(dialog_, id);
}

void SlotDialogWindow::CreateFonts() {
  const auto gothic = [this](int32_t height) {
    return system_.CreateFont({.face = "MS Gothic", .height = height, .weight = 400});
  };
  textFont_ = gothic(12);
  smallFont_ = gothic(10);
  buttonFont_ = gothic(14);
}

// Zeroing each handle lets both Run and the destructor call this without destroying a font twice.
void SlotDialogWindow::ReleaseFonts() {
  for (uintptr_t* font : {&textFont_, &smallFont_, &buttonFont_}) {
    if (*font != 0) (void)system_.DestroyFont(*font);
    *font = 0;
  }
}

// The order matters: the controls are given the fonts as they are made, and Show needs the
// controls to exist.
void SlotDialogWindow::Init(ui::Hwnd dialog) {
  dialog_ = dialog;
  CreateFonts();
  (void)system_.SendMessage(dialog, ui::WM_SETFONT, smallFont_, 0);
  system_.SetWindowText(dialog, Sjis(model_.SaveMode() ? "データセーブ" : "データロード"));
  system_.SetClientSize(dialog, kWidth, kHeight);
  // Centred once it has its size: centred before, it would grow from its corner.
  ui::CentreWindow(system_, dialog, system_.GetOwner(dialog));
  CreateControls();
  Show();
  (void)system_.SetTimer(dialog, kTimerId, kTimerMs);
}

// The row controls are the dialog's own children, laid over the tab strip's page area, so
// their commands reach the dialog directly.
void SlotDialogWindow::CreateControls() {
  (void)Create(system_, dialog_, ui::kButtonClass, Sjis("キャンセル"), kCancelId,
               {360, 433, 435, 457}, ui::WS_TABSTOP, textFont_);
  const ui::Hwnd tab =
      Create(system_, dialog_, ui::kTabControlClass, "", kTabId, {0, 0, 440, 430}, 0, smallFont_);
  for (int32_t page = 0; page < SlotDialog::kPageCount; ++page) {
    char text[16];
    std::snprintf(text, sizeof(text), "%2d", page + 1);
    ui::TabItemRecord item;
    item.mask = ui::TCIF_TEXT;
    item.text = text;
    (void)system_.SendMessage(tab, ui::TCM_INSERTITEM, static_cast<uintptr_t>(page),
                              reinterpret_cast<intptr_t>(&item));
  }
  const std::string action = Sjis(model_.SaveMode() ? "セーブ" : "ロード");
  for (int32_t r = 0; r < SlotDialog::kRowCount; ++r) {
    // Rows are 80 apart: the last starts at 350 and its button ends at 414, inside the tab strip's
    // 430.
    const int32_t y = 30 + 80 * r;
    (void)Create(system_, dialog_, ui::kStaticClass, "", kFirstThumbnailId + r, {8, y, 88, y + 60},
                 ui::SS_BITMAP, smallFont_, ui::WS_EX_CLIENTEDGE);
    (void)Create(system_, dialog_, ui::kStaticClass, "", kFirstLabelId + r, {100, y, 350, y + 16},
                 ui::SS_LEFT, textFont_);
    (void)Create(system_, dialog_, ui::kEditClass, "", kFirstCommentId + r,
                 {100, y + 27, 350, y + 72}, ui::ES_MULTILINE | ui::WS_TABSTOP, textFont_,
                 ui::WS_EX_CLIENTEDGE);
    (void)Create(system_, dialog_, ui::kButtonClass, action, kFirstButtonId + r,
                 {360, y, 430, y + 64}, ui::WS_TABSTOP, buttonFont_);
  }
}

// Rewrites the comment fields too, so text typed there gives way to the model's row; call it only
// when the model has changed.
void SlotDialogWindow::Show() {
  ReleasePictures();
  for (int32_t r = 0; r < SlotDialog::kRowCount; ++r) {
    const SlotDialog::Row& row = model_.Rows()[static_cast<size_t>(r)];
    SetControlText(system_, Item(kFirstLabelId + r), row.label);
    SetControlText(system_, Item(kFirstCommentId + r), row.comment);
    system_.EnableWindow(Item(kFirstButtonId + r), model_.ButtonsEnabled());
    std::optional<ui::IconImage> picture = LoadPicture(row.thumbnailPath);
    uintptr_t& handle = pictures_[static_cast<size_t>(r)];
    // Without a picture the handle stays 0 from ReleasePictures, and sending that takes the
    // previous page's picture off the control.
    if (picture) handle = system_.CreateIcon(std::move(*picture));
    (void)system_.SendMessage(Item(kFirstThumbnailId + r), ui::STM_SETIMAGE, ui::IMAGE_BITMAP,
                              static_cast<intptr_t>(handle));
  }
}

void SlotDialogWindow::ReleasePictures() {
  for (uintptr_t& handle : pictures_) {
    if (handle != 0) (void)system_.DestroyIcon(handle);
    handle = 0;
  }
}

void SlotDialogWindow::Command(uint32_t id) {
  // Id 1042 gives row 2. Commands from other controls fall outside 0 to 4 and are ignored, such as
  // 1030, a comment field, which gives -10.
  const int32_t row = static_cast<int32_t>(id) - kFirstButtonId;
  if (id == ui::IDCANCEL || id == kCancelId) {
    // A save or load function that is running cannot be called back; the dialog waits for it.
    if (model_.GetState() == SlotDialog::State::kOpen) model_.Cancel();
  } else if (row >= 0 && row < SlotDialog::kRowCount) {
    // The comment is read before Show overwrites the field. Choose may already finish the choice,
    // in which case the dialog closes below; otherwise a later tick closes it.
    model_.Choose(row, LinesOf(ControlText(system_, Item(kFirstCommentId + row))));
    Show();
  }
  if (model_.GetState() == SlotDialog::State::kClosed) Close();
}

void SlotDialogWindow::Tick() {
  // Most ticks change nothing and must stop here, or Show would overwrite a comment while it is
  // being typed.
  if (!model_.Tick()) return;
  Show();
  if (model_.GetState() == SlotDialog::State::kClosed) Close();
}

// Ending the dialog lets DialogBox return in Run, which then frees the pictures and fonts.
void SlotDialogWindow::Close() {
  (void)system_.KillTimer(dialog_, kTimerId);
  (void)ui::EndDialog(system_, dialog_, 0);
}
