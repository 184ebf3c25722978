#pragma once

#include <optional>
#include <string>
#include <string_view>

// The path of a script-given file name inside the user folder. Names come from scripts, so a
// name that could leave the folder is refused: a drive or any ":", a leading "/" or "\", an
// empty name, or a ".." part. Parts are joined with "/" and "\" taken as separators.
// Nothing when the name is refused.
std::optional<std::string> UserFolderPath(std::string_view folder, std::string_view name);
