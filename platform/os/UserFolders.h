#pragma once

#include <filesystem>

namespace os {

// The folders of the user that runs the engine, as the XDG base and user directories name them.
class UserFolders {
 public:
  // $HOME, else the home folder of the user's account.
  static std::filesystem::path Home();
  // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
  static std::filesystem::path ConfigHome();
  // $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
  static std::filesystem::path CacheHome();
  // The XDG documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR line of
  // user-dirs.dirs in the config folder, else ~/Documents.
  static std::filesystem::path Documents();
};

}  // namespace os
