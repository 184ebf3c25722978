#pragma once

#include <string>
#include <vector>

#include "pmx47/base/PackEntry.h"

namespace kvr::tools {

// The archive operations of kvr-pack on host (UTF-8) paths. Failures return false with a reason
// in *why.
class PackTool {
 public:
  struct Input {
    std::string hostPath;
    std::string name;  // CP932 entry name
  };

  // The files under a folder (recursively, in name order), named by their path relative to it
  // with '\' between components, converted to CP932. The file `exclude` names (the archive
  // being made, which may lie in the folder) is left out.
  [[nodiscard]] static bool CollectFolder(const std::string& hostFolder, std::vector<Input>* out,
                                          std::string* why, const std::string& exclude = {});
  // One input per argument: a folder contributes its files (CollectFolder), a file is stored
  // under its file name; `exclude` is left out as above.
  [[nodiscard]] static bool CollectInputs(const std::vector<std::string>& hostPaths,
                                          std::vector<Input>* out, std::string* why,
                                          const std::string& exclude = {});
  // Writes an archive of the inputs, each stored as a "ZLC3" container when compress is set,
  // except an animated picture (one that ends in an animation trailer): the engine reads the
  // trailer from the end of the entry as stored, before it unpacks, so such a picture is stored
  // as it is, and its input is added to *kept.
  [[nodiscard]] static bool Create(const std::string& archive, const std::vector<Input>& inputs,
                                   bool compress, std::string* why,
                                   std::vector<Input>* kept = nullptr);
  // The directory records that the archive holds.
  [[nodiscard]] static bool List(const std::string& archive, std::vector<PackEntry>* out,
                                 std::string* why);
  // Writes every entry under the folder, its name's components as folders. Every name is
  // checked before anything is written: names that would leave the folder (absolute, "..") are
  // refused, and so is a symbolic link already below the folder in an entry's way. With unpack,
  // "ZLC3" entries are expanded.
  [[nodiscard]] static bool Extract(const std::string& archive, const std::string& hostFolder,
                                    bool unpack, std::string* why);
};

}  // namespace kvr::tools
