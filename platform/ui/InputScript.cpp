/*
 * Turns a text file of timed input steps into a list of InputStep values. The file is checked and
 * loaded whole, then taken line by line; the second word of a line picks the kind of step, and the
 * kind decides how the remaining words are read. Parsing stops at the first bad line, and the
 * message grows on its way out as each level puts its part in front: the step's name, the line
 * number, the path. Steps are appended as they are read, so after a failure those above the bad
 * line are already in the caller's vector.
 */
#include "platform/ui/InputScript.h"

#include <charconv>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/os/HostFile.h"

namespace kvr::ui {

namespace {

// A file of steps is a person's writing: anything larger is not one.
constexpr size_t kMostInputBytes = size_t{1} << 20;
// How much of a word a message repeats.
constexpr size_t kMostEchoedBytes = 32;

// The length of the UTF-8 sequence of a printable character at text[i], 0 when there is none.
size_t PrintableSequence(std::string_view text, size_t i) {
  // Taken as unsigned because plain char may be signed, and bytes from 0x80 up would then compare
  // as negative.
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  // The first byte gives the length: 0xC3 starts a sequence of 2. Bytes 0x80 to 0xC1 and 0xF5
  // upwards cannot start one.
  const size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                        : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xF0 && lead < 0xF5 ? 4
                                                      : 0;
  // A sequence cut off by the end of the text counts as none, which also keeps the loop below
  // inside the text.
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// A word of the file as a message repeats it: its start only, in UTF-8, with '?' for each byte
// that is no printable character.
std::string Echo(std::string_view word) {
  std::string echoed;
  size_t i = 0;
  while (i < word.size()) {
    const size_t length = PrintableSequence(word, i);
    // Tested before a whole sequence is added, so no character is cut in half. A word of 32
    // letters is repeated in full; one of 33 becomes its first 32 and "...".
    if (echoed.size() + std::max<size_t>(length, 1) > kMostEchoedBytes) return echoed + "...";
    echoed += length == 0 ? std::string("?") : std::string(word.substr(i, length));
    i += std::max<size_t>(length, 1);
  }
  return echoed;
}

// A decimal or 0x-prefixed hexadecimal number.
bool ParseNumber(const std::string& word, int64_t& out) {
  // A bare "0x" is not taken as hexadecimal; it is read as decimal, stops at the x and fails.
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const char* first = word.data() + (hex ? 2 : 0);
  const char* last = word.data() + word.size();
  const auto result = std::from_chars(first, last, out, hex ? 16 : 10);
  // The whole word must be used up, so "12a" is no number. `out` may have been written even then.
  return result.ec == std::errc() && result.ptr == last;
}

// `out` changes only on success. The range is tested in 64 bits before narrowing, so both bounds
// must fit in 32 bits.
bool ParseInt(const std::string& word, int64_t low, int64_t high, int32_t& out) {
  int64_t value = 0;
  if (!ParseNumber(word, value) || value < low || value > high) return false;
  out = static_cast<int32_t>(value);
  return true;
}

// A key by its virtual-key code (1 to 255) or by name: a letter, F1 to F12, or one of the named
// keys below (as Qt names them, with Ctrl and Esc as well).
bool ParseKey(const std::string& word, int32_t& code) {
  static const std::map<std::string, int32_t> kNamed = {
      {"Backspace", 0x08}, {"Tab", 0x09},   {"Return", 0x0D},  {"Enter", 0x0D},
      {"Shift", 0x10},     {"Ctrl", 0x11},  {"Control", 0x11}, {"Alt", 0x12},
      {"Escape", 0x1B},    {"Esc", 0x1B},   {"Space", 0x20},   {"PageUp", 0x21},
      {"PageDown", 0x22},  {"End", 0x23},   {"Home", 0x24},    {"Left", 0x25},
      {"Up", 0x26},        {"Right", 0x27}, {"Down", 0x28},    {"Insert", 0x2D},
      {"Delete", 0x2E},
  };
  // Numbers come first, so "8" means key code 8, which is Backspace, and not the digit key.
  if (ParseInt(word, 1, 255, code)) return true;
  if (const auto named = kNamed.find(word); named != kNamed.end()) {
    code = named->second;
    return true;
  }
  if (word.size() == 1 && word[0] >= 'A' && word[0] <= 'Z') {
    // The virtual-key code of a letter is its capital's ASCII code: A is 65. Small letters are not
    // accepted.
    code = word[0];
    return true;
  }
  int32_t function = 0;
  if (word.size() >= 2 && word[0] == 'F' && ParseInt(word.substr(1), 1, 12, function)) {
    // F1 is 0x70 and F12 is 0x7B. "F" alone has already been taken as the letter.
    code = 0x6F + function;
    return true;
  }
  return false;
}

// The arguments each kind takes: a key code, a point, or the wheel's direction.
enum class Arguments { kKey, kPoint, kDirection };

struct KindInfo {
  InputStep::Kind kind;
  Arguments arguments;
};

// The step names as the file writes them. A new step needs a row here and its name in the message
// of ParseLine; ParseArguments changes only if it takes a new form of arguments.
const std::map<std::string, KindInfo>& Kinds() {
  static const std::map<std::string, KindInfo> kinds = {
      {"key", {InputStep::Kind::kKey, Arguments::kKey}},
      {"hold", {InputStep::Kind::kHold, Arguments::kKey}},
      {"release", {InputStep::Kind::kRelease, Arguments::kKey}},
      {"click", {InputStep::Kind::kClick, Arguments::kPoint}},
      {"rclick", {InputStep::Kind::kRightClick, Arguments::kPoint}},
      {"move", {InputStep::Kind::kMove, Arguments::kPoint}},
      {"wheel", {InputStep::Kind::kWheel, Arguments::kDirection}},
  };
  return kinds;
}

// `words` still holds the frame and the step's name, so one argument makes 3 words and a point
// makes 4; extra words are refused. `why` is set without a subject, because ParseLine puts the
// step's name before it.
bool ParseArguments(Arguments arguments, const std::vector<std::string>& words, InputStep& step,
                    std::string& why) {
  switch (arguments) {
    case Arguments::kKey:
      if (words.size() == 3 && ParseKey(words[2], step.code)) return true;
      why = "takes one key: its code from 1 to 255 or its name (Return, Space, Ctrl, A, F1...)";
      return false;
    case Arguments::kPoint:
      if (words.size() == 4 && ParseInt(words[2], -32768, 32767, step.x) &&
          ParseInt(words[3], -32768, 32767, step.y)) {
        return true;
      }
      why = "takes the x and y of a point in the client area";
      return false;
    case Arguments::kDirection:
      if (words.size() == 3 && (words[2] == "up" || words[2] == "down")) {
        step.code = words[2] == "up" ? 1 : -1;
        return true;
      }
      why = "takes up or down";
      return false;
  }
  return false;
}

bool ParseLine(const std::string& line, InputStep& step, std::string& why) {
  // Without a '#' find gives npos, and substr then takes the whole line.
  std::istringstream in(line.substr(0, line.find('#')));
  // Splitting at white space also drops the carriage return of a Windows line end.
  const std::vector<std::string> words{std::istream_iterator<std::string>(in),
                                       std::istream_iterator<std::string>()};
  if (words.size() < 2 || !ParseNumber(words[0], step.frame) || step.frame < 0) {
    why =
        "a step is a frame number and what to do: key, hold, release, click, rclick, move "
        "or wheel";
    return false;
  }
  const auto kind = Kinds().find(words[1]);
  if (kind == Kinds().end()) {
    why = "unknown step '" + Echo(words[1]) + "'";
    return false;
  }
  step.kind = kind->second.kind;
  if (ParseArguments(kind->second.arguments, words, step, why)) return true;
  // Gives, for example, "wheel takes up or down". The name was found in the table, so it needs no
  // Echo.
  why = words[1] + " " + why;
  return false;
}

bool IsBlank(const std::string& line) {
  const std::string content = line.substr(0, line.find('#'));
  // The carriage return is listed so that an empty line with a Windows line end counts as blank.
  return content.find_first_not_of(" \t\r") == std::string::npos;
}

}  // namespace

bool ParseInputScript(std::string_view text, std::vector<InputStep>& steps, std::string& why) {
  std::istringstream in{std::string(text)};
  std::string line;
  int32_t number = 0;
  int64_t lastFrame = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines are skipped, so messages and sourceLine match the lines an editor
    // shows.
    ++number;
    if (IsBlank(line)) continue;
    InputStep step;
    step.sourceLine = number;
    std::string problem;
    if (!ParseLine(line, step, problem)) {
      why = "line " + std::to_string(number) + ": " + problem;
      return false;
    }
    // Steps may share a frame and keep their order in the file: 10, 10, 12 is accepted, 10, 9 is
    // not. The first step always passes, since ParseLine refuses negative frames.
    if (step.frame < lastFrame) {
      why = "line " + std::to_string(number) + ": frame " + std::to_string(step.frame) +
            " comes before the frame of the step above it";
      return false;
    }
    lastFrame = step.frame;
    steps.push_back(step);
  }
  return true;
}

namespace {

// Reads the whole of a regular file of steps; false with what is wrong with it in `why`.
bool ReadStepsText(const std::string& path, std::string& text, std::string& why) {
  std::error_code error;
  // With an error code status does not throw. A path that is missing or cannot be examined passes
  // both checks below and is left for Open to refuse.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status)) {
    why = "is a folder, not a file of steps";
    return false;
  }
  // Checked before opening, because opening a pipe can wait for a writer.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    why = "is not a regular file (a device, pipe or socket cannot hold steps)";
    return false;
  }
  os::HostFile file;
  if (!file.Open(path, os::HostFile::Mode::kRead)) {
    why = "cannot be read";
    return false;
  }
  // One byte more than the limit, so a file of exactly 1 MB is told from a larger one without
  // asking for its size.
  text.resize(kMostInputBytes + 1);
  const int64_t got = file.Read(text.data(), text.size());
  if (got < 0) {
    why = "cannot be read";
    return false;
  }
  if (static_cast<size_t>(got) > kMostInputBytes) {
    why = "is larger than " + std::to_string(kMostInputBytes >> 20) + " MB, too large for steps";
    return false;
  }
  // Drops the unused rest of the buffer. An empty file leaves an empty text, which parses to no
  // steps and succeeds.
  text.resize(static_cast<size_t>(got));
  return true;
}

}  // namespace

bool ReadInputScript(const std::string& path, std::vector<InputStep>& steps, std::string& why) {
  std::string text;
  // The text is parsed only if it could be read, so `why` holds the reason of whichever part
  // failed.
  if (ReadStepsText(path, text, why) && ParseInputScript(text, steps, why)) return true;
  why = path + ": " + why;
  return false;
}

}  // namespace kvr::ui
