#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class Script;

// The loaded script functions by key: the name lower-cased byte by byte (A-Z only, also the
// trail bytes of double-byte characters). Script thread only (and the window thread during
// preloading, before the script thread starts).
class ScriptTable {
 public:
  ScriptTable();
  ~ScriptTable();

  static std::string KeyOf(std::string_view name);

  // The script of that name, loading it when needed; an empty name or a failed load is a fatal
  // runtime error, so the result is never null.
  Script* Load(const std::string& name);
  // As Load, but answers null on failure instead of ending the program.
  Script* TryLoad(const std::string& name, std::string* error = nullptr);
  // The script whose key equals `name` exactly (no case folding), or null.
  Script* Find(const std::string& name) const;
  // Removes the script unless it is the pending switch target.
  void Erase(Script* script);
  void Clear();
  size_t Size() const { return map_.size(); }
  // Changes whenever a script leaves the table, so that a script pointer kept with the value it
  // had is still the loaded script while the value is unchanged.
  uint64_t Generation() const { return generation_; }

  template <typename F>
  void ForEach(F&& f) const {
    for (const auto& [key, script] : map_) f(*script);
  }

 private:
  void Release(std::shared_ptr<Script> script);

  std::map<std::string, std::shared_ptr<Script>, std::less<>> map_;
  uint64_t generation_ = 0;
};
