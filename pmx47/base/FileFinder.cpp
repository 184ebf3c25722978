/*
 * Steps through a directory search and stores each match in current_, which keeps the last match
 * after the search runs out.
 */
#include "pmx47/base/FileFinder.h"

bool FileFinder::FindFirst(std::string_view pattern) {
  Close();
  if (!search_.Start(pattern)) return false;
  open_ = true;
  current_ = search_.Current();
  return true;
}

bool FileFinder::FindNext() {
  done_ = !open_ || !search_.Next();
  if (!done_) current_ = search_.Current();
  return !done_;
}

void FileFinder::Close() {
  search_.Close();
  open_ = false;
  done_ = true;
}
