#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/debugger/VariableTree.h"

class Script;
class VariableTable;

// The globals and locals trees between the two threads. The script thread builds new trees
// each time it stops and swaps them in (keeping which rows are open and the selection), makes
// every row's value text, and is the only thread that reads or writes the values behind the
// rows. The window thread draws, opens, sorts and searches the trees from those texts, and asks
// the script thread for an edit (DebuggerModel::EditVariable). While the script runs the rows
// show the texts of the last stop.
class VariableViews {
 public:
  enum class Which { kGlobals, kLocals };

  // Script thread, stopping: the globals and the locals of `top` (none: an empty locals tree).
  void RefreshAtStop(VariableTable& globals, Script* top, bool hexDisplay);
  // Script thread, before it goes on.
  void Resumed();

  // Window thread: `f(tree, stopped)` under the lock; `stopped` says whether the trees are the
  // stop's that the script waits in (their values may be edited then). Only the rows' texts,
  // open marks and the selection are the window's to read.
  template <typename F>
  auto With(Which which, F&& f) {
    std::lock_guard lock(mutex_);
    return f(which == Which::kGlobals ? globals_ : locals_, stopped_);
  }
  // Script thread, stopped: the value texts made again from the values (they were changed, or
  // are to be shown in the other form). Nothing once the script has gone on.
  void RemakeTexts(bool hexDisplay);
  // Script thread, stopped: stores an edited text into the value of the row with the id. False
  // when the script has gone on since the trees were built, the row is not in the tree, is
  // read-only or has rows under it, or the text is not accepted.
  bool EditValue(Which which, uint64_t rowId, std::string_view text, bool hexDisplay);

 private:
  std::mutex mutex_;
  VariableTree globals_;
  VariableTree locals_;
  bool stopped_ = false;
};
