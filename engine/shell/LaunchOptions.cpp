/*
 * Turns the command line into the fields of LaunchOptions and holds the usage text. Parse walks
 * the arguments once from left to right, taking an option's value by stepping the index past it,
 * and stops at the first bad argument with a message. Rules and dialog answers are only checked
 * for form here and are kept as text in the order given.
 */
#include "engine/shell/LaunchOptions.h"

#include <charconv>

#include "engine/shell/ScriptedDialogs.h"
#include "platform/ui/BoxResponder.h"

namespace {

// The whole text has to be a decimal number from 0 up. "12x" fails because parsing stops before
// its end, an empty text or one too large for 64 bits fails with an error code, and "-5" fails the
// last test, though it has by then been written to `out`.
bool ParseCount(const std::string& text, int64_t& out) {
  const auto* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, out);
  return result.ec == std::errc() && result.ptr == end && out >= 0;
}

}  // namespace

// An option added to or changed in Parse has to be described here by hand; nothing ties the two
// together.
const char* LaunchOptions::Usage() {
  return "usage: kvr [GAME_FOLDER] [--headless] [--answer ANSWER] [--box RULE]... [--frames N]\n"
         "           [--time-limit MS] [--dump-frames DIR] [--input FILE] [--dialog ANSWER]...\n"
         "           [--verbose]\n"
         "       kvr --help\n"
         "  GAME_FOLDER      the game's folder, holding kvr.agi (default: the current folder)\n"
         "  --headless       run without a display: no window, no sound, boxes answered\n"
         "  --answer ANSWER  yes, no, ok, cancel, abort, retry or ignore: the answer to boxes\n"
         "                   no rule matches (the nearest button a box has; default: its first)\n"
         "  --box RULE       ANSWER[:CAPTION[:TEXT]] answers boxes whose caption and text hold\n"
         "                   the fragments (ANSWER may also be a number or none); first match "
         "wins\n"
         "  --frames N       end the run after N presented frames\n"
         "  --time-limit MS  end the run after MS milliseconds of the scripts (a start-up\n"
         "                   that lasts longer is ended too)\n"
         "  --dump-frames DIR  save every presented frame as DIR/frame-000001.png, ...\n"
         "  --input FILE     play the player's input written in FILE, one step a line:\n"
         "                   FRAME key CODE | hold CODE | release CODE | click X Y | rclick X Y\n"
         "                   | move X Y | wheel up|down (the step is taken once FRAME frames\n"
         "                   have been presented); CODE a key's name (Return or Enter, Space,\n"
         "                   Escape or Esc, Tab, Backspace, Shift, Ctrl or Control, Alt, Up,\n"
         "                   Down, Left, Right, PageUp, PageDown, Home, End, Insert, Delete,\n"
         "                   A to Z, F1 to F12) or its virtual-key code, 1 to 255 (13 Enter)\n"
         "  --dialog ANSWER  answer the next dialog: cancel, ok or ok:VALUE[|VALUE] (the slot\n"
         "                   of the save and load dialog and its comment, a text, a list\n"
         "                   index...)\n"
         "  --verbose        also show the messages of the libraries below the engine (Qt, "
         "sound)\n"
         "                   and the engine's debug output (a masked fade's value at every\n"
         "                   frame)\n";
}

bool LaunchOptions::Parse(const std::vector<std::string>& args, std::string& why) {
  bool folderSeen = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that needs a value but comes last matches none of its branches and ends in the
    // final else: a closing "--frames" is reported as an unexpected argument.
    const bool hasValue = i + 1 < args.size();
    if (arg == "--headless") {
      headless = true;
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--help" || arg == "-h") {
      // Parsing goes on after this, so a bad argument further along still makes the call fail.
      help = true;
    } else if (arg == "--answer" && hasValue) {
      // The next argument is taken as the value whatever it looks like: in "--answer --headless"
      // the second word is consumed as the answer and refused. The number parsed below serves only
      // as a check; the word itself is stored.
      boxAnswer = args[++i];
      int32_t answer = 0;
      if (!kvr::ui::BoxResponder::ParseAnswer(boxAnswer, answer)) {
        why = "--answer takes yes, no, ok, cancel, abort, retry or ignore";
        return false;
      }
    } else if (arg == "--box" && hasValue) {
      kvr::ui::BoxResponder::Rule rule;
      // The step to the value happens here, so every args[i] after it in this branch is the rule's
      // text, not the option.
      if (!kvr::ui::BoxResponder::ParseRule(args[++i], rule)) {
        why = "--box takes ANSWER[:CAPTION[:TEXT]]: " + args[i];
        return false;
      }
      boxRules.push_back(args[i]);
    } else if (arg == "--frames" && hasValue) {
      // A count of 0 is accepted and means the same as giving no limit.
      if (!ParseCount(args[++i], frameLimit)) {
        why = "--frames takes a count";
        return false;
      }
    } else if (arg == "--time-limit" && hasValue) {
      if (!ParseCount(args[++i], timeLimitMs)) {
        why = "--time-limit takes milliseconds";
        return false;
      }
    } else if (arg == "--dump-frames" && hasValue) {
      frameDumpFolder = args[++i];
    } else if (arg == "--input" && hasValue) {
      inputFile = args[++i];
    } else if (arg == "--dialog" && hasValue) {
      ScriptedDialogs::Answer answer;
      // The parsed answer is dropped after the check; repeated options add their texts in order.
      if (!ScriptedDialogs::Parse(args[++i], answer)) {
        why = "--dialog takes cancel, ok or ok:VALUE[|VALUE]: " + args[i];
        return false;
      }
      // Only `++i` above moved the index, so this is the text just checked.
      dialogAnswers.push_back(args[i]);
    } else if (!arg.empty() && arg[0] != '-' && !folderSeen) {
      // One folder is accepted. A second one, an empty argument or an unknown word that starts
      // with a dash falls through to the error.
      gameFolder = arg;
      folderSeen = true;
    } else {
      why = "unexpected argument: " + arg;
      return false;
    }
  }
  return true;
}
