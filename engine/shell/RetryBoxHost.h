#pragma once

#include <string>

#include "platform/ui/UiTypes.h"
#include "pmx47/base/MessageBoxHost.h"

// The class library's Retry/Cancel boxes (the search for the game CD), shown on the main window.
class RetryBoxHost final : public MessageBoxHost {
 public:
  void SetOwner(kvr::ui::Hwnd owner) { owner_ = owner; }
  bool AskRetry(const std::string& caption, const std::string& text) override;

 private:
  kvr::ui::Hwnd owner_ = 0;
};
