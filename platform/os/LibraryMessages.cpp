#include "platform/os/LibraryMessages.h"

#include <atomic>

namespace os {
namespace {

std::atomic<bool> gShown{false};

}  // namespace

void ShowLibraryMessages(bool shown) {
  gShown = shown;
}

bool LibraryMessagesShown() {
  return gShown;
}

}  // namespace os
