#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/os/HostFile.h"

namespace os {

// A file that replaces another as a whole. Begin creates the temporary file beside the
// destination ("<name>.tmp<process id>") and keeps it open, so a destination that cannot be
// created shows at once; Commit makes the written bytes durable and renames the temporary file
// into place, so the old contents survive a crash or a full disk until then. A file not
// committed is removed with its temporary file, the destination left as it was. Temporary files
// of that naming left by processes that no longer run are removed when one is begun. While one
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
  bool IsOpen() const { return file_.IsOpen(); }
  [[nodiscard]] bool Write(std::span<const uint8_t> bytes);
  // Syncs, closes and renames into place. False, with the temporary file removed and the
  // destination as it was, when any step fails (errno says why) or nothing was begun.
  [[nodiscard]] bool Commit();
  // As Commit, but the written bytes land at `stagedPath` instead of the destination: a group of
  // files moves them into place together later (ReplacementGroup).
  [[nodiscard]] bool CommitTo(const std::string& stagedPath);
  // Closes and removes the temporary file; the destination stays as it was.
  void Abandon();
  // The destination of the replacement begun (empty when none is).
  const std::string& Destination() const { return destination_; }

  // Removes the temporary files beside hostPath that processes no longer running left behind;
  // answers how many.
  static int RemoveLeftovers(const std::string& hostPath);

 private:
  HostFile file_;
  std::string destination_;
  std::string temporary_;
  bool failed_ = false;
};

}  // namespace os
