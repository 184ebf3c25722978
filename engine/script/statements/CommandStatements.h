#pragma once

// The statements of every command class, each class from its one list: a .def file in this
// folder with one line a statement,
//
//   KVR_STATEMENT(opcode, Name, Handler, Result, arguments...)
//
// (opcode; name; the command's member function that runs it, or Unhandled; the result register
// None, Int, Status, Float or String; the arguments in order as IN, OUT, INOUT, OPTIONAL,
// OPTIONAL_OUT or REST (type, name)). From the lists come the opcode constants (spt::op::If,
// spt::op::sprite::Load), the records below that the assembler, the disassembler and the statement
// reference read, and, in each command class, its dispatch table (StatementHandlers.h).
// Header-only: the tools use it without linking the engine.

#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "engine/script/ScriptFormat.h"
#include "engine/script/statements/StatementInfo.h"

#define KVR_CLASS global
#define KVR_CLASS_FILE "engine/script/statements/Global.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS sprite
#define KVR_CLASS_FILE "engine/script/statements/Sprite.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS sound
#define KVR_CLASS_FILE "engine/script/statements/Sound.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS stream
#define KVR_CLASS_FILE "engine/script/statements/Stream.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS midi
#define KVR_CLASS_FILE "engine/script/statements/Midi.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS cd
#define KVR_CLASS_FILE "engine/script/statements/Cd.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS text
#define KVR_CLASS_FILE "engine/script/statements/Text.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS system
#define KVR_CLASS_FILE "engine/script/statements/System.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS timer
#define KVR_CLASS_FILE "engine/script/statements/Timer.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS file
#define KVR_CLASS_FILE "engine/script/statements/File.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS input
#define KVR_CLASS_FILE "engine/script/statements/Input.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS editinput
#define KVR_CLASS_FILE "engine/script/statements/EditInput.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS rect
#define KVR_CLASS_FILE "engine/script/statements/Rect.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS rectlist
#define KVR_CLASS_FILE "engine/script/statements/RectList.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS movie
#define KVR_CLASS_FILE "engine/script/statements/Movie.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS string
#define KVR_CLASS_FILE "engine/script/statements/String.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS liststring
#define KVR_CLASS_FILE "engine/script/statements/ListString.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS function
#define KVR_CLASS_FILE "engine/script/statements/Function.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS mixer
#define KVR_CLASS_FILE "engine/script/statements/Mixer.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS font
#define KVR_CLASS_FILE "engine/script/statements/Font.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS cursor
#define KVR_CLASS_FILE "engine/script/statements/Cursor.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS button
#define KVR_CLASS_FILE "engine/script/statements/Button.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS popup
#define KVR_CLASS_FILE "engine/script/statements/Popup.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS menu
#define KVR_CLASS_FILE "engine/script/statements/Menu.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS registry
#define KVR_CLASS_FILE "engine/script/statements/Registry.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS scrollbar
#define KVR_CLASS_FILE "engine/script/statements/ScrollBar.def"
#include "engine/script/statements/ExpandClass.inc"

#define KVR_CLASS point
#define KVR_CLASS_FILE "engine/script/statements/Point.def"
#include "engine/script/statements/ExpandClass.inc"

// Class-0 statements are named without their class: spt::op::Call.
namespace spt::op {
using namespace spt::op::global;
}  // namespace spt::op
static_assert(spt::op::TextLine == spt::kTextLineOpcode);

namespace spt {

// Every command class by number; class 25 has no command and no statements.
inline constexpr CommandClassInfo kCommandClasses[kCommandClassCount] = {
    {0, "Global", statements::global::kList},
    {1, "Sprite", statements::sprite::kList},
    {2, "Sound", statements::sound::kList},
    {3, "Stream", statements::stream::kList},
    {4, "Midi", statements::midi::kList},
    {5, "Cd", statements::cd::kList},
    {6, "Text", statements::text::kList},
    {7, "System", statements::system::kList},
    {8, "Timer", statements::timer::kList},
    {9, "File", statements::file::kList},
    {10, "Input", statements::input::kList},
    {11, "EditInput", statements::editinput::kList},
    {12, "Rect", statements::rect::kList},
    {13, "RectList", statements::rectlist::kList},
    {14, "Movie", statements::movie::kList},
    {15, "String", statements::string::kList},
    {16, "ListString", statements::liststring::kList},
    {17, "Function", statements::function::kList},
    {18, "Mixer", statements::mixer::kList},
    {19, "Font", statements::font::kList},
    {20, "Cursor", statements::cursor::kList},
    {21, "Button", statements::button::kList},
    {22, "Popup", statements::popup::kList},
    {23, "Menu", statements::menu::kList},
    {24, "Registry", statements::registry::kList},
    {25, "", {}},  // no command
    {26, "ScrollBar", statements::scrollbar::kList},
    {27, "Point", statements::point::kList},
};

constexpr const CommandClassInfo* FindCommandClass(std::string_view prefix) {
  for (const CommandClassInfo& c : kCommandClasses) {
    if (!c.prefix.empty() && c.prefix == prefix) return &c;
  }
  return nullptr;
}

constexpr const StatementInfo* FindStatement(const CommandClassInfo& commandClass,
                                             std::string_view name) {
  for (const StatementInfo& s : commandClass.statements) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// The statement of an opcode, or null when no list names it.
constexpr const StatementInfo* FindStatement(int32_t opcode) {
  const int32_t id = CommandClassOf(opcode);
  if (id < 0 || id >= kCommandClassCount) return nullptr;
  for (const StatementInfo& s : kCommandClasses[id].statements) {
    if (s.opcode == opcode) return &s;
  }
  return nullptr;
}

namespace statements {

// Each list holds opcodes of its own class in rising order and names each statement once.
constexpr bool ListIsWellFormed(const CommandClassInfo& c) {
  const auto& list = c.statements;
  for (size_t i = 0; i < list.size(); ++i) {
    if (CommandClassOf(list[i].opcode) != c.id) return false;
    if (i > 0 && list[i].opcode <= list[i - 1].opcode) return false;
    for (size_t j = 0; j < i; ++j) {
      if (list[j].name == list[i].name) return false;
    }
  }
  return true;
}

constexpr bool ListsAreWellFormed() {
  for (int32_t id = 0; id < kCommandClassCount; ++id) {
    if (kCommandClasses[id].id != id || !ListIsWellFormed(kCommandClasses[id])) return false;
  }
  return true;
}
static_assert(ListsAreWellFormed(),
              "a statement list has an opcode of another class, out of order, or a name twice");

}  // namespace statements
}  // namespace spt
