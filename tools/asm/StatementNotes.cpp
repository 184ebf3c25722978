/*
 * Turns a statement's opcode into a passage of Markdown that tells what the statement's argument
 * list does not: the range of a number, what a failure leads to, how Direct3D and GDI mode differ,
 * or what to call before and after. The passages stand in one constant table, and the lookup walks
 * it from the top until an opcode matches. Statements under the same rule can point to one shared
 * text, so a change to that text reaches them together. Nothing is built or changed at run time,
 * and an opcode without an entry gives an empty view.
 */
#include "tools/asm/StatementNotes.h"

#include "engine/script/statements/CommandStatements.h"

namespace kvr::tools {
namespace {

// Pairs an opcode with its passage. Both members are plain values, which lets kNotes be constexpr:
// the table is ready before any code runs, so a lookup while other static objects are being set up
// works too. The text is held as a view, not a string, so several entries can point to the same
// characters without copying them.
struct Note {
  // The key of the lookup, compared for equality and nothing else. Entries give it through a named
  // spt::op constant instead of a bare number, so an entry stays with its statement if the opcodes
  // are numbered anew.
  int32_t opcode;
  // A view of a string literal, whose characters live as long as the program. Text put together at
  // run time must not go here: the view would dangle once its string was gone. The passages start
  // with a small letter or with a name in backticks, and so read as a continuation of words put
  // before them; a new one should keep that form.
  std::string_view text;
};

// Shared by `File.OpenForRead` and `File.OpenForWrite`. With option 5 the folder's text and the
// name are joined with no separator put in: folder text `save\` and name `a.dat` give
// `save\a.dat`, but `save` gives `savea.dat`. `File.FileExists` has a passage of its own, because
// it looks in the places for pictures and not here. This text has no full stop at its end, so a
// sentence added after it needs one first.
constexpr std::string_view kWhereUserFiles =
    "the name is taken in the game folder, or with engine option 5 in the user-files folder "
    "(its text followed directly by the name); never in the data folders or archives "
    "([game-files.md](game-files.md#where-the-statements-read-and-write))";

// Shared by the three statements that create, open or delete a key. Root 1 with the key
// `Software\MAKER\GAME` names a key in the HKEY_CURRENT_USER tree; the same path under root 2 is a
// different key, since the trees are kept apart. Backslashes are doubled in the literal, because a
// single one would start an escape sequence; the text itself holds one. The closing sentence
// carries an order of calls: a value statement depends on an earlier open or create, and a later
// one moves it to another key.
constexpr std::string_view kRegistryRoots =
    "`root` picks the tree the key lies in: 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER, 2 "
    "HKEY_LOCAL_MACHINE, 3 HKEY_USERS, as on Windows. Here all four are trees of the user's one "
    "registry store ([game-files.md](game-files.md#player-data-and-reports)), kept apart from "
    "each other and shared by every game the user plays: a game keeps its values under a key of "
    "its own, usually below 1 (`Software\\MAKER\\GAME`). Any other root is the range error, "
    "which ends the engine. The value statements work in the key opened or created last.";

// Shared by `LogMessage` and `DebugPrint`. The passage for `LogMessageLevel` starts from "as
// `LogMessage`" and adds the level column and its colours, so it leans on this text: check that it
// still holds for the form with a level when changing where messages go. A row appears under two
// conditions together, a game in debug mode and debug output switched on. The level column counts
// one higher than the argument: level 0 is shown as 1, in white, and level 4 as 5, in red.
constexpr std::string_view kLogText =
    "writes the text as a row of the debugger window's message tab, in a game in debug mode "
    "while debug output is on (`System.SetDebugOutput`, on at start), and nowhere else: not on "
    "standard error, not into a file. A headless run (`kvr --headless`, `kvr-headless`) has no "
    "debugger window, so its log goes nowhere; there a value shows through "
    "`kvr-headless --dump-globals` or a `MessageBox`, whose text `kvr --headless` and "
    "`kvr-headless` print on standard error as they answer it "
    "([interpreter.md](interpreter.md#kvr-headless)).";

// Shared by the six statements that set one mixer level. Three neighbours state the same upper
// limit in words of their own and have to be changed with it: `MixerSetAll`, which takes six
// levels at once; `MovieSetVolume`; and `SoundSetLevel`, whose range starts at -1 because that
// value makes the sound follow its category's mixer level. So -1 is accepted for a single sound
// but is a range error for `MixerSetMaster`, while 128 is one for both.
constexpr std::string_view kMixerLevel =
    "a level from 0 (silent) to 127 (full); any other value is the range error, which ends the "
    "game ([values-and-text.md](values-and-text.md#value-ranges)).";

// Shared by the four string statements that cut out, append, erase or insert by bytes. Take a text
// of `A` and one two-byte character, 3 bytes in all: its first 2 bytes are `A` and half of the
// other character, while its first 1 or 3 bytes end on a whole one. `GetLength` has a shorter
// passage of its own and answers 3 for that text, so its result is already in the unit these
// statements count in.
constexpr std::string_view kBytes =
    "positions and lengths count bytes of the Shift-JIS text, not characters: a Japanese "
    "character is 2 bytes, so an odd count can cut one in half "
    "([values-and-text.md](values-and-text.md#strings-count-bytes)).";

// Shared by the two statements that set a sprite vertex's texel or position and the two that read
// them. `Sprite.SetColor` also has a `corner`, but there -1 stands for all four at once, so it
// carries its own passage; pointing it here would tell readers that -1 ends the game. The text
// speaks of the argument by the name `corner`, so it suits statements whose declaration uses that
// name.
constexpr std::string_view kSpriteCorner =
    "`corner` 0 to 3 (any other value is the range error, which ends the game).";

// Shared by the two statements that read an action's key or joystick code. Actions 0 to 10 are
// eleven settings, so 11 is already out of range. The setters `SetActionKey` and
// `SetActionJoystick` repeat the range in their own passages, because their second argument has a
// range too, and not the same one: `keyCode` stops at 254 and `joystickCode` at 255. A change to
// the number of actions therefore touches three passages.
constexpr std::string_view kActionNumber =
    "`action` 0 to 10, the settings sheet's button page's actions in order (any other value is "
    "the range error, which ends the game).";

// Shared by `MenuAddItem` and `PopupAddItem`, which is why it gives two ranges: 255 is accepted
// for a menu and is a range error for a pop-up. The pop-up number comes back in the passage for
// `PopupGetCommand`, whose answer packs it with the item's position as pop-up × 64 + position.
// Pop-up 3, position 5 gives 3 × 64 + 5 = 197; dividing by 64 gives 3 again, with 5 left over.
// That way back works for positions 0 to 63, and -1 stands for no choice.
constexpr std::string_view kMenuNumber =
    "the menu number 0 to 255, or the pop-up number 0 to 254 (any other value is the range "
    "error, which ends the game).";

// Shared by the three statements that open a stream: plain, with a fade-in or as a cross-fade. The
// ending is matched in lower case, unlike a script's ".spt", which StatementCheck accepts in any
// letter case, so the two rules must not be told as one. A failure follows the same path as in the
// passage for `Sprite.Load`: a runtime error that ends the game unless the start-up file offers to
// go on and the player agrees. A change to that path has to be made in both.
constexpr std::string_view kStreamName =
    "the name ends in \".wav\" or \".ogg\" in lower case (a stream named \"UP.WAV\" is not "
    "opened), and a WAV stream holds at least 4000 bytes of sound data. A stream that does not "
    "open is named on standard error with the reason, and is a runtime error: the game ends, "
    "unless the start-up file offers to go on after an error and the player says yes.";

// The order of entries has no meaning for the lookup, except that of two entries with the same
// opcode the later one would never be found. Long passages are built from adjacent string
// literals, which are joined with nothing between them: a piece needs its own space at the break,
// and a comma put there by mistake would start another initializer instead of going on with the
// text. Some passages hold Japanese text or the sign ×, so their bytes depend on the source and
// execution character sets the compiler is told to use.
constexpr Note kNotes[] = {
    {spt::op::mixer::MixerSetMaster, kMixerLevel},
    {spt::op::mixer::MixerSetWave, kMixerLevel},
    {spt::op::mixer::MixerSetBgm, kMixerLevel},
    {spt::op::mixer::MixerSetCd, kMixerLevel},
    {spt::op::mixer::MixerSetSe, kMixerLevel},
    {spt::op::mixer::MixerSetVoice, kMixerLevel},
    {spt::op::mixer::MixerSetAll,
     "each of the six levels from 0 to 127; any other value is the range error, which ends the "
     "game."},
    {spt::op::sound::SoundSetLevel,
     "`level` -1 to 127; any other value is the range error, which ends the game."},
    {spt::op::sound::SoundSetCategory,
     "the mixer level the sound follows while its own level is -1 (`Sound.SoundSetLevel`): 0, "
     "every sound's category until it is set, the sound-effect level (`Mixer.MixerSetSe`); 1 the "
     "voice level (`Mixer.MixerSetVoice`). Any other value is the range error, which ends the "
     "game. `Text.AttachLineVoice` and `Text.AttachBacklogVoice` put their sound in category 1. "
     "A change of the sound-effect level reaches every sound at once, each at its category's "
     "level; a change of the voice level reaches the two attached voices at once, and another "
     "sound of category 1 when it is next played."},
    {spt::op::stream::StreamOpen, kStreamName},
    {spt::op::stream::StreamOpenFadeIn, kStreamName},
    {spt::op::stream::StreamCrossFade, kStreamName},
    {spt::op::movie::MovieSetVolume,
     "a level from 0 to 127; any other value is the range error, which ends the game."},
    {spt::op::text::SetFontSlot,
     "`slot` 0 to 258: 0 the message text's font, 255 its readings (ruby); any other value is the "
     "range error, which ends the game ([sound-novel.md](sound-novel.md#ruby))."},
    {spt::op::text::GetCharacterName,
     "`character` -1 to the number of names of `.characters` less 1; any other value is the "
     "range error, which ends the game."},
    {spt::op::sprite::SetColor,
     "`corner` -1 (all four) or 0 to 3; any other value is the range error, which ends the game. "
     "In GDI mode the colour is the whole sprite's, whatever the corner "
     "([gdi-pictures.md](gdi-pictures.md))."},
    {spt::op::sprite::CreateRenderTarget,
     "`width` and `height` 0 take the screen's size. In Direct3D mode a render target without a "
     "texture (`renderTarget` true, `withTexture` false) is the runtime error "
     "\"テクスチャのないレンダリングターゲットは作成できません\": in a game whose start-up file "
     "offers "
     "to go on after an error, going on leaves the sprite as it was; otherwise the game ends. In "
     "GDI mode it makes a plain rectangle of the sprite's colour."},
    {spt::op::sprite::CaptureScreen,
     "copies what has been drawn since the last frame was shown into the sprite's picture: make "
     "the sprite the screen's size first (`Sprite.CreateRenderTarget(s, 0, 0, false, true)`). In "
     "Direct3D mode a picture smaller than the screen cannot take it and keeps what it held; in "
     "GDI mode the screen is shrunk into it, and the copy is opaque whatever the screen's alpha."},
    {spt::op::sprite::DrawNumber,
     "with `merge` true draws `number` as text, one frame for each character (frames 0 to 9 the "
     "digits, 10 the minus sign), `stepX` and `stepY` pixels apart (both 0: the frame's width "
     "across): in `digitCount` places (0: as many as the number needs), filled in front with 0s "
     "when `zeroPadding` is true, else with spaces, which draw nothing but take their place. A "
     "count above 4096 is taken as 4096. With `merge` false draws frame `number` alone."},
    {spt::op::sprite::SetBlendMode,
     "the engine does not check the preset. In GDI mode presets 0 to 12 are those of "
     "[gdi-pictures.md](gdi-pictures.md#what-differs); above 12 the sprite draws nothing."},
    {spt::op::sprite::StartMaskTransition,
     "in GDI mode the mask's alpha channel orders the wipe; the picture, the mask and the screen "
     "must be 32-bit pictures of one size ([gdi-pictures.md](gdi-pictures.md#what-differs))."},
    {spt::op::sprite::SetScale,
     "scales about the sprite's centre, which `Sprite.Load` puts in the middle of the picture "
     "(half its width and height; `Sprite.SetSourceRect` in the middle of the rectangle): the "
     "picture grows or shrinks around it, and `Sprite.SetPos` still gives where the unscaled "
     "picture's top-left corner stands. After `Sprite.SetCenter(s, 0, 0)` it scales about its "
     "top-left corner, which then stays at the position. `Sprite.SetRotation` turns about the "
     "same centre."},
    {spt::op::sprite::SetCenter,
     "the point, in pixels from the picture's top-left corner, that `Sprite.SetScale` scales "
     "and `Sprite.SetRotation` turns about; `Sprite.Load` puts it in the middle of the picture. "
     "It does not move the sprite: the position stays the unscaled picture's top-left corner."},
    {spt::op::sprite::SetVertexTexel, kSpriteCorner},
    {spt::op::sprite::SetVertexPosition, kSpriteCorner},
    {spt::op::sprite::GetVertexTexel, kSpriteCorner},
    {spt::op::sprite::GetVertexPosition, kSpriteCorner},
    {spt::op::global::Switch,
     "goes to the case whose value equals `key`, else to the last `default`, else by the "
     "statement's own next field (`-> L` in the assembler), and without one to the statement "
     "after it. An offset of 0 (a case's, a default's or the next field's, as `+0` writes it) "
     "also means the statement after it, as it does for `If` and `Jump`: no statement moves to "
     "itself ([assembler.md](assembler.md#statements))."},
    {spt::op::global::AskBox,
     "`buttonSet` picks the buttons: 0 OK, 1 OK and Cancel, 2 Retry and Cancel, 3 Yes, No and "
     "Cancel, 4 Abort, Retry and Ignore; `icon` 0 information, 1 error, 2 question; any other "
     "value is the range error, which ends the game. `ResultInt` is the button chosen: 0 OK, 1 "
     "Cancel, 2 Abort, 3 Retry, 4 Ignore, 5 Yes, 6 No (so set 4 answers 2, 3 or 4, and set 3 "
     "answers 5, 6 or 1). A headless run answers by its rules (`--box`, `--answer`) and prints "
     "the button's number plus one: `-> 6` for Yes "
     "([interpreter.md](interpreter.md#kvr-headless))."},
    {spt::op::global::Call,
     "loads the script named by `name` as it is written: the name is not formatted, and a `%` in "
     "it stays part of the file name (`kvr-asm` warns). The binder still skips one argument per "
     "`%` of the name, and one more, before the call arguments. `CallAt` with position 0 "
     "(`callat(0, NAME, VALUES...)` in the assembler) formats the name with the values after it "
     "and runs the script from its first statement ([assembler.md](assembler.md#statements))."},
    {spt::op::global::ScanSetResultMode,
     "`mode` 0 or 1, the scan `id` 0 to 255 (as for every scan statement); outside them the "
     "range error, which in a game whose start-up file offers to go on after an error "
     "(`run-options`' second entry) asks, and going on leaves the scan as it was."},
    {spt::op::global::ScanSetCursor,
     "`cursor` 1 to 8, the scan `id` 0 to 255; outside them the range error, which in a game "
     "whose start-up file offers to go on asks, and going on leaves the scan as it was."},
    {spt::op::input::GetActionKey, kActionNumber},
    {spt::op::input::GetActionJoystick, kActionNumber},
    {spt::op::input::SetActionKey,
     "`action` 0 to 10 and `keyCode` 0 to 254; any other value is the range error, which ends "
     "the game."},
    {spt::op::input::SetActionJoystick,
     "`action` 0 to 10 and `joystickCode` 0 to 255; any other value is the range error, which ends "
     "the game."},
    {spt::op::menu::MenuAddItem, kMenuNumber},
    {spt::op::popup::PopupAddItem, kMenuNumber},
    {spt::op::popup::PopupGetCommand,
     "the choice of a pop-up item that has no function, once: pop-up × 64 + position, or -1. The "
     "choice waits until it is read, a newer choice comes or `Popup.PopupSetFunction` runs. An "
     "item with a function runs it before the next statement instead; that function reads its "
     "own choice here."},
    {spt::op::editinput::ShowBox,
     "shows or hides the box and gives it the keyboard either way: what the player types at the "
     "game's window goes into the box. A game that draws the typed text itself keeps the box "
     "hidden and reads it with `EditInput.GetBoxText`."},
    {spt::op::text::GetFontChoice,
     "the index, among the names of `Text.AddFontName`, of the font the player chose on the "
     "settings sheet's text page: 0 until the page has been closed, -1 once it closed with no "
     "name chosen (no font slot set, or a choice that is not among the names)."},
    {spt::op::system::SetFullScreen,
     "in full screen the engine's menu bar shows only while the pointer is at the top of the "
     "screen (a game's own bar made of another menu does not show there); back in a window, the "
     "window has the menu bar it had before full screen, the engine's or the game's own."},
    {spt::op::string::Substring, kBytes},
    {spt::op::string::AppendSubstring, kBytes},
    {spt::op::string::EraseChars, kBytes},
    {spt::op::string::InsertString, kBytes},
    {spt::op::string::GetLength, "the length in bytes: a Japanese character counts 2."},
    {spt::op::registry::ReadRegistryValue,
     "a value that is not there (or no key open) leaves an int, bool or float variable as it "
     "was, and empties a String (as does a value written from an int, bool or float). Nothing "
     "says that the value was missing: give a number its default before the read, and a String "
     "its default after it when it came back empty "
     "([values-and-text.md](values-and-text.md#a-value-not-in-the-registry))."},
    {spt::op::global::LogMessage, kLogText},
    {spt::op::global::LogMessageLevel,
     "as `LogMessage`, with `level`: the message tab shows it plus one in its level column and "
     "colours the row by that shown level: 1 white, 2 light blue, 3 yellow (all three with the "
     "list's own text colour), 4 orange red, 5 red and above 5 purple (0x800080), those three "
     "with white text; 0 and below in the list's own colours."},
    {spt::op::global::BreakPoint,
     "in a game in debug mode, stops the script before its next statement and shows the "
     "debugger window (Alt+2 in the game shows it at any time). While the script is stopped the "
     "variable tabs, the call stack and the breakpoint tab take input: a double click edits a "
     "value or a breakpoint's cell (the \"追加\" row adds one), Delete removes the selected "
     "breakpoint. While the script runs they are grayed and take no edit; ブレイク > 現在値を登録 "
     "adds a breakpoint where the script is at any time. A headless run says where it would "
     "stop on standard error and goes on ([interpreter.md](interpreter.md#kvr-headless))."},
    {spt::op::sprite::Draw,
     "`animate` false draws the sprite as it stands, in the frame it showed last (for a sprite "
     "that is also a button, the frame the last `Button.Poll` gave it: under the pointer, the "
     "hover frame); `fixedFrame`, `frame` and `addFrameOffset` count for nothing then. `animate` "
     "with `fixedFrame` draws frame `frame` (a frame the picture lacks leaves the frame as it "
     "was); `animate` without `fixedFrame` moves the animation on by the time gone, each frame "
     "staying its milliseconds. `addFrameOffset`, with `animate`, draws at the sprite's position "
     "plus the frame's offset, for this draw only. `Sprite.Draw(s, true, false, true, 0)` draws "
     "frame 0 whatever a button set ([choices.md](choices.md#drawing-a-buttons-sprite-yourself))."},
    {spt::op::font::SetLayoutSwitches,
     "for `Font.DrawText`: `spacingX` pixels are added after each character of a line written "
     "across and between the columns of vertical text, `spacingY` between the lines of text "
     "written across and after each character of a column (the message text takes both from the "
     "font in slot 0); `drawFlag` (true after `Font.Reset`) draws the font's smoothed glyphs, "
     "false its plain ones (1-bit glyphs in the glyph-atlas form; GDI mode draws the same "
     "either way); `centerLines` centres each line on the point given instead of starting it "
     "there; `vertical` writes top to bottom in columns; `rightToLeft` puts each new column of "
     "vertical text left of the one before, not right. `Font.GetLayoutSwitches` reads the six "
     "back. The message text is always horizontal: slot 0's `vertical` is not used there "
     "([sound-novel.md](sound-novel.md#vertical-text))."},
    {spt::op::button::Poll,
     "answers the index of the button chosen, -1 while none is, -2 for a click beside every "
     "button, and draws each button in the frame of its state. Each poll takes the releases that "
     "came since the poll before or `Button.ResetInput`: the left button's release presses the "
     "button under the pointer (chosen on the next poll with the pointer still on it), a decide "
     "key's release chooses the button with the focus, which the pointer gives while it is over "
     "a button. So the release of the click or Enter that ended a line reaches the first polls "
     "after it, and `Button.ResetInput` or `Input.ClearKeyQueues` made before it comes does not "
     "stop it: wait until `Input.IsKeyDown` shows it let go ([choices.md](choices.md))."},
    {spt::op::button::ResetInput,
     "drops the releases waiting for the next poll and the keys' focus. A key or button still "
     "held when it runs is let go later, and the next poll sees that release "
     "([choices.md](choices.md))."},
    {spt::op::registry::CreateRegistryKey, kRegistryRoots},
    {spt::op::registry::OpenRegistryKey, kRegistryRoots},
    {spt::op::registry::DeleteRegistryKey, kRegistryRoots},
    {spt::op::system::DebugPrint, kLogText},
    {spt::op::text::AbortLine,
     "ends the line showing at its next step (called from a hook, at the end of the pass) with "
     "result 6, which returns from the script function that holds the `text` statement, as "
     "`return` would. Keep the lines in a function that the story calls (`Call(\"line.spt\")`): "
     "the caller goes on after it. A line in the start script itself ends the start script, and "
     "with it the game, without a message. Called while no line shows, it ends the next line as "
     "that starts ([message-text.md](message-text.md#ending-a-line-early))."},
    {spt::op::system::OpenSystemDialog,
     "entry 5 opens the save dialog and 6 the load dialog, and the statement waits until the "
     "dialog has closed (the game's save or load function has run by then when a slot was "
     "picked); 0 to 4 pass the command ids 404, 405, 406, 409 and 800 to the window as a menu "
     "choice would, for a menu function or `Menu.MenuGetCommand`; others do nothing "
     "([saving.md](saving.md))."},
    {spt::op::system::GetSaveSlot,
     "the slot (0 to 49) picked in the last save dialog, once: -1 after a load dialog, a "
     "cancelled dialog, or when it has been read ([saving.md](saving.md))."},
    {spt::op::system::GetLoadSlot,
     "the slot (0 to 49) picked in the last load dialog, once: -1 after a save dialog, a "
     "cancelled dialog, or when it has been read; an empty slot may be picked "
     "([saving.md](saving.md))."},
    {spt::op::file::OpenForRead, kWhereUserFiles},
    {spt::op::file::OpenForWrite, kWhereUserFiles},
    {spt::op::file::ReadData,
     "on a file that is not open for reading, nothing is read, the variable keeps its value, and "
     "standard error says why the file is not open (its open's failure, naming it)."},
    {spt::op::file::WriteData,
     "appends one record: the variable's type as a 4-byte word (0 int, 1 bool, 2 float, 3 "
     "String, 9 rect, 10 rects, 11 stringlist, 14 point), then `count` elements from the one "
     "given, without their count: an int or a float 4 bytes, a bool 1 byte, a String its length "
     "in bytes as 4 bytes and then its Shift-JIS bytes with no NUL, a rect its left, top, right "
     "and "
     "bottom, a point its x and y, a rects or stringlist its count and then its entries; every "
     "number little-endian. "
     "Sprite, sound, timer, font, file, button and input variables write nothing. `File.ReadData` "
     "reads the records back in the same order, with the same types and counts "
     "([values-and-text.md](values-and-text.md#what-filewritedata-writes)). On a file that is "
     "not open for writing, nothing is written, and standard error says why."},
    {spt::op::system::RequestQuit,
     "ends the game at once, without a question: the statements after it do not run, nor does "
     "the exit function (`scripts` entry 1 of the start-up file), and the end function (entry "
     "2) stops before its first statement unless its script is `.flags uninterruptible`. Within "
     "an "
     "uninterruptible stretch (`System.LockSystem`, an uninterruptible script) the game ends "
     "when the stretch is over ([visual-novel.md](visual-novel.md#quitting))."},
    {spt::op::system::RequestClose,
     "does what the window's close button does, before the next statement: with an exit "
     "function (`scripts` entry 1 of the start-up file) that function runs, and the game goes "
     "on after it unless the function ends it (`System.RequestQuit`); without one the engine "
     "asks \"終了します。\" and \"よろしいですか？\" on two lines (caption \"確認\", Yes and No): "
     "Yes ends the game, and the end "
     "function (entry 2) then runs, No goes on with the next statement "
     "([visual-novel.md](visual-novel.md#quitting))."},
    {spt::op::editinput::AskText,
     "asks for one line of text in a box of the engine's and waits until it closes: `caption` "
     "its title, `label` the words above the field, `text` the field's first text and, after OK, "
     "what the player typed (Cancel leaves it as it was); `ResultStatus` is true for OK. "
     "`widthOption` 0 makes the box narrow, 159 pixels inside its frame with a field 150 wide; 1 "
     "middle, 229 with a field of 220; any other value wide, 309 with a field of 300. "
     "`maxLength` is the most characters the field takes, a Japanese one counting one. A "
     "headless run answers the box with `--dialog ok:TEXT` or `--dialog cancel` "
     "([interpreter.md](interpreter.md#kvr-headless))."},
    {spt::op::button::SetButtonEnabled,
     "`indexOrAll` -1 for every button of the set, else the button's index (outside the set: "
     "the range error). A button set to false is not there for `Button.Poll`: it is not drawn, "
     "a click on it counts as beside every button (-2), and the keys step over it; "
     "`Button.HitTest` passes it by. A game that shows a button the player cannot choose draws "
     "its sprite itself (`Sprite.Draw`). True brings it back as it was."},
    {spt::op::text::AttachBacklogVoice,
     "the sound that `Text.LoadBacklogVoice` loads a backlog entry's voice into (and puts it in "
     "the voice category, `Sound.SoundSetCategory`): a sound of its own, apart from the line's "
     "voice ([visual-novel.md](visual-novel.md#backlog-and-voices))."},
    {spt::op::text::GetBacklogVoice,
     "the voice of backlog entry `entry` (0 the line before the one showing, up to "
     "`Text.BacklogCount()` less 1; any other is the range error, which ends the game): its "
     "voice number, voice character, speaker and extra as the line's `text` statement gave "
     "them, and `found` "
     "1 when its voice file (a `name=` file, or the numbered file in the character's voice "
     "folder or archive) is there, else 0; 0 also when no sound is attached with "
     "`Text.AttachBacklogVoice`. With one variable after `entry` the five values go into it and "
     "the elements after it."},
    {spt::op::text::LoadBacklogVoice,
     "loads the voice of backlog entry `entry` into the sound of `Text.AttachBacklogVoice` at "
     "the voice level, without playing it; `Sound.SoundPlay(sound, false)` plays it. A voice "
     "file that does not load is named on standard error, and the statement has no result: test "
     "`found` of `Text.GetBacklogVoice` first. Replaying a line's voice from the backlog: "
     "`Text.GetBacklogVoice(entry, number, character, speaker, extra, found)`, and when `found` "
     "is 1 `Text.LoadBacklogVoice(entry)` and `Sound.SoundPlay(backlogVoice, false)` "
     "([visual-novel.md](visual-novel.md#backlog-and-voices))."},
    {spt::op::sprite::Load,
     "`ResultStatus` is true when the picture loaded. A picture that cannot be loaded (not "
     "there, damaged, of a kind the mode does not load) is a runtime error: the game ends, "
     "unless the start-up file offers to go on after an error (`run-options`' second entry) "
     "and the player says yes; only then does the game see false, and a second box asks "
     "whether to show such errors again (yes: later failures answer false without a box). So "
     "a game cannot fall back on the result: it asks "
     "`File.FileExists(name)` first, which looks where `Sprite.Load` looks, and loads another "
     "picture when the file is not there "
     "([values-and-text.md](values-and-text.md#a-picture-that-may-not-be-there))."},
    {spt::op::file::FileExists,
     "looks in the data places of pictures: the pictures folder, or with a pictures archive "
     "the pictures override folder and then the archive (an entry of the archive is found "
     "there). Not among the data files, and not in the user-files folder or the user folder, "
     "where the game's own files are written: a file the game wrote is tested by "
     "`File.OpenForRead` ([game-files.md](game-files.md#where-the-statements-read-and-write))."},
};

}  // namespace

// Returns a view into the constant text, so the caller needs no copy and may keep it for as long
// as the program runs. The opcode may be any number: one that is unknown, or known but without an
// entry, gives the same empty view, so an empty answer does not tell whether the statement exists.
// Nothing is written here, so calls from several threads at once do not disturb each other.
std::string_view StatementNote(int32_t opcode) {
  // A walk from the top, since nothing keeps the table in opcode order (the sprite entries, for
  // one, stand in several places), and a binary search could miss entries. An opcode with no entry
  // goes through the whole table. Keeping the table unsorted lets a new entry be added wherever it
  // reads best.
  for (const Note& note : kNotes) {
    // The first match ends the search. For statements with a shared constant, such as
    // `MixerSetBgm` and `MixerSetSe`, the views returned cover the same characters, so the same
    // text does not mean the same opcode.
    if (note.opcode == opcode) return note.text;
  }
  // A default view has length 0 and a null data pointer, so a caller should test it with empty()
  // and not hand data() to code that expects a C string. No entry has an empty passage, so an
  // empty result means that no entry matched.
  return {};
}

}  // namespace kvr::tools
