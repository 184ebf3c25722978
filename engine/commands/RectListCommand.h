#pragma once

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"

// Command class 13: rectangle lists (the RectList value type), the hot-spot lists of scripts:
// loaded from rectangle record files, built from the frames of an animated sprite and tested
// against the cursor. The statement list (statements/RectList.def) binds each statement to a
// handler below; one that takes a list works on the RectList element of argument 0 and does
// nothing without one.
class RectListCommand final : public Command {
 public:
  ExecuteResult Execute(Script& s) override;

 private:
  static const StatementHandlers<RectListCommand>& Handlers();

  void LoadRectRecords(RectList& list);
  void LoadRectRecordList(RectList& list);
  void ClearRects(RectList& list);
  void ReleaseRectLists();
  void SetListRect(RectList& list);
  void SetListRectFrom(RectList& list);
  void GetListRect(RectList& list);
  void GetListRectTo(RectList& list);
  void HitTestRects(RectList& list);
  void AddRect(RectList& list);
  void AddRectFrom(RectList& list);
  void EraseRect(RectList& list);
  void RectsFromFrames(RectList& list);
  void RectsFromFrameOffsets(RectList& list);

  // The index of argument 1 (0 <= index < the list's size, else the range error).
  int32_t IndexArg(const RectList& list) const;
  // Appends the records of a record file; false when it cannot be loaded.
  [[nodiscard]] static bool AppendRecords(RectList& list, const std::string& name);
  // The frame rectangles of the sprite of argument 1: at each frame's drawing offset, or at its
  // place in the picture.
  void FrameRects(RectList& list, bool atSource);
};

// Installs the command of class 13 (RectList elements need no factory). kvr and kvr-headless
// call it through InstallCommandClasses; tests of the class call it directly.
void InstallRectListCommand();
