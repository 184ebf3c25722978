/*
 * Hands the debugger's variable trees from the script thread to the window thread under one mutex.
 * At a stop, new trees are built, given their value texts and swapped in. Until the script
 * resumes, texts can be remade and values edited through them; clearing the stopped flag keeps the
 * trees for display but turns both operations away.
 */
#include "engine/debugger/VariableViews.h"

#include "engine/script/Script.h"

namespace {

// Makes every row's value text now, so the rows can be drawn by the window thread and after the
// script went on.
void CacheTexts(std::vector<VariableRow>& rows, bool hexDisplay) {
  for (VariableRow& row : rows) {
    if (row.info) (void)row.info->ValueText(hexDisplay);
    CacheTexts(row.children, hexDisplay);
  }
}

}  // namespace

void VariableViews::RefreshAtStop(VariableTable& globals, Script* top, bool hexDisplay) {
  VariableTree newGlobals, newLocals;
  newGlobals.Build(globals);
  if (top != nullptr) newLocals.Build(*top);
  CacheTexts(newGlobals.Top(), hexDisplay);
  CacheTexts(newLocals.Top(), hexDisplay);
  // Locked only from here, so drawing isn't held up while trees and texts are made. The view state
  // must be copied before the moves replace the old trees.
  std::lock_guard lock(mutex_);
  newGlobals.KeepViewStateOf(globals_);
  newLocals.KeepViewStateOf(locals_);
  globals_ = std::move(newGlobals);
  locals_ = std::move(newLocals);
  stopped_ = true;
}

void VariableViews::Resumed() {
  std::lock_guard lock(mutex_);
  stopped_ = false;
}

void VariableViews::RemakeTexts(bool hexDisplay) {
  std::lock_guard lock(mutex_);
  if (!stopped_) return;
  CacheTexts(globals_.Top(), hexDisplay);
  CacheTexts(locals_.Top(), hexDisplay);
}

bool VariableViews::EditValue(Which which, uint64_t rowId, std::string_view text, bool hexDisplay) {
  std::lock_guard lock(mutex_);
  if (!stopped_) return false;
  VariableRow* row = (which == Which::kGlobals ? globals_ : locals_).FindById(rowId);
  if (row == nullptr || !row->info || row->info->readOnly || !row->children.empty()) return false;
  if (!row->info->StoreEditedText(text)) return false;
  (void)row->info->ValueText(hexDisplay);
  return true;
}
