#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/ConfigText.h"
#include "tools/GlobalDataWriter.h"

class SkipMap;

namespace kvr::tools {

// The keys of a global data description (kvr-global) and of a skip map description
// (kvr-skipmap), with their forms, ranges and meanings.
std::span<const ConfigKey> GlobalDataKeys();
std::span<const ConfigKey> SkipMapKeys();

// Fill the global data and the skip map from their descriptions, parsed with the keys above.
// Texts are UTF-8 and become Shift-JIS.
[[nodiscard]] bool GlobalDataFromConfig(const ConfigText& config, GlobalDataImage& image,
                                        ConfigError& error);

// The stored lines of the text statements of a compiled script, found by its name (Shift-JIS,
// ".spt" included); null, with why, when the script cannot be read.
using TextLinesOf =
    std::function<std::optional<std::vector<int32_t>>(const std::string& script, std::string* why)>;
// A skip map lists text statements by their script's name and stored line: an entry whose name
// lacks the ".spt" ending, or whose line holds no text statement of that script, would match
// nothing, and is refused.
[[nodiscard]] bool SkipMapFromConfig(const ConfigText& config, const TextLinesOf& textLines,
                                     SkipMap& map, ConfigError& error);
// The text lines of the compiled scripts in a folder (names matched without regard to case;
// scrambled, ZLC3 or not, in either statement layout).
TextLinesOf ScriptFolderTextLines(const std::string& hostFolder);

// What a writer's build reads besides its description: the folder of its folder option (the
// description's own folder when the option is not given) and the files named between the
// description and the output.
struct WriterInputs {
  std::string folder;
  std::vector<std::string> files;
};

// One writer tool: its name, its keys and how a description becomes the file's bytes.
struct WriterTool {
  const char* name;
  std::span<const ConfigKey> keys;
  // False with the error when the description is refused; warnings are what the file may well
  // not mean, written all the same.
  bool (*build)(const ConfigText& config, const WriterInputs& inputs, std::vector<uint8_t>& bytes,
                ConfigError& error, std::vector<ConfigError>& warnings);
  // The file written for "TOOL OUTPUT" without a description (none: a description is needed).
  std::vector<uint8_t> (*withoutDescription)() = nullptr;
  // The option that names WriterInputs::folder ("--scripts"), with what it holds; none: the tool
  // reads no folder.
  const char* folderOption = nullptr;
  const char* folderMeaning = nullptr;
  // What the one file between the description and the output is ("PICTURE"); none: no file.
  const char* inputFile = nullptr;
};

// The body of a writer tool: "TOOL [FOLDER_OPTION FOLDER] DESCRIPTION [INPUT] OUTPUT" reads the
// description and writes the file; "TOOL --keys" prints the keys ("--keys=markdown": as
// docs/game-files.md holds them). Answers the process exit code; failures are printed as
// "DESCRIPTION:LINE: message", warnings the same way with "warning: " before the message.
int RunWriterTool(int argc, char** argv, const WriterTool& tool);

}  // namespace kvr::tools
