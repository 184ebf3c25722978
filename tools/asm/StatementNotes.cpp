#include "tools/asm/StatementNotes.h"

#include "engine/script/statements/CommandStatements.h"

namespace kvr::tools {
namespace {

struct Note {
  int32_t opcode;
  std::string_view text;
};

constexpr std::string_view kWhereUserFiles =
    "the name is taken in the game folder, or with engine option 5 in the user-files folder "
    "(its text followed directly by the name); never in the data folders or archives "
    "([game-files.md](game-files.md#where-the-statements-read-and-write))";

constexpr Note kNotes[] = {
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
     "on a file that is not open for writing, nothing is written, and standard error says why."},
    {spt::op::file::FileExists,
     "looks in the data places: the data folder, or with a data archive the data override "
     "folder and then the archive. Not in the user-files folder or the user folder, where the "
     "game's own files are written: a file the game wrote is tested by `File.OpenForRead` "
     "([game-files.md](game-files.md#where-the-statements-read-and-write))."},
};

}  // namespace

std::string_view StatementNote(int32_t opcode) {
  for (const Note& note : kNotes) {
    if (note.opcode == opcode) return note.text;
  }
  return {};
}

}  // namespace kvr::tools
