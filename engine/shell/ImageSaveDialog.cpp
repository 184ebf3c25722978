/*
 * Saves one picture of the game as a BMP file and, when the option is ticked, makes it the
 * desktop's wallpaper. Run holds the request for the length of the modal loop; Init fills the
 * controls from it, and Command reacts to them until OK or Cancel ends the dialog. OK goes through
 * Save, which loads the picture, derives the file name and checks the path; only a path returned
 * from there leads on to SetWallpaper. The folder stays in the object between openings, while the
 * request pointer is set only during Run.
 */
#include "engine/shell/ImageSaveDialog.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/commands/DialogRequest.h"
#include "engine/script/LoadProblem.h"
#include "platform/os/CodePage.h"
#include "platform/os/DesktopWallpaper.h"
#include "platform/os/PathResolver.h"
#include "platform/ui/ControlTypes.h"
#include "pmx47/base/File.h"
#include "pmx47/base/GameSystem.h"
#include "pmx47/base/JoinPath.h"
#include "pmx47/base/RegistryKey.h"
#include "pmx47/graphics/Bitmap.h"
#include "pmx47/window/SelectDir.h"

namespace ui = kvr::ui;

namespace {

// The row in the list is the index into the two tables below, so the three arrays must keep the
// same order.
constexpr const char* kPositions[] = {"中央に表示", "並べて表示", "拡大して表示"};
// The desktop's values for each position: "TileWallpaper" and "WallpaperStyle".
constexpr std::array<uint32_t, 3> kTileValues = {0, 1, 0};
// Row 1 writes tile 1 and style 0, row 2 writes tile 0 and style 2; PlacementOf turns these back
// into tiled and stretched.
constexpr std::array<uint32_t, 3> kStyleValues = {0, 0, 2};
constexpr uint32_t kStretchStyle = 2;

constexpr const char* kDesktopKey = "Control Panel\\Desktop";
constexpr const char* kTileValue = "TileWallpaper";
constexpr const char* kStyleValue = "WallpaperStyle";

// The position the desktop's values say; 0 (centred) when they cannot be read.
uint32_t StoredStyle() {
  RegistryKey key;
  return key.OpenCurrentUser(kDesktopKey) ? key.GetDword(kStyleValue) : 0;
}

// Tiling wins over the style: tile 1 with style 2 is tiled. With no tiling, any style but 2 means
// centred, so an unexpected value still gives a usable layout.
os::WallpaperPlacement PlacementOf(uint32_t tile, uint32_t style) {
  if (tile != 0) return os::WallpaperPlacement::kTiled;
  if (style == kStretchStyle) return os::WallpaperPlacement::kStretched;
  return os::WallpaperPlacement::kCentred;
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

// Only a dot in the last path element counts as the start of an extension: "a.b/c.png" becomes
// "a.b/c.bmp". Without such a dot the whole name is kept and ".bmp" is added.
std::string ImageSaveDialog::BmpName(std::string_view name) {
  size_t element = 0;
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // A lead byte that ends the name has no trail byte to skip and goes through the tests below
    // like any other byte.
    if (os::IsSjisLeadByte(byte) && i + 1 < name.size()) {
      ++i;  // a trail byte may be 0x5C
    } else if (IsSeparator(name[i])) {
      element = i + 1;
      // A dot seen so far belonged to a folder's name, so it is forgotten.
      dot = std::string_view::npos;
    } else if (name[i] == '.' && i > element) {
      // The last dot wins ("a.b.png" gives "a.b.bmp"). One that opens the element is not an
      // extension, so ".png" gives ".png.bmp".
      dot = i;
    }
  }
  return std::string(name.substr(0, dot)) + ".bmp";
}

std::optional<std::string> ImageSaveDialog::SavePath(std::string_view folder,
                                                     std::string_view name) {
  // The test for an empty name must stay ahead of front(), which needs at least one character.
  if (folder.empty() || name.empty() || IsSeparator(name.front()) || !StaysInside(name)) {
    return std::nullopt;
  }
  return JoinPath(folder, name);
}

void ImageSaveDialog::Run(ImageSaveRequest& request, ui::Hwnd owner) {
  // A request that does not open is left as it was, its saved flag included.
  if (!request.Open()) return;
  request_ = &request;
  // Cleared before the dialog runs, so a cancel reads as not saved; only the OK branch of Command
  // can set it.
  request.saved = false;
  (void)RunTemplate(kTemplateId, owner);
  request.Close();
  // Init and Command use the pointer without a test, so it has to be set for the whole of
  // RunTemplate.
  request_ = nullptr;
}

void ImageSaveDialog::Init() {
  for (const char* position : kPositions) {
    const std::string text = os::Utf8ToCp932Lossy(position);
    (void)SendItem(kPositionId, ui::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
  }
  (void)SendItem(kPositionId, ui::CB_SETCURSEL, StoredStyle(), 0);
  // The list starts disabled; Command enables it while the wallpaper option is ticked.
  system_.EnableWindow(Item(kPositionId), false);
  SetItemText(kFolderId, folder_);
  // A folder chosen at an earlier opening of this object is still there, and OK is then usable at
  // once.
  system_.EnableWindow(Item(ui::IDOK), !folder_.empty());
  if (!request_->allowWallpaper) system_.EnableWindow(Item(kWallpaperId), false);
  // The note says that the option only saves the picture, where the desktop has no wallpaper
  // setting.
  system_.ShowWindow(Item(kNoWallpaperNoteId),
                     request_->allowWallpaper && !os::DesktopWallpaper().Available());
}

void ImageSaveDialog::Command(uint32_t id, uint32_t /*notification*/) {
  switch (id) {
    case kBrowseId:
      Browse();
      break;
    case kWallpaperId:
      system_.EnableWindow(Item(kPositionId),
                           SendItem(kWallpaperId, ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED);
      break;
    case ui::IDOK:
      // Tested again although the button is disabled: an OK command without a folder does nothing
      // and the dialog stays open.
      if (!folder_.empty()) {
        const std::optional<std::string> saved = Save();
        // A failed save still ends the dialog with OK; the caller learns of the failure from this
        // flag alone.
        request_->saved = saved.has_value();
        if (saved && SendItem(kWallpaperId, ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED)
          SetWallpaper(*saved);
        End(ui::IDOK);
      }
      break;
    case ui::IDCANCEL:
      End(ui::IDCANCEL);
      break;
    default:
      break;
  }
}

void ImageSaveDialog::Browse() {
  static const std::string title = os::Utf8ToCp932Lossy("画像の保存先を選択してください");
  SelectDir browser;
  (void)browser.noNetwork.Set(true);
  (void)browser.systemOnly.Set(true);
  (void)browser.title.Set(title.c_str());
  (void)browser.init.Set(folder_.empty() ? nullptr : folder_.c_str());
  // Leaving the browser without a choice keeps the earlier folder and the state of the OK button.
  if (!browser.Show()) return;
  const std::string& chosen = browser.select.Get();
  if (chosen.empty()) return;
  folder_ = chosen;
  SetItemText(kFolderId, folder_);
  system_.EnableWindow(Item(ui::IDOK), true);
}

std::optional<std::string> ImageSaveDialog::Save() {
  Bitmap picture;
  const std::string name = request_->name;
  // Without a game the test stops before the load, so a null pointer ends as a picture that did
  // not load.
  const bool loaded = game_ != nullptr && game_->LoadByKind(GameSystem::DataKind::kPictures, name,
                                                            [&picture](const LoadRequest& request) {
                                                              return picture.Load(request);
                                                            });
  // Each refusal leaves the dialog's result false, as the game expects, and says why on stderr.
  if (!loaded) {
    if (game_ != nullptr) PrintLoadProblem(*game_, GameSystem::DataKind::kPictures, name);
    return std::nullopt;
  }
  // Changed only after the load, which needs the original name. The request keeps the new name
  // even if the path is refused or the write fails.
  request_->name = BmpName(name);
  const std::optional<std::string> path = SavePath(folder_, request_->name);
  if (!path) {
    std::fprintf(stderr, "kvr: the picture \"%s\" is not saved: its name leaves the folder %s\n",
                 os::Cp932ToUtf8Lossy(request_->name).c_str(),
                 os::Cp932ToUtf8Lossy(folder_).c_str());
    return std::nullopt;
  }
  // Cleared so that an error left by an earlier call is not reported; if it is still 0 after a
  // failure, the general text is printed.
  errno = 0;
  if (!picture.Save(*path)) {
    // Taken before the text conversions below, which could change errno.
    const int error = errno;
    std::fprintf(stderr, "kvr: %s: the picture cannot be saved: %s\n",
                 os::Cp932ToUtf8Lossy(*path).c_str(),
                 error != 0 ? std::strerror(error) : "the file could not be written");
    return std::nullopt;
  }
  // The name the file has on disk, found as the save found its folders.
  const std::string written =
      os::PathResolver::Instance().FindExisting(*path).value_or(os::Cp932ToUtf8Lossy(*path));
  std::error_code error;
  // The overload with an error code reports a failure instead of throwing; the path is then
  // returned as it was found.
  const std::filesystem::path whole = std::filesystem::absolute(written, error);
  return error ? written : whole.string();
}

void ImageSaveDialog::SetWallpaper(const std::string& picture) {
  // Registry failures are ignored: the picture is still set, laid out as the values read say.
  RegistryKey key;
  if (key.CreateCurrentUser(kDesktopKey)) {
    const intptr_t position = SendItem(kPositionId, ui::CB_GETCURSEL, 0, 0);
    // A list without a selection answers a negative index. The registry then keeps its values, and
    // the layout follows those.
    if (position >= 0 && static_cast<size_t>(position) < kTileValues.size()) {
      (void)key.SetDword(kTileValue, kTileValues[static_cast<size_t>(position)]);
      (void)key.SetDword(kStyleValue, kStyleValues[static_cast<size_t>(position)]);
    }
  }
  const os::WallpaperPlacement placement =
      PlacementOf(key.GetDword(kTileValue), key.GetDword(kStyleValue));
  key.Close();
  const os::DesktopWallpaper wallpaper;
  // Without a desktop setting the dialog's note has told the player that only the file is saved.
  if (!wallpaper.Available()) return;
  std::string why;
  if (wallpaper.Set(picture, placement, why)) return;
  // The picture is saved; the player sees the desktop unchanged, and stderr says why.
  std::fprintf(stderr, "kvr: %s is saved but not made the wallpaper: %s\n", picture.c_str(),
               why.c_str());
}
