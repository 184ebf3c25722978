/*
 * Maps the shared error codes to fixed English texts.
 */
#include "pmx47/base/Error.h"

#include <array>

namespace {

// The index is the code, so the order must follow the enum in ErrorCode: code 4 gives "Load
// failed".
constexpr std::array<std::string_view, 23> kSharedTexts = {
    "",
    "Pointer is null",
    "Create failed",
    "SetCooperativeLevel failed",
    "Load failed",
    "Save failed",
    "Open failed",
    "Close failed",
    "Lock failed",
    "Lock already",
    "UnLock failed",
    "UnLock already",
    "GetCaps failed",
    "GetDesc failed",
    "QueryInterface failed",
    "Area Check error",
    "Zero error",
    "Not Zero error",
    "Invalid flag",
    "Memory allocation failed",
    "Invalid value;",
    "Get failed",
    "Set failed",
};

}  // namespace

std::string_view Error::SharedText(int32_t forCode) {
  // Both ends are checked before the cast, since a negative code would become a huge index.
  if (forCode < 1 || forCode >= static_cast<int32_t>(kSharedTexts.size())) return {};
  return kSharedTexts[static_cast<size_t>(forCode)];
}

void Error::MessageFor(int32_t forCode) {
  std::string_view text = SharedText(forCode);
  if (!text.empty()) message = text;
}
