#include "engine/shell/DebugOutputRoute.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/script/ScriptDebugger.h"
#include "engine/script/ScriptRuntime.h"
#include "platform/os/CodePage.h"
#include "pmx47/base/DebugOutput.h"

namespace {

// The name the debugger's system message rows give the debug output.
constexpr char kSourceName[] = "DebugPrint";

}  // namespace

void RouteDebugOutput(bool toStandardError) {
  SetDebugSink([toStandardError](std::string_view text) {
    if (toStandardError) {
      const std::string utf8 = os::Cp932ToUtf8Lossy(text);
      std::fwrite(utf8.data(), 1, utf8.size(), stderr);
      std::fflush(stderr);
    }
    // A row of the debugger's list holds one line: the text's own line end is left out.
    std::string_view row = text;
    while (!row.empty() && (row.back() == '\n' || row.back() == '\r')) row.remove_suffix(1);
    Runtime().debugger->AddSystemMessage(kSourceName, row, 0);
  });
}
