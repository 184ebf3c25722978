#include "tools/PackTool.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathResolver.h"
#include "pmx47/base/ArchiveIndex.h"
#include "pmx47/base/File.h"
#include "tools/HostFiles.h"
#include "tools/PackWriter.h"

namespace kvr::tools {
namespace {

namespace fs = std::filesystem;

bool Fail(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return false;
}

bool EntryName(const std::string& utf8, std::string* name, std::string* why) {
  std::optional<std::string> converted = os::Utf8ToCp932(utf8);
  if (!converted) return Fail(why, utf8 + ": name has characters outside CP932");
  if (converted->empty() || converted->size() >= PackEntry::kNameSize) {
    return Fail(why, utf8 + ": entry names hold 1 to 55 bytes");
  }
  *name = std::move(*converted);
  return true;
}

}  // namespace

bool PackTool::CollectFolder(const std::string& hostFolder, std::vector<Input>* out,
                             std::string* why) {
  std::error_code error;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(hostFolder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error)) files.push_back(it->path());
  }
  if (error) return Fail(why, hostFolder + ": " + error.message());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string relative = fs::relative(file, hostFolder, error).generic_string();
    std::replace(relative.begin(), relative.end(), '/', '\\');
    Input input{file.string(), {}};
    if (!EntryName(relative, &input.name, why)) return false;
    out->push_back(std::move(input));
  }
  return true;
}

bool PackTool::CollectInputs(const std::vector<std::string>& hostPaths, std::vector<Input>* out,
                             std::string* why) {
  for (const std::string& path : hostPaths) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
      if (!CollectFolder(path, out, why)) return false;
      continue;
    }
    Input input{path, {}};
    if (!EntryName(fs::path(path).filename().string(), &input.name, why)) return false;
    out->push_back(std::move(input));
  }
  return true;
}

bool PackTool::Create(const std::string& archive, const std::vector<Input>& inputs, bool compress,
                      std::string* why) {
  PackWriter writer;
  for (const Input& input : inputs) {
    if (!writer.AddFile(input.hostPath, input.name, compress)) {
      return Fail(why, input.hostPath + ": cannot read or pack");
    }
  }
  if (!writer.Write(archive)) return Fail(why, archive + ": cannot write (over 4 GB?)");
  return true;
}

bool PackTool::List(const std::string& archive, std::vector<PackEntry>* out, std::string* why) {
  os::HostFile file;
  if (!file.Open(archive, os::HostFile::Mode::kRead)) return Fail(why, archive + ": cannot open");
  std::shared_ptr<const ArchiveIndex> index = ArchiveIndex::Read(file);
  for (int32_t i = 0; i < index->PresentCount(); ++i) out->push_back(*index->At(i));
  if (index->PresentCount() < index->StatedCount()) {
    return Fail(why, archive + ": directory is shorter than its count");
  }
  return true;
}

bool PackTool::Extract(const std::string& archive, const std::string& hostFolder, bool unpack,
                       std::string* why) {
  std::vector<PackEntry> entries;
  if (!List(archive, &entries, why)) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PackEntry& entry = entries[i];
    if (!entry.HasValidName()) return Fail(why, "entry " + std::to_string(i) + ": bad name");
    bool leading = false;
    std::vector<std::string> parts = os::PathResolver::SplitGamePath(entry.Name(), &leading);
    std::string target = hostFolder;
    for (const std::string& part : parts) {
      if (leading || part == ".." || part == "." || part.find(':') != std::string::npos) {
        return Fail(why, os::Cp932ToUtf8Lossy(entry.Name()) + ": name leaves the folder");
      }
      target += "/" + os::Cp932ToUtf8(part).value_or(part);
    }
    if (parts.empty()) return Fail(why, "entry " + std::to_string(i) + ": empty name");
    File file;
    if (!file.LoadEntry(archive, entry, unpack)) {
      return Fail(why, os::Cp932ToUtf8Lossy(entry.Name()) + ": cannot load");
    }
    std::string parent = fs::path(target).parent_path().string();
    if (!os::FileSystem::MakeDirectories(parent) ||
        !HostFiles::Write(target, std::span(file.GetData(), size_t(file.GetDataSize())))) {
      return Fail(why, target + ": cannot write");
    }
  }
  return true;
}

}  // namespace kvr::tools
