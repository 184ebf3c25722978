#pragma once

#include <optional>
#include <string>
#include <string_view>

class GameSystem;

// Paths of the files that scripts name for the player's data (saved images, typed data files,
// saved lists, made folders). Names come from scripts, so a name that could leave its folder is
// refused: a drive or any ":" (kFullPath), or an empty name, a leading "/" or "\" or a ".." part
// (kOutside). "\" and "/" both separate parts; a "\" that is the trail byte of a double-byte
// character (as in "ソ" or "表") separates nothing.
enum class UserFileName { kAccepted, kFullPath, kOutside };
UserFileName CheckUserFileName(std::string_view name);

// The name inside the folder (joined with "/"); nothing when the name is refused.
std::optional<std::string> UserFolderPath(std::string_view folder, std::string_view name);

// The folders that scripts' user files are taken from. kUserFiles, for the file and string
// statements: with the user-files folder option (engine option 5) the user-files folder's text
// followed directly by the name, no separator put between (games were written for that rule: a
// folder text without a closing separator puts the file beside the folder, under a joined name);
// otherwise the name inside the program folder, which stands for the current folder.
// kUserFolder, for saved lists: the user folder resolved at start-up followed directly by the
// name, or the name inside the program folder when the game has no user folder.
enum class UserFileBase { kUserFiles, kUserFolder };

// The game path of a script's user file; the name as it stands without a system object;
// nothing when the name is refused.
std::optional<std::string> UserFilePath(const GameSystem* system, std::string_view name,
                                        UserFileBase base = UserFileBase::kUserFiles);
// The same, or the runtime error of a refused name (below).
std::string UserFilePathOrExit(const GameSystem* system, const std::string& name,
                               UserFileBase base = UserFileBase::kUserFiles);

// The runtime error of a refused name ("フルパスを指定してはいけません" for a drive or colon, the
// outside-the-folder message naming it otherwise); the engine ends.
[[noreturn]] void ExitForUserFileName(const std::string& name);
