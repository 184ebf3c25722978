#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/os/HostFile.h"
#include "platform/os/ReplacementScope.h"

namespace os {

// A file that replaces another as a whole. Begin creates the temporary file beside the
// destination ("<name>.tmp<process id>.<random>"), exclusively: whatever stands at a name it
// tries (a leftover, a link) is never opened or written through, and another name is tried. It
// keeps the file and its folder open, so a destination that cannot be created shows at once; Commit
// makes the written bytes durable and renames the temporary file into place, so the old contents
// survive a crash or a full disk until then. A file not committed is removed with its temporary
// file, the destination left as it was. Temporary files of that naming left by processes that no
// longer run are removed when one is begun; those of this process's id are left alone. While one
// replacement of a destination is open in this process, a second Begin of it fails. Not
// thread-safe: one user at a time.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() { Abandon(); }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file of the destination (a host path); false when it cannot be made.
  [[nodiscard]] bool Begin(const std::string& hostPath);
  // The same for `name` in the folder of a descriptor (O_PATH will do), whose host path is
  // `folderPath`: the file is made in that folder, whatever its path names meanwhile.
  [[nodiscard]] bool BeginAt(int folder, const std::string& name, const std::string& folderPath);
  bool IsOpen() const { return file_.IsOpen(); }
  [[nodiscard]] bool Write(std::span<const uint8_t> bytes);
  // Syncs, closes and renames into place. False, with the temporary file removed and the
  // destination as it was, when any step fails (errno says why) or nothing was begun.
  [[nodiscard]] bool Commit();
  // As Commit, but the written bytes land at `stagedPath` instead of the destination: a group of
  // files moves them into place together later (ReplacementGroup).
  [[nodiscard]] bool CommitTo(const std::string& stagedPath);
  // As CommitTo, with the staged file's name in the folder of a descriptor, which must be the
  // folder the temporary file lies in (EXDEV otherwise).
  [[nodiscard]] bool CommitAt(int folder, const std::string& name, const std::string& shownPath);
  // Closes and removes the temporary file; the destination stays as it was.
  void Abandon();
  // The destination of the replacement begun (empty when none is).
  const std::string& Destination() const { return destination_; }

 private:
  HostFile file_;
  int folder_ = -1;
  std::string temporaryName_;
  std::string destination_;
  std::string temporary_;
  std::string claim_;
  bool failed_ = false;

  void Finish();
};

}  // namespace os
