#pragma once

// The examples of a documentation page, as a test runs them. A fenced block whose info string
// names a file ("```kvs start.kvs", "```text button.txt") is one of the example's files; a
// block marked "```sh example" holds commands as a person types them, run in order in the
// example's folder with the build's tool folders on PATH (as the page tells its reader). Blocks
// of any other info string are left alone.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace docexamples {

struct DocExample {
  std::vector<std::pair<std::string, std::string>> files;  // name, text
  std::vector<std::string> commands;
};

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The page's example: its files and commands in page order.
inline DocExample ReadDocExample(std::string_view page) {
  DocExample example;
  std::istringstream lines{std::string(page)};
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("```") || line.size() == 3) continue;
    std::istringstream info(line.substr(3));
    std::string language, name;
    info >> language >> name;
    std::string body;
    while (std::getline(lines, line) && !line.starts_with("```")) body += line + "\n";
    if (language == "sh" && name == "example") {
      std::istringstream commands(body);
      for (std::string command; std::getline(commands, command);) {
        if (!command.empty()) example.commands.push_back(command);
      }
    } else if (!name.empty()) {
      example.files.emplace_back(name, body);
    }
  }
  return example;
}

// The folders a person puts on PATH: the build's, its tools' and the assembler's.
inline std::string ToolPath() {
  const std::string build = std::getenv("KVR_BINARY_DIR");
  return build + ":" + build + "/tools:" + build + "/tools/asm";
}

// Writes the files into the folder and runs the commands there, one at a time. The
// single-instance locks of the games run go into the folder (the runtime folder is its own).
// Answers what failed, with its output, or empty when every command ran.
inline std::string RunDocExample(const DocExample& example, const std::filesystem::path& folder) {
  for (const auto& [name, text] : example.files) {
    std::ofstream(folder / name, std::ios::binary) << text;
  }
  std::filesystem::create_directories(folder / "run");
  for (const std::string& command : example.commands) {
    const std::string line = "cd '" + folder.string() + "' && PATH='" + ToolPath() + ":" +
                             std::getenv("PATH") + "' XDG_RUNTIME_DIR='" +
                             (folder / "run").string() + "' " + command + " > output.txt 2>&1";
    const int status = std::system(line.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return "'" + command + "' failed (status " + std::to_string(status) + "):\n" +
             ReadText(folder / "output.txt");
    }
  }
  return {};
}

}  // namespace docexamples
