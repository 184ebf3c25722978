#pragma once

#include <string>

// The fixed texts the debugger puts into its rows, which hold Shift-JIS like everything the
// scripts log: kept in the source as UTF-8 and converted once, here.
enum class DebuggerText {
  kAddRow,    // the breakpoint list's last row, through which a breakpoint is added
  kUsable,    // a system-information feature that is there
  kUnusable,  // one that is not
  kCount
};

// The text in Shift-JIS.
const std::string& DebuggerTextOf(DebuggerText id);
