#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <vector>

// Whole-file text reading and writing in the Windows text form: CR LF on disk, LF in memory.
// Paths are Shift-JIS game paths with '\' or '/' separators.

// Reads the file, each CR LF pair becoming LF; out holds exactly the converted text. False (out
// cleared) when the file does not exist, is a folder or cannot be read.
[[nodiscard]] bool ReadWholeFile(std::string_view path, std::string& out);
// ReadWholeFile, then out = the text split at "\n" (empty parts kept).
[[nodiscard]] bool ReadLineList(std::string_view path, std::list<std::string>& out);
[[nodiscard]] bool ReadLineVector(std::string_view path, std::vector<std::string>& out);

// Creates or replaces the file with text, each LF written as CR LF. The text goes to a
// temporary file that is renamed into place, so a failed write leaves the old file whole.
[[nodiscard]] bool WriteWholeFile(std::string_view path, std::string_view text);
// The strings in order with "\n" between them and none after the last.
[[nodiscard]] bool WriteLineList(std::string_view path, const std::list<std::string>& lines);
[[nodiscard]] bool WriteLineVector(std::string_view path, const std::vector<std::string>& lines);

// Creates or replaces the file with bytes as they are, through a temporary file renamed into
// place: a failed or interrupted write leaves the old file whole. While a save gathers its files
// on the calling thread (os::ReplacementGroup::Staging), the file joins it and lands with the
// rest of the save.
[[nodiscard]] bool WriteFileAtomically(std::string_view path, std::string_view bytes);
// Reads the file's bytes as they are; false (out cleared) when it does not exist, is a folder,
// cannot be read or is longer than maxBytes.
[[nodiscard]] bool ReadBinaryFile(std::string_view path, std::string& out, size_t maxBytes);
// Why ReadBinaryFile of the path fails, in English: "missing", "a folder, not a file", "larger
// than N bytes" or "cannot be read (the system's reason)".
std::string ReadFailureReason(std::string_view path, size_t maxBytes);

// Appends bytes to the file as they are, creating it when missing; false when it cannot be
// opened or written.
[[nodiscard]] bool AppendToFile(std::string_view path, std::string_view bytes);

// The text with each LF written as CR LF, as text-mode files hold it on disk.
std::string ToCrLf(std::string_view text);
