/*
 * Moves files between host folders and pack archives. For packing, CollectInputs or CollectFolder
 * lists host paths with their entry names, and Create reads those files into a PackWriter that
 * writes the archive at the end. For unpacking, Extract takes its entries from List, which refuses
 * a file whose directory does not hold together, then settles the target paths and lastly writes
 * the files. Failures travel up through Fail, which stores the reason and returns false.
 */
#include "tools/PackTool.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HostFile.h"
#include "platform/os/PathResolver.h"
#include "pmx47/base/ArchiveIndex.h"
#include "pmx47/base/File.h"
#include "pmx47/graphics/Animation.h"
#include "tools/HostFiles.h"
#include "tools/PackWriter.h"

namespace kvr::tools {
namespace {

namespace fs = std::filesystem;

// Lets a caller report and leave in one statement; a null why drops the reason.
bool Fail(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return false;
}

bool EntryName(const std::string& utf8, std::string* name, std::string* why) {
  std::optional<std::string> converted = os::Utf8ToCp932(utf8);
  if (!converted) return Fail(why, utf8 + ": name has characters outside CP932");
  // The limit counts bytes after the conversion: a kanji that takes three bytes in UTF-8 counts as
  // two here.
  if (converted->empty() || converted->size() >= PackEntry::kNameSize) {
    return Fail(why, utf8 + ": entry names hold 1 to 55 bytes");
  }
  *name = std::move(*converted);
  return true;
}

// Compares the files themselves, not the spelling of their paths, so "a.pak" and "./a.pak" match.
// When the other file does not exist yet, the comparison fails with an error and nothing is
// excluded.
bool IsSameFile(const fs::path& path, const std::string& other) {
  std::error_code error;
  return !other.empty() && fs::equivalent(path, other, error);
}

// The host path of an entry below the folder; false for a name that would leave it, or one
// whose way goes through a symbolic link already below the folder (which could lead out).
bool ExtractTarget(const PackEntry& entry, size_t index, const std::string& hostFolder,
                   std::string* target, std::string* why) {
  if (!entry.HasValidName()) return Fail(why, "entry " + std::to_string(index) + ": bad name");
  bool leading = false;
  const std::vector<std::string> parts = os::PathResolver::SplitGamePath(entry.Name(), &leading);
  if (parts.empty()) return Fail(why, "entry " + std::to_string(index) + ": empty name");
  *target = hostFolder;
  for (const std::string& part : parts) {
    // Tested on whole components, so "a..b" passes while ".." does not. A colon is refused because
    // it can name a drive or a stream on Windows.
    if (leading || part == ".." || part == "." || part.find(':') != std::string::npos) {
      return Fail(why, os::Cp932ToUtf8Lossy(entry.Name()) + ": name leaves the folder");
    }
    *target += "/" + os::Cp932ToUtf8(part).value_or(part);
    // Tested after each component is added, so a link in the middle of the path is found before
    // the next component goes through it. The host folder itself is not tested and may be a link.
    if (os::FileSystem::IsSymbolicLink(*target)) {
      return Fail(why, *target + ": a symbolic link in the way; not followed");
    }
  }
  return true;
}

// Writes a file below the folder, making its parent folders. The file itself is opened without
// following a link.
bool WriteInside(const std::string& target, std::span<const uint8_t> bytes, std::string* why) {
  if (!os::FileSystem::MakeDirectories(fs::path(target).parent_path().string())) {
    return Fail(why, target + ": cannot make its folder");
  }
  os::HostFile file;
  // A short write counts as a failure, the same as a file that does not open.
  const bool written = file.Open(target, os::HostFile::Mode::kWriteNoLink) &&
                       file.Write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
  return written || Fail(why, target + ": cannot write");
}

}  // namespace

bool PackTool::CollectFolder(const std::string& hostFolder, std::vector<Input>* out,
                             std::string* why, const std::string& exclude) {
  std::error_code error;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(hostFolder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error) && !IsSameFile(it->path(), exclude)) {
      files.push_back(it->path());
    }
  }
  // An iteration error ends the loop early; failing here keeps a partial listing from passing for
  // the whole folder.
  if (error) return Fail(why, hostFolder + ": " + error.message());
  // Directory iteration has no fixed order; sorting gives the same folder the same entry order on
  // each run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string relative = fs::relative(file, hostFolder, error).generic_string();
    // generic_string separates with '/', so "bg/a.bmp" becomes the entry name "bg\a.bmp".
    std::replace(relative.begin(), relative.end(), '/', '\\');
    Input input{file.string(), {}};
    // Inputs added before a bad name stay in *out, so the list is complete only when the call
    // returns true.
    if (!EntryName(relative, &input.name, why)) return false;
    out->push_back(std::move(input));
  }
  return true;
}

bool PackTool::CollectInputs(const std::vector<std::string>& hostPaths, std::vector<Input>* out,
                             std::string* why, const std::string& exclude) {
  for (const std::string& path : hostPaths) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
      if (!CollectFolder(path, out, why, exclude)) return false;
      continue;
    }
    if (IsSameFile(path, exclude)) continue;
    Input input{path, {}};
    // The folder part of a path given directly is dropped: "data/a.bmp" is stored as "a.bmp".
    if (!EntryName(fs::path(path).filename().string(), &input.name, why)) return false;
    out->push_back(std::move(input));
  }
  return true;
}

bool PackTool::Create(const std::string& archive, const std::vector<Input>& inputs, bool compress,
                      std::string* why, std::vector<Input>* kept) {
  // The whole archive is gathered in memory first, so an input that cannot be read or packed
  // leaves an existing archive file untouched.
  PackWriter writer;
  for (const Input& input : inputs) {
    std::vector<uint8_t> data;
    if (!HostFiles::Read(input.hostPath, &data)) return Fail(why, input.hostPath + ": cannot read");
    const bool animated = Animation::EndsInTrailerMagic(data.data(), data.size());
    // Without compress there is no exception to report, since the other inputs are stored as they
    // are too.
    if (compress && animated && kept != nullptr) kept->push_back(input);
    if (!writer.Add(input.name, std::move(data), compress && !animated)) {
      return Fail(why, input.hostPath + ": cannot pack");
    }
  }
  if (!writer.Write(archive)) return Fail(why, archive + ": cannot write (over 4 GB?)");
  return true;
}

namespace {

// Why the file's directory is not that of a pack archive, or empty when it is one: the count
// and every record must fit, each name must end, and each entry must lie in the data after the
// directory.
std::string DirectoryFault(const ArchiveIndex& index) {
  // Comes first because a shorter file has no count to look at.
  if (index.FileSize() < 4) return "shorter than an archive's entry count (4 bytes)";
  const int64_t count = index.StatedCount();
  if (count < 0 || index.PresentCount() < count) {
    return "its first 4 bytes count " + std::to_string(count) + " entries, whose " +
           std::to_string(count) + " x 64-byte directory does not fit in its " +
           std::to_string(index.FileSize()) + " bytes";
  }
  // With 2 entries the data starts at byte 4 + 2 x 64 = 132; a smaller offset would point into the
  // count or the directory.
  const int64_t dataStart = 4 + count * static_cast<int64_t>(PackEntry::kRecordSize);
  for (int32_t i = 0; i < index.PresentCount(); ++i) {
    const PackEntry& entry = *index.At(i);
    const std::string which = "directory record " + std::to_string(i);
    if (!entry.HasValidName())
      return which + " (byte " + std::to_string(4 + i * 64) + ") has a name without an end";
    // The sum is made in 64 bits, so a large offset and size cannot wrap round to a small end and
    // pass. An empty entry may lie exactly at the end of the file.
    if (entry.offset < dataStart || int64_t{entry.offset} + entry.size > index.FileSize()) {
      return which + " ('" + os::Cp932ToUtf8Lossy(entry.Name()) +
             "') lies outside the data (bytes " + std::to_string(dataStart) + " to " +
             std::to_string(index.FileSize()) + ")";
    }
  }
  return {};
}

}  // namespace

bool PackTool::List(const std::string& archive, std::vector<PackEntry>* out, std::string* why) {
  os::HostFile file;
  if (!file.Open(archive, os::HostFile::Mode::kRead)) return Fail(why, archive + ": cannot open");
  std::shared_ptr<const ArchiveIndex> index = ArchiveIndex::Read(file);
  // Nothing is listed from a file that is not an archive: its bytes would only read as noise.
  if (const std::string fault = DirectoryFault(*index); !fault.empty()) {
    return Fail(why, archive + ": not a pack archive: " + fault);
  }
  // Entries are appended, so what *out already held stays in front.
  for (int32_t i = 0; i < index->PresentCount(); ++i) out->push_back(*index->At(i));
  return true;
}

bool PackTool::Extract(const std::string& archive, const std::string& hostFolder, bool unpack,
                       std::string* why) {
  std::vector<PackEntry> entries;
  // List has by now checked that the entries lie inside the archive's data.
  if (!List(archive, &entries, why)) return false;
  // Every name is checked before anything is written, so a bad archive leaves nothing behind.
  std::vector<std::string> targets;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Targets run parallel to the entries: the writing loop below uses the same index for both.
    targets.emplace_back();
    if (!ExtractTarget(entries[i], i, hostFolder, &targets.back(), why)) return false;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    File file;
    // A load or write failure from here on ends the extraction but leaves the files already
    // written in place.
    if (!file.LoadEntry(archive, entries[i], unpack)) {
      return Fail(why, os::Cp932ToUtf8Lossy(entries[i].Name()) + ": cannot load");
    }
    if (!WriteInside(targets[i], std::span(file.GetData(), size_t(file.GetDataSize())), why)) {
      return false;
    }
  }
  return true;
}

}  // namespace kvr::tools
