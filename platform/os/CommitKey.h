#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/CommitGenerations.h"

namespace os {

// The user's key that seals the files a commit of a replacement group writes into a game's
// folders (its manifest and journal), so that only the files this engine wrote for this user, for
// that folder and for the save under way, are acted on: one shipped with a game, copied from
// another player's saves or from another game's folder, damaged, or left by an earlier save of the
// same slot and put back, does not open. (A program the game starts runs as the user and can read
// the key like any file of the user's: the seal does not stand against a game's own programs.)
//
// The key is 32 random bytes in "$XDG_CONFIG_HOME/kvr/commits/commit.key", in a folder of the
// engine's own outside every game's folders beside the list of the groups' generations
// (CommitGenerations), created once, exclusively, readable and writable by the user alone (0600,
// in a 0700 folder). A key file that is not such a file is not used. No file statement of a game
// reads, writes or removes either file, whatever link leads to it (FileDoor).
class CommitKey {
 public:
  static constexpr size_t kBytes = 32;

  // What a group's seals are bound to: the identity of the folder its commit files lie in, its
  // tag, and the generation drawn for its save.
  struct Binding {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string tag;
    std::string generation;
  };

  // The user's key, created when there is none. When the file at its name is no key of this
  // user's, a key of this process alone (standard error says why, once) whose generations it
  // keeps in memory: what this process commits it also finishes, and a commit it leaves
  // unfinished is refused by the next start and left as it is. Nothing, with why (UTF-8), when
  // there is none and it cannot be made (its folder cannot be written, where the generations are
  // kept too) or no random bytes can be had for a key: then nothing is sealed.
  static std::optional<CommitKey> ForWriting(std::string* why);
  // The folder the key and the generations are kept in, and the key's file.
  static std::filesystem::path Folder();
  static std::filesystem::path KeyPath();

  // The generations of the groups sealed with this key.
  CommitGenerations Generations() const;

  // The seal of a text for a purpose ("commit", "journal") under a binding: hexadecimal
  // HMAC-SHA-256 under the key.
  std::string Seal(const Binding& binding, std::string_view purpose, std::string_view text) const;
  // Whether `seal` is that seal; the comparison takes the same time wherever they differ.
  bool Opens(const Binding& binding, std::string_view purpose, std::string_view text,
             std::string_view seal) const;

  // Makes the folder the key and the generations are kept in (and the folders above it), the
  // user's alone (0700, also when it stood there already); false when it cannot be.
  static bool MakeFolder();
  // Removes an empty folder that stands at the name of a kept file (the key or the list), as a
  // game's statement could make one before the door kept them out, saying so; whether it did.
  static bool RepairKeptName(const std::filesystem::path& path);

  // Whether a folder a game takes names in (a host path) and the kept folder overlap: the kept
  // folder lies inside it, or, when `followsText` (a name follows the folder's text directly, no
  // separator between), its path starts with that text; or the folder lies inside the kept one.
  // Letter case is not told apart, as game paths find names in any case, and links on either
  // path are followed.
  static bool Overlaps(const std::string& hostFolder, bool followsText);

 private:
  CommitKey(const std::array<uint8_t, kBytes>& bytes, bool own) : bytes_(bytes), own_(own) {}
  static std::optional<CommitKey> Read(const std::filesystem::path& path, std::string* why);
  // Makes the key file; false, with why, when it cannot, `random` false when that is for want of
  // random bytes.
  static bool Create(const std::filesystem::path& path, std::string* why, bool* random);
  // This process's own key; standard error says why it stands in, once. Nothing when no random
  // bytes can be had.
  static std::optional<CommitKey> OwnKey(const std::string& why);

  std::array<uint8_t, kBytes> bytes_;
  bool own_ = false;
};

}  // namespace os
