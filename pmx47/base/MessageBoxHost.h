#pragma once

#include <string>

// The boxes that the class library asks the player, shown on the main window. The window layer
// implements it; tests answer from a table. Texts are Shift-JIS.
class MessageBoxHost {
 public:
  virtual ~MessageBoxHost() = default;
  // An error box with the buttons Retry and Cancel; true when the player chose Retry.
  virtual bool AskRetry(const std::string& caption, const std::string& text) = 0;
};
