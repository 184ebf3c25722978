#include "platform/os/PathResolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os/CodePage.h"

namespace os {
namespace {

constexpr size_t kMaxCachedListings = 512;

// A Shift-JIS double-byte character starts at text[i]: a lead byte (0x81-0x9F, 0xE0-0xFC)
// followed by a trail byte (0x40-0x7E, 0x80-0xFC), which may be 0x5C, the backslash.
bool IsDoubleByteAt(std::string_view text, size_t i) {
  if (i + 1 >= text.size()) return false;
  auto lead = static_cast<uint8_t>(text[i]);
  auto trail = static_cast<uint8_t>(text[i + 1]);
  return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) &&
         ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC));
}

std::string CurrentFolder() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A game path component as the host names it: converted to UTF-8, or its bytes as they are when
// they are not CP932.
std::string Converted(const std::string& raw) {
  return Cp932ToUtf8(raw).value_or(raw);
}

bool Exists(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ParentOf(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

char32_t FoldCodePoint(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  return c;
}

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when it is not valid UTF-8.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t* out) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    *out = b0;
    return 1;
  }
  size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (length == 0 || b0 > 0xF4 || i + length > text.size()) return 0;
  char32_t c = b0 & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  *out = c;
  return length;
}

void EncodeUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

PathResolver& PathResolver::Instance() {
  static PathResolver resolver;
  return resolver;
}

void PathResolver::SetGameFolder(std::string hostFolder) {
  std::lock_guard lock(mutex_);
  gameFolder_ = std::move(hostFolder);
}

std::string PathResolver::GameFolder() const {
  std::lock_guard lock(mutex_);
  return gameFolder_;
}

std::string PathResolver::RelativeBase() const {
  std::string folder = GameFolder();
  return folder.empty() ? CurrentFolder() : folder;
}

std::string PathResolver::AsWritten(std::string_view gamePath) const {
  bool leading = false;
  const std::vector<std::string> parts = SplitGamePath(gamePath, &leading);
  std::string path = leading ? std::string("/") : RelativeBase();
  for (const std::string& part : parts) path = Join(path, Converted(part));
  return path;
}

std::vector<std::string> PathResolver::SplitGamePath(std::string_view gamePath, bool* leading) {
  std::vector<std::string> parts;
  std::string current;
  *leading = !gamePath.empty() && (gamePath[0] == '\\' || gamePath[0] == '/');
  for (size_t i = 0; i < gamePath.size(); ++i) {
    if (IsDoubleByteAt(gamePath, i)) {
      current.append(gamePath.substr(i, 2));
      ++i;
      continue;
    }
    char c = gamePath[i];
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
      continue;
    }
    current.push_back(c);
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

size_t PathResolver::LastSeparator(std::string_view gamePath) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < gamePath.size(); ++i) {
    if (IsDoubleByteAt(gamePath, i)) {
      ++i;
      continue;
    }
    if (gamePath[i] == '\\' || gamePath[i] == '/') last = i;
  }
  return last;
}

bool PathResolver::EndsWithSeparator(std::string_view gamePath) {
  return !gamePath.empty() && LastSeparator(gamePath) == gamePath.size() - 1;
}

std::string PathResolver::FoldName(std::string_view utf8) {
  std::string folded;
  folded.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    size_t length = DecodeUtf8(utf8, i, &c);
    if (length == 0) {
      folded.push_back(utf8[i]);
      ++i;
      continue;
    }
    EncodeUtf8(FoldCodePoint(c), &folded);
    i += length;
  }
  return folded;
}

std::optional<std::string> PathResolver::FindExisting(std::string_view gamePath) {
  return Resolve(gamePath, /*forCreate=*/false);
}

std::optional<std::string> PathResolver::ForCreate(std::string_view gamePath) {
  return Resolve(gamePath, /*forCreate=*/true);
}

std::optional<std::string> PathResolver::Resolve(std::string_view gamePath, bool forCreate) {
  bool leading = false;
  std::vector<std::string> raw;
  for (std::string& part : SplitGamePath(gamePath, &leading)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!raw.empty() && raw.back() != "..") {
        raw.pop_back();
        continue;
      }
      if (leading) continue;
    }
    raw.push_back(std::move(part));
  }
  if (raw.empty()) {
    if (forCreate || gamePath.empty()) return std::nullopt;
    return leading ? std::string("/") : RelativeBase();
  }
  const std::string base = leading ? std::string("/") : RelativeBase();

  // Fast path: the converted path exists as it is written. Each of its components is then the
  // name the lookup would pick (the exact name wins), so no folder needs listing.
  std::string parent = base;
  for (size_t i = 0; i + 1 < raw.size(); ++i) parent = Join(parent, Converted(raw[i]));
  const std::string direct = Join(parent, Converted(raw.back()));
  if (Exists(direct)) return direct;
  if (!forCreate) return Walk(base, raw, raw.size());

  // Where to create: the parent as it is written when it exists (for the same reason), else
  // the parent looked up component by component; only the last component is matched in it.
  std::optional<std::string> dir = parent;
  if (!IsDirectory(parent)) {
    dir = Walk(base, raw, raw.size() - 1);
    if (!dir || !IsDirectory(*dir)) return std::nullopt;
  }
  std::optional<std::string> existing = MatchComponent(*dir, raw.back());
  if (existing) return Join(*dir, *existing);
  return Join(*dir, Converted(raw.back()));
}

std::optional<std::string> PathResolver::Walk(const std::string& base,
                                              const std::vector<std::string>& raw, size_t count) {
  std::string dir = base;
  for (size_t i = 0; i < count; ++i) {
    std::optional<std::string> name = MatchComponent(dir, raw[i]);
    if (!name) return std::nullopt;
    dir = Join(dir, *name);
  }
  return dir;
}

std::optional<std::string> PathResolver::MatchComponent(const std::string& dir,
                                                        const std::string& raw) {
  if (raw == "..") return raw;
  std::optional<std::string> converted = Cp932ToUtf8(raw);
  // The exact name wins: found so, it needs no listing of its folder (a folder on the way to the
  // game's, such as /tmp or a home folder, may hold thousands of names).
  if (converted && Exists(Join(dir, *converted))) return converted;
  std::lock_guard lock(mutex_);
  const Listing* listing = GetListing(dir);
  if (listing == nullptr) return std::nullopt;
  auto has = [&](const std::string& name) {
    return std::binary_search(listing->names.begin(), listing->names.end(), name);
  };
  if (converted && has(*converted)) return converted;
  if (has(raw)) return raw;
  if (converted) {
    auto it = listing->byFoldedName.find(FoldName(*converted));
    if (it != listing->byFoldedName.end()) return it->second;
  }
  auto it = listing->byFoldedName.find(FoldName(raw));
  if (it != listing->byFoldedName.end()) return it->second;
  return std::nullopt;
}

const PathResolver::Listing* PathResolver::GetListing(const std::string& dir) {
  // A listing kept is served while the folder's time stamp is the one it was read with: one
  // look at the name, as every file the game opens passes here.
  struct stat info;
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    listings_.erase(dir);
    return nullptr;
  }
  auto found = listings_.find(dir);
  if (found != listings_.end() && found->second.mtimeSec == info.st_mtim.tv_sec &&
      found->second.mtimeNsec == info.st_mtim.tv_nsec) {
    return &found->second;
  }
  // A new listing takes its time stamp and its names from one folder, opened once.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || fstat(fd, &info) != 0) {
    if (fd >= 0) close(fd);
    listings_.erase(dir);
    return nullptr;
  }
  DIR* handle = fdopendir(fd);
  if (handle == nullptr) {
    close(fd);
    return nullptr;
  }
  Listing listing;
  listing.mtimeSec = info.st_mtim.tv_sec;
  listing.mtimeNsec = info.st_mtim.tv_nsec;
  while (dirent* entry = readdir(handle)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    listing.names.push_back(std::move(name));
  }
  closedir(handle);
  std::sort(listing.names.begin(), listing.names.end());
  for (const std::string& name : listing.names) listing.byFoldedName.emplace(FoldName(name), name);
  if (listings_.size() >= kMaxCachedListings) listings_.clear();
  return &(listings_[dir] = std::move(listing));
}

void PathResolver::NoteChanged(const std::string& hostPath) {
  std::string parent = ParentOf(hostPath);
  if (!parent.empty() && parent[0] != '/') parent = Join(CurrentFolder(), parent);
  {
    std::lock_guard lock(mutex_);
    listings_.erase(parent);
  }
  changes_.fetch_add(1, std::memory_order_acq_rel);
}

void PathResolver::ClearCache() {
  std::lock_guard lock(mutex_);
  listings_.clear();
}

}  // namespace os
