/*
 * Loads a data file, named by a CP932 path relative to a folder, whole into memory. The exact path
 * is tried first, then the same directory is searched for a file name that differs in ASCII case.
 */
#include <cstdio>
#include <system_error>

#include "engine/script/ScriptSource.h"
#include "platform/os/CodePage.h"

namespace {

// Bytes of multi-byte UTF-8 characters lie outside A-Z and stay as they are.
std::string LowerAscii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Largest data file read whole into memory.
constexpr uintmax_t kMaxDataFileSize = uintmax_t{512} << 20;

bool ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& out) {
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxDataFileSize) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.resize(size);
  // An empty file succeeds without a read; a short read fails, though out has been resized by
  // then.
  size_t got = size ? std::fread(out.data(), 1, size, f) : 0;
  std::fclose(f);
  return got == size;
}

}  // namespace

bool FolderScriptSource::LoadDataFile(const std::string& name, std::vector<uint8_t>& out) {
  auto utf8 = os::Cp932ToUtf8(name);
  if (!utf8 || utf8->empty() || utf8->find('\0') != std::string::npos) return false;
  std::string relative = *utf8;
  for (auto& c : relative)
    if (c == '\\') c = '/';
  // Names stay inside the folder.
  std::filesystem::path rel(relative);
  if (rel.is_absolute()) return false;
  for (const auto& part : rel)
    if (part == "..") return false;
  if (ReadWhole(folder_ / rel, out)) return true;
  std::error_code ec;
  const std::string wanted = LowerAscii(rel.filename().string());
  auto dir = (folder_ / rel).parent_path();
  // Case is ignored in the last part alone; the directories must be found as written. With ec, a
  // directory that cannot be opened gives an empty loop.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (LowerAscii(entry.path().filename().string()) == wanted) return ReadWhole(entry.path(), out);
  }
  return false;
}
