#pragma once

#include <array>
#include <cstdint>

#include "engine/script/Command.h"
#include "engine/script/StatementHandlers.h"
#include "pmx47/base/Point.h"
#include "pmx47/base/Rect.h"

// One horizontal scroll bar: a thumb on a track whose position maps to a value from 0 to the
// maximum (growing to the right, or to the left), dragged by the mouse or stepped by clicks on
// the track beside it. Drawing is left to the script's sprites.
struct ScrollBarModel {
  Rect track;
  Rect thumb;  // its top and bottom follow the track once placed
  int32_t step = 0;
  int32_t maximum = 0;
  float value = 0.0f;
  int32_t range = 0;  // the thumb's travel: track width - thumb width
  int32_t thumbWidth = 0;
  int32_t trackWidth = 0;
  bool extraFlag = false;  // stored, not used
  bool dragging = false;
  bool increasing = true;
  Point pressPoint;
  Point mouse;

  void UpdateRange();
  // Places the thumb for the value (a fraction above .5 rounds up). A bar without a maximum
  // keeps its thumb at the value 0.
  void PlaceThumb();
  // The value for the thumb's place; a bar without travel keeps its value.
  void TakeValueFromThumb();
  void ClampValue();
  // Changes the value by `delta` in the bar's growing direction and places the thumb.
  void AddValue(float delta);
};

// Command class 26: sixteen scroll-bar models, addressed by argument 0 (0 to 15; another index is
// the range error). The statement list (statements/ScrollBar.def) binds each statement to a
// handler below.
class ScrollBarScript final : public Command {
 public:
  static constexpr int32_t kModelCount = 16;

  ExecuteResult Execute(Script& s) override;

  std::array<ScrollBarModel, kModelCount> models;

 private:
  using HandlerTable = StatementHandlers<ScrollBarScript>;
  static const HandlerTable& Handlers();

  ScrollBarModel& Model();
  void SetupScrollBar();
  void UpdateScrollBar();
  void GetThumbPos();
  void GetScrollValue();
  void AddScrollValue();
  // One step of a drag or a click on model m; `mouse` reads the cursor in picture pixels.
  void Update(ScrollBarModel& m, bool clicked, bool held) const;
};

// Installs the command of class 26 with its models cleared. The models are its only state.
void InstallScrollBarScript();
// The installed command (tests read its models).
ScrollBarScript& TheScrollBarScript();
