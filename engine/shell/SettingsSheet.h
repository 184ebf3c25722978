#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/script/ScriptDoor.h"
#include "engine/shell/ButtonPage.h"
#include "engine/shell/SettingsPages.h"

class InputQueues;

// The settings sheet "設定" that the main menu's settings item opens: a modal property sheet of
// the pages the game's settings flags choose (screen, volume, text, buttons, game and engine
// version). It reads what it shows from the script thread as it opens, its pages hand their
// changes to the script thread, and closing it with OK applies what the pages kept until then;
// Cancel puts back what they changed at once. Nothing is written to a file. Window thread, while
// the script thread keeps running.
class SettingsSheet {
 public:
  static constexpr int32_t kGameVersionTemplateId = 131;
  static constexpr int32_t kEngineVersionTemplateId = 102;
  // How long the sheet waits for the script thread: for what it shows, and for its last change.
  static constexpr std::chrono::milliseconds kAnswerLimit{3000};

  SettingsSheet(kvr::ui::WindowSystem& system, SettingsValues values);

  // The templates of the pages shown, in the sheet's order.
  std::vector<int32_t> PageTemplates() const;
  // Shows the sheet over `owner` with the input blocked meanwhile (when given); answers when the
  // player has closed it: 1 closed with OK, 0 cancelled, -1 when there was nothing to show or
  // the script thread did not answer in time.
  intptr_t Run(kvr::ui::Hwnd owner, InputQueues* input);

  const ScreenPage& Screen() const { return screen_; }
  const VolumePage& Volume() const { return volume_; }
  const TextPage& Text() const { return text_; }
  const ButtonPage& Buttons() const { return buttons_; }

  // The version pages show their templates' texts and handle nothing.
  static intptr_t VersionProcedure(kvr::ui::Hwnd, uint32_t, uintptr_t, intptr_t) { return 0; }

 private:
  // The page object of a template; null for the version pages.
  SettingsPage* PageObject(int32_t templateId);
  intptr_t Show(kvr::ui::Hwnd owner, InputQueues* input);
  void ApplyChoices();
  // Cancel: the levels and mixer lines here, the rest on the script thread.
  void PutBack();
  // Waits (bounded) until the script thread has taken the sheet's last request.
  void Finish(const ScriptDoor::TicketPtr& ticket);

  kvr::ui::WindowSystem& system_;
  SettingsValues values_;
  SettingsEdit edit_;
  ScreenPage screen_{system_, values_, edit_};
  VolumePage volume_{system_, values_, edit_};
  TextPage text_{system_, values_, edit_};
  ButtonPage buttons_{system_, values_, edit_};
};

// The cursor's automatic move choice: kept for the run, read by nothing else.
std::atomic<bool>& CursorAutoMove();
