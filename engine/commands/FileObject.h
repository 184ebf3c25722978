#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/ScriptObject.h"
#include "platform/os/HostFile.h"
#include "platform/os/ReplacementFile.h"
#include "pmx47/base/ByteCursor.h"

// The element of the File value type: one script file, open for reading, open for writing, or
// closed; opening one side closes the other. The typed data records (FileCommand) and the
// backlog go through it.
//
// Reading takes the whole file in at once, so every read is bounded by the bytes it holds.
// Opening for writing creates the temporary file beside the file at once (so a file that cannot
// be created fails to open) and keeps it open; the written bytes are collected and land when the
// file is closed (or the element is reset or destroyed, or a fatal error ends the engine): the
// temporary file is renamed into place, so a crash or a full disk never leaves half a file, and
// the old file stays until the new one is whole. While a save gathers its files on the thread
// (os::ReplacementGroup::Staging), the bytes join the save's group instead and land with the
// rest of the save when it commits.
class FileObject final : public ScriptObject {
 public:
  enum class Mode : int32_t { kClosed = 0, kRead = 1, kWrite = 2 };

  // Files longer than this are not read (no script data file comes near it).
  static constexpr int64_t kMaxReadBytes = int64_t{1} << 30;

  FileObject() = default;
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  // Opens an existing file (a game path) and reads it; false, closed, when it cannot be read.
  [[nodiscard]] bool OpenRead(std::string_view path);
  // Opens a file to be created or replaced; false, closed, when it cannot be created (its
  // folder does not exist or refuses it, a folder has its name, another element has it open for
  // writing). Nothing replaces the old file before Close.
  [[nodiscard]] bool OpenWrite(std::string_view path);
  // Closes the open side; a write side lands its bytes first. False when nothing was open or the
  // bytes could not be written (the old file is then as it was).
  bool Close();
  // A reset closes the file; a write that fails there is reported on stderr.
  void Reset() override;
  // Lands every file still open for writing on the calling thread, and names on stderr the ones
  // open on another thread, which cannot be written from here. For a fatal error, which ends the
  // process without destroying the variables.
  static void LandOpenWrites();
  // What stderr says of bytes that could not be stored, with the reason (an errno value).
  static std::string NotStoredText(const std::string& path, int error);

  Mode GetMode() const { return mode_; }
  // The game path given when the file was opened (empty when closed).
  const std::string& Path() const { return path_; }
  // The size of the file open for reading, or of the bytes written so far; -1 when closed.
  int64_t Size() const;
  // The last-write time of the file open for reading, as local time; false otherwise.
  [[nodiscard]] bool GetLastWriteTime(os::SystemTime* out) const;

  // Why the file is not open for `mode`, for a person to read (UTF-8): what its last open
  // failed on, that it was closed or never opened, or what it is open for; empty when it is open
  // for that.
  std::string WhyNotOpenFor(Mode mode) const;

  // The bytes of the file open for reading not read yet; null unless open for reading.
  ByteCursor* Input() { return input_ ? &*input_ : nullptr; }
  // The bytes to be written; null unless open for writing.
  std::vector<uint8_t>* Output() { return mode_ == Mode::kWrite ? &bytes_ : nullptr; }

 private:
  // Writes the bytes of the write side; false, errno set, when they could not be stored.
  bool Land();
  // Reads the file at the game path whole; why it could not, empty when it could.
  std::string ReadWhole(std::string_view path);

  Mode mode_ = Mode::kClosed;
  std::string closedBecause_ = "it was never opened";
  std::string path_;
  os::ReplacementFile replacement_;
  std::vector<uint8_t> bytes_;
  std::optional<ByteCursor> input_;
  os::FileTimeValue lastWrite_;
};

// The same for the file of a File argument, which may be missing (null).
std::string WhyNotOpenFor(const FileObject* file, FileObject::Mode mode);
