#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "engine/debugger/VariableTree.h"

class Script;
class VariableTable;

// The globals and locals trees between the two threads. The script thread builds new trees
// each time it stops and swaps them in (keeping which rows are open and the selection); the
// window thread draws, opens, sorts, searches and edits them. Live values are read and written
// only while the script thread is stopped: it takes the lock before it goes on, so an edit never
// meets a running script, and while it runs the rows show the texts of the last stop.
class VariableViews {
 public:
  enum class Which { kGlobals, kLocals };

  // Script thread, stopping: the globals and the locals of `top` (none: an empty locals tree).
  void RefreshAtStop(VariableTable& globals, Script* top, bool hexDisplay);
  // Script thread, before it goes on.
  void Resumed();

  // Window thread: `f(tree, live)` under the lock; `live` says whether references may be read.
  template <typename F>
  auto With(Which which, F&& f) {
    std::lock_guard lock(mutex_);
    return f(which == Which::kGlobals ? globals_ : locals_, stopped_);
  }
  // Script thread, stopped: runs `work`, which may change values, while no view reads them.
  template <typename F>
  void Unread(F&& work) {
    std::lock_guard lock(mutex_);
    work();
  }
  // The value text of a row: read live while stopped, else the text of the last stop.
  static const std::string& ValueText(VariableInfo& info, bool live, bool hexDisplay);
  // Window thread: stores an edited text into the row's value while the script is stopped.
  // False when the script runs, the row is read-only or has rows under it, or the text is not
  // accepted.
  bool EditValue(Which which, const RowPath& path, std::string_view text, bool hexDisplay);

 private:
  std::mutex mutex_;
  VariableTree globals_;
  VariableTree locals_;
  bool stopped_ = false;
};
