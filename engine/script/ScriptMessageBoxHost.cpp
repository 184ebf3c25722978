/*
 * Answers a message box through Respond, handing it copies of both texts.
 */
#include "engine/script/ScriptMessageBoxHost.h"

int ScriptedMessageBoxHost::ShowMessageBox(std::string_view text, std::string_view caption,
                                           uint32_t type) {
  return Respond({0, std::string(text), std::string(caption), type});
}
