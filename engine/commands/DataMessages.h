#pragma once

#include <string>

// The message texts of the file, list, string, rectangle, system, timer and registry commands.
// DataText gives each as engine text (Shift-JIS), converted once; the ones with printf directives
// are formats of ours, never script text.
enum class DataMessage {
  FullPath,           // a user-file name with a drive or colon
  OutsideUserFolder,  // %s name
  DataTypeMismatch,   // a typed record of another type than the variable
  WriteFailed,        // %s file name
  FileLoadFailed,     // %s name
  FileSaveFailed,     // %s name
  ReleaseNotStringList,
  ReleaseNotRectList,
  RecordListLoadFailed,  // %s name
  RecordListLineFailed,  // %d line, %s name
  SpriteNotAnimation,
  MinimizeInFullScreen,
  ListDialogRefused,
  FolderDialogRefused,
  SlotDialogRefused,
  RegistryWriteFailed,  // %s key and value name
  Count
};

const std::string& DataText(DataMessage id);

// The text of a message with one %s (or %d then %s) filled in.
std::string DataText(DataMessage id, const std::string& name);
std::string DataText(DataMessage id, int number, const std::string& name);

// Tells of player data that could not be written (a file, a registry value): one line on standard
// error in UTF-8 with the reason, and answers the text for the player's box: `message` with
// `name` (engine text).
std::string WriteFailureText(DataMessage message, const std::string& name,
                             const std::string& reason);
// The reason of an errno value (0: none is known).
std::string ErrnoReason(int error);
// Where and why a write of one of the game's files (`path`, engine text) failed with the errno
// value. While a save gathers its files and has failed at one (a file no save of the slot may
// touch, or its journal in a slot folder that cannot be written), the save's own reason, and the
// file it failed at (engine text) when that is another one; `path` and ErrnoReason otherwise.
struct WriteFault {
  std::string file;
  std::string reason;
};
WriteFault WriteFaultOf(const std::string& path, int error);
// Its reason, headed by the file it failed at when that is not `path`.
std::string WriteReason(const std::string& path, int error);
