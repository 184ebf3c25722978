#pragma once

#include <string>

// The message texts of the input, button and cursor commands. InputText gives each as engine
// text (Shift-JIS), converted once.
enum class InputMessage { NotInput, ReleaseNotButton, CursorLoadFailed, Count };

const std::string& InputText(InputMessage id);

// A runtime error that the player may continue past: the statement then goes on; otherwise the
// fatal exit.
void ContinueAfterInputError(InputMessage id);
