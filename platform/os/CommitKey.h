#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// The user's key that seals the files a commit of a replacement group writes into a game's
// folders (its manifest and journal), so that only the files this engine wrote for this user are
// acted on: one put there by a game's statements, shipped with a game or shared by another
// player does not carry a seal made with this key. The key is 32 random bytes in
// "$XDG_CONFIG_HOME/kvr/commit.key", beside the registry store and outside every game's folders,
// created once, exclusively, readable and writable by the user alone (0600, in a 0700 folder).
// A key file that is not such a file is not used.
class CommitKey {
 public:
  static constexpr size_t kBytes = 32;

  // The user's key, created when there is none. When it cannot be read or made, a key of this
  // process alone (standard error says why, once): what this process commits it also finishes,
  // and a commit it leaves unfinished is refused by the next start and left as it is.
  static CommitKey ForWriting();
  // The same, but a key file that lies inside one of `reachable` (host paths of folders a game
  // can name files in, as when a game's folder holds the config folder) is never used: this
  // process's own key stands in, as when the key cannot be read.
  static CommitKey ForWriting(const std::vector<std::string>& reachable);
  // The user's key as it stands, never made: nothing, with why, when it is missing or unusable.
  static std::optional<CommitKey> ForReading(std::string* why);
  static std::filesystem::path DefaultPath();

  // The seal of a text (hexadecimal HMAC-SHA-256 under the key).
  std::string Seal(std::string_view text) const;
  // Whether `seal` is the text's seal; the comparison takes the same time wherever they differ.
  bool Opens(std::string_view text, std::string_view seal) const;

 private:
  explicit CommitKey(const std::array<uint8_t, kBytes>& bytes) : bytes_(bytes) {}
  static std::optional<CommitKey> Read(const std::filesystem::path& path, std::string* why);
  static bool Create(const std::filesystem::path& path, std::string* why);
  // This process's own key; standard error says why it stands in, once.
  static CommitKey OwnKey(const std::string& why);

  std::array<uint8_t, kBytes> bytes_;
};

}  // namespace os
