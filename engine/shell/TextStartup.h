#pragma once

struct StartupFile;
class GameSystem;
class SkipMap;
class TextSetting;

// The message text's start-up steps, shared by kvr and kvr-headless.

// The start-up file's text defaults: the speed table and the initial speed (applied at once),
// and the line breaking: wrapping by columns or by width with their limits, the line-end and
// line-start rules, and whether line feeds break lines.
void ApplyTextDefaults(const StartupFile& file, TextSetting& text);

// Where the message text finds its voices (the game's voice folders and archives, the digits
// of voice numbers) and its skip map (null: none; no line is then ever read).
void ConnectTextSetting(const StartupFile& file, GameSystem& system, SkipMap* skipMap,
                        TextSetting& text);
