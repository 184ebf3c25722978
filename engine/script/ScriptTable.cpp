/*
 * Keeps each loaded script under its folded name, so that later requests get the same object until
 * it is removed. Load adds the fatal errors to TryLoad, while Erase and Clear both take the script
 * out of the map first and then pass it to Release, which cuts the pointers into it before it is
 * destroyed.
 */
#include "engine/script/ScriptTable.h"

#include "engine/script/RuntimeError.h"
#include "engine/script/Script.h"
#include "engine/script/ScriptRuntime.h"
#include "engine/script/StatementState.h"

ScriptTable::ScriptTable() = default;
ScriptTable::~ScriptTable() {
  Clear();
}

std::string ScriptTable::KeyOf(std::string_view name) {
  std::string key(name);
  for (auto& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

Script* ScriptTable::TryLoad(const std::string& name, std::string* error) {
  std::string key = KeyOf(name);
  if (auto it = map_.find(key); it != map_.end()) return it->second.get();
  auto script = std::make_shared<Script>();
  // A failed load leaves no entry, so the next call tries the file again.
  if (!script->LoadFile(name)) {
    if (error) *error = script->LoadError();
    return nullptr;
  }
  Script* raw = script.get();
  map_.emplace(std::move(key), std::move(script));
  return raw;
}

Script* ScriptTable::Load(const std::string& name) {
  if (name.empty()) {
    FatalRuntimeError("%s", Msg(RuntimeMessage::UnnamedFunction));
  }
  std::string error;
  Script* script = TryLoad(name, &error);
  if (!script) {
    if (!error.empty()) LogRuntimeDetail(name, error);
    FatalRuntimeError(Msg(RuntimeMessage::FunctionLoadFailed), KeyOf(name).c_str());
  }
  return script;
}

Script* ScriptTable::Find(const std::string& name) const {
  auto it = map_.find(name);
  return it == map_.end() ? nullptr : it->second.get();
}

void ScriptTable::Erase(Script* script) {
  if (!script || script->depth > 0) return;
  ScriptRuntime& rt = Runtime();
  if (rt.pendingScript && rt.pendingScript->name == script->name) return;
  auto it = map_.find(KeyOf(script->name));
  // Another script object may hold this key by now; only the one passed in may go.
  if (it == map_.end() || it->second.get() != script) return;
  std::shared_ptr<Script> held = std::move(it->second);
  // The move left a null entry, and Release dereferences every entry of the map, so this one must
  // go first.
  map_.erase(it);
  Release(std::move(held));
}

void ScriptTable::Clear() {
  // Running scripts go too: unlike Erase, this does not look at depth.
  while (!map_.empty()) {
    auto it = map_.begin();
    std::shared_ptr<Script> held = std::move(it->second);
    map_.erase(it);
    Release(std::move(held));
  }
}

// Drops every pointer the runtime keeps into the script before it goes: global references into
// its locals, the statements' cursors and targets, and the exit function.
void ScriptTable::Release(std::shared_ptr<Script> script) {
  ++generation_;
  ScriptRuntime& rt = Runtime();
  rt.globals.UnbindReferencesInto(*script);
  for (const auto& [key, other] : map_) other->UnbindReferencesInto(*script);
  Statements().ReleaseInto(*script);
  if (rt.exitFunctionScript == script.get()) rt.exitFunctionScript = nullptr;
}
