#pragma once

#include <optional>
#include <string>
#include <string_view>

class GameSystem;

// Paths of the files that scripts name for the player's data (saved images, typed data files,
// saved lists, made folders). Names come from scripts, so a name that could leave its folder is
// refused: a drive or any ":" (kFullPath), or an empty name, a ".." part or a name that starts
// at a root (kOutside). "\" and "/" both separate parts; a "\" that is the trail byte of a
// double-byte character (as in "ソ" or "表") separates nothing.
//
// Where the name stands decides what a leading "\" means. Alone (taken from the current
// folder), "\save.dat" starts at the root of the drive. Behind a user folder's text, one leading
// "\" joins the name to the folder: that text never ends in a separator, so "\save.dat" is how
// games write inside it. A second one (a network path) and a leading "/" (a host's absolute
// path) stay refused.
enum class UserFileName { kAccepted, kFullPath, kOutside };
enum class NamePlace { kAlone, kBehindFolder };
UserFileName CheckUserFileName(std::string_view name, NamePlace place = NamePlace::kAlone);

// The name inside the folder (joined with "/"); nothing when the name is refused. `place` says
// whether the folder is a user folder or stands for the current folder.
std::optional<std::string> UserFolderPath(std::string_view folder, std::string_view name,
                                          NamePlace place);

// The folders that scripts' user files are taken from. kUserFiles, for the file and string
// statements: with the user-files folder option (engine option 5) the user-files folder's text
// followed directly by the name, no separator put between (games were written for that rule: a
// folder text without a closing separator puts the file beside the folder, under a joined name);
// otherwise the name inside the program folder, which stands for the current folder.
// kUserFolder, for saved lists: the user folder resolved at start-up followed directly by the
// name, or the name inside the program folder when the game has no user folder.
enum class UserFileBase { kUserFiles, kUserFolder };

// The text that names for `base` are taken in, and how a name stands behind it.
struct UserFileRoot {
  std::string folder;
  NamePlace place;
};
UserFileRoot UserFileRootOf(const GameSystem& system, UserFileBase base);

// The folder of the save slots' files, and of the manifests and journals of the commits that
// save them: kSlotFolderName in the slots' user folder (the user folder, or the program folder
// when the game has none).
inline constexpr const char* kSlotFolderName = "Thumbs";
std::string SlotUserFolder(const GameSystem& system);
std::string SlotFolder(const GameSystem& system);

// Whether a path's last part ends in ".slotNN" (any case, NN a slot's two digits 00 to 49): the
// name a save of that slot stages its file under beside the destination.
bool IsSaveStagingName(std::string_view path);

// The game path of a script's user file; the name as it stands without a system object;
// nothing when the name is refused: also when it names a manifest or journal of the slots'
// saves, which the engine keeps for itself.
std::optional<std::string> UserFilePath(const GameSystem* system, std::string_view name,
                                        UserFileBase base = UserFileBase::kUserFiles);
// The same, or the runtime error of a refused name (below).
std::string UserFilePathOrExit(const GameSystem* system, const std::string& name,
                               UserFileBase base = UserFileBase::kUserFiles);

// Where a name for `base` is taken, for a person to read (UTF-8): the folder, and why that one.
std::string UserFileFolderText(const GameSystem* system, UserFileBase base);

// The runtime error of a refused name ("フルパスを指定してはいけません" for a drive or colon, the
// outside-the-folder message naming it otherwise, with the folder it is taken in and why it
// would leave it on stderr); the engine ends.
[[noreturn]] void ExitForUserFileName(const GameSystem* system, const std::string& name,
                                      UserFileBase base);
