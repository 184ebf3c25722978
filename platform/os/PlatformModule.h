#pragma once

#include <atomic>
#include <mutex>
#include <string>

// A module exports one function under this name, with C linkage and default visibility, that
// answers the module's table (its entry points); everything else in it stays hidden.
#define KVR_MODULE_ENTRY extern "C" __attribute__((visibility("default"))) const void* KvrModuleEntry

namespace os {

// A part of the platform layer that is built as a shared object of its own and opened when it is
// first used, so that a run which never plays a movie, a MIDI song, a sound or a joystick never
// loads the libraries behind them (they would make up most of the start-up). A module that
// cannot be opened answers null on every use, with the reason for a caller that reports it in its
// own words (one line on standard error that names the service that goes without); a caller that
// takes no reason gets that line from here, once. The caller carries on without the service. A
// module is never closed: its code may run on other threads until the process ends.
class PlatformModule {
 public:
  // `fileName` is the shared object ("libkvr_ffmpeg.so"), `service` what it provides, for the
  // message ("movies").
  constexpr PlatformModule(const char* fileName, const char* service)
      : fileName_(fileName), service_(service) {}
  PlatformModule(const PlatformModule&) = delete;
  PlatformModule& operator=(const PlatformModule&) = delete;

  // The module's table, the module opened on the first call (any thread). Null when it cannot be
  // opened, with the reason in `why`; without `why`, the reason goes to standard error once. The
  // later calls answer the same.
  const void* Entry(std::string* why);

  // The folders searched, in order: the running program's folder, then the build's module folder.
  static std::string Locate(const char* fileName);

 private:
  void Open();

  const char* fileName_;
  const char* service_;
  std::once_flag once_;
  std::atomic<bool> reported_{false};
  const void* entry_ = nullptr;
  std::string error_;
};

// A typed view of a module whose table is a `Table`.
template <typename Table>
class ModuleOf {
 public:
  constexpr ModuleOf(const char* fileName, const char* service) : module_(fileName, service) {}
  const Table* Get(std::string* why) { return static_cast<const Table*>(module_.Entry(why)); }

 private:
  PlatformModule module_;
};

}  // namespace os
