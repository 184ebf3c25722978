#pragma once

namespace os {

// Whether the messages that the libraries below the engine print by themselves (the window
// toolkit's warnings, the sound drivers' complaints about a missing card) reach standard error.
// Off by default: the engine says in its own lines what went wrong and what it does instead;
// `kvr --verbose` turns them on for whoever needs the libraries' own words.
void ShowLibraryMessages(bool shown);
bool LibraryMessagesShown();

}  // namespace os
