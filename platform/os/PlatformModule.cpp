#include "platform/os/PlatformModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace os {

namespace {

std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.parent_path().string();
}

// The folders searched, in order, each once (a program of the build runs beside the build's own).
std::vector<std::string> ModuleFolders() {
  std::vector<std::string> folders = {ProgramFolder() + "/modules"};
  if (folders[0] != KVR_MODULE_DIR) folders.emplace_back(KVR_MODULE_DIR);
  return folders;
}

}  // namespace

std::string PlatformModule::Locate(const char* fileName) {
  for (const std::string& folder : ModuleFolders()) {
    const std::string path = folder + "/" + fileName;
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return {};
}

void PlatformModule::Open() {
  const std::string path = Locate(fileName_);
  if (path.empty()) {
    error_ = std::string("the module ") + fileName_ + " is not in ";
    const std::vector<std::string> folders = ModuleFolders();
    for (size_t i = 0; i < folders.size(); ++i) error_ += (i > 0 ? " nor in " : "") + folders[i];
  } else if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    using EntryFunction = const void* (*)();
    if (auto entry = reinterpret_cast<EntryFunction>(dlsym(handle, "KvrModuleEntry"))) {
      entry_ = entry();
      return;
    }
    error_ = path + " has no module entry";
  } else {
    // The loader names the library it missed, which may be one the module needs rather than
    // the module itself: name the module too.
    const char* reason = dlerror();
    error_ = path + " cannot be opened: " + (reason != nullptr ? reason : "unknown reason");
  }
}

const void* PlatformModule::Entry(std::string* why) {
  std::call_once(once_, [this] { Open(); });
  if (entry_ != nullptr) return entry_;
  if (why != nullptr) {
    *why = error_;
  } else if (!reported_.exchange(true)) {
    std::fprintf(stderr, "kvr: no %s: %s\n", service_, error_.c_str());
  }
  return nullptr;
}

}  // namespace os
