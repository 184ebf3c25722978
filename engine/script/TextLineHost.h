#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/script/ExecuteResult.h"

class Script;
struct Statement;

// The message-text display as the text-line statement (opcode 1) sees it: it runs one text line
// of a script and answers Stay while the line is still showing, Interrupt when it was aborted and
// Next when it has finished. Called on the script thread.
class TextLineHost {
 public:
  virtual ~TextLineHost() = default;
  virtual ExecuteResult ExecuteTextLine(Script& script, const Statement& statement) = 0;
};

// Stands in for the display where there is none: finishes every line at once, writes its position
// into the text-position targets and records it (the script's name, the statement index and the
// line's characters).
class RecordingTextLineHost : public TextLineHost {
 public:
  struct Line {
    std::string script;
    int32_t index = 0;
    std::string text;  // the characters of the line's Char entries (Shift-JIS)
  };

  ExecuteResult ExecuteTextLine(Script& script, const Statement& statement) override;
  std::vector<Line> Lines() const;
  void Clear();

  // The characters of a text-line record's Char entries.
  static std::string PlainText(const Statement& statement);

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};
