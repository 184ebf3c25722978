#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/shell/ModalDialog.h"

class GameSystem;
struct ImageSaveRequest;

// The image-save dialog (template 129, "画像保存"): saves a picture of the game as a BMP file in
// a folder the player chooses with "参照" (kept for the next opening). The wallpaper option
// ("設定する" with its position list) is offered when the request allows it: the position goes to
// the registry values of the desktop ("TileWallpaper", "WallpaperStyle"), and the saved picture,
// laid out as those values say, to the desktop's own wallpaper setting. On a desktop without one
// the option only saves the picture, and the dialog says so. A picture that does not load or a
// file that cannot be written closes the dialog quietly.
class ImageSaveDialog final : public ModalDialog {
 public:
  static constexpr int32_t kTemplateId = 129;
  static constexpr int32_t kFolderId = 1001;
  static constexpr int32_t kBrowseId = 1088;
  static constexpr int32_t kWallpaperId = 1013;
  static constexpr int32_t kPositionId = 1017;
  static constexpr int32_t kNoWallpaperNoteId = 1089;

  // `game` finds the pictures (null: none loads).
  ImageSaveDialog(kvr::ui::WindowSystem& system, const GameSystem* game)
      : ModalDialog(system), game_(game) {}

  void SetGame(const GameSystem* game) { game_ = game; }
  // Runs the dialog over `owner` with the request open meanwhile.
  void Run(ImageSaveRequest& request, kvr::ui::Hwnd owner);
  const std::string& Folder() const { return folder_; }

  // The name a picture is saved under: its extension replaced by ".bmp".
  static std::string BmpName(std::string_view name);
  // The file `name` is saved to in `folder`: the two joined by a separator; nothing when the
  // name would leave the folder (a drive, an absolute path or ".." parts).
  static std::optional<std::string> SavePath(std::string_view folder, std::string_view name);

 private:
  void Init() override;
  void Command(uint32_t id, uint32_t notification) override;
  void Browse();
  // Loads the request's picture and saves it in the folder; the host path of the file written,
  // nothing when none was.
  std::optional<std::string> Save();
  // The position chosen goes to the registry; the picture becomes the desktop's wallpaper, laid
  // out as the registry says.
  void SetWallpaper(const std::string& picture);

  const GameSystem* game_;
  ImageSaveRequest* request_ = nullptr;
  std::string folder_;
};
