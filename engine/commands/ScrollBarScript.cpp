/*
 * Keeps a set of horizontal scroll bars for scripts and turns mouse input into their values. Each
 * model ties a value from 0 to maximum to the thumb's place on its track: PlaceThumb goes from
 * value to position, TakeValueFromThumb goes back. Setup fills a model and computes its range
 * before placing the thumb; later Update calls drag or step it. Drawing is left to the script,
 * which asks for the thumb's position.
 */
#include "engine/commands/ScrollBarScript.h"

#include <algorithm>
#include <cmath>

#include "engine/commands/InputDevices.h"
#include "engine/script/ScriptRuntime.h"

namespace {

StateRecord& Results() {
  return Runtime().stateStack.current;
}

}  // namespace

// Must run after the track or thumb changes width, because the conversions use these stored
// figures. A track of 200 and a thumb of 20 leave a range of 180.
void ScrollBarModel::UpdateRange() {
  trackWidth = track.Width();
  thumbWidth = thumb.Width();
  range = trackWidth - thumbWidth;
}

void ScrollBarModel::PlaceThumb() {
  float p = maximum > 0 ? static_cast<float>(range) / static_cast<float>(maximum) * value : 0.0f;
  // Rounds up only above one half: .5 exactly stays down.
  if (p - std::trunc(p) > 0.5f) p += 1.0f;
  const auto whole = static_cast<int32_t>(std::trunc(p));
  // With range 180, maximum 100 and value 25 the offset is 45, or 135 when the bar does not
  // increase to the right. The inner max keeps the clamp's bounds in order when the thumb is wider
  // than the track.
  const int32_t offset = std::clamp(increasing ? whole : range - whole, 0, std::max(range, 0));
  thumb.left = track.left + offset;
  thumb.right = thumb.left + thumbWidth;
  thumb.top = track.top;
  thumb.bottom = track.bottom;
}

void ScrollBarModel::TakeValueFromThumb() {
  // A thumb that has no room to move says nothing about the value, and a range of 0 would divide
  // by zero, so the value stays.
  if (range <= 0) return;
  const float x = static_cast<float>(thumb.left - track.left) *
                  (static_cast<float>(maximum) / static_cast<float>(range));
  value = increasing ? x : static_cast<float>(maximum) - x;
  ClampValue();
}

void ScrollBarModel::ClampValue() {
  // A negative maximum counts as 0, as the upper bound must not lie below the lower one.
  value = std::clamp(value, 0.0f, static_cast<float>(std::max(maximum, 0)));
}

void ScrollBarModel::AddValue(float delta) {
  // A positive delta moves the thumb right in either direction of counting, so it lowers the value
  // of a bar that is not increasing.
  value += increasing ? delta : -delta;
  ClampValue();
  PlaceThumb();
}

const ScrollBarScript::HandlerTable& ScrollBarScript::Handlers() {
  static constexpr auto kTable = [] {
    HandlerTable table(spt::CommandClass::ScrollBar);
#define KVR_STATEMENT(opcode, name, handler, ...) table.Bind<&ScrollBarScript::handler>(opcode);
#include "engine/script/statements/ScrollBar.def"
#undef KVR_STATEMENT
    return table;
  }();
  return kTable;
}

ExecuteResult ScrollBarScript::Execute(Script& s) {
  return Handlers().Run(*this, s);
}

ScrollBarModel& ScrollBarScript::Model() {
  return models[static_cast<size_t>(GetIntArgInRange(0, kModelCount, 0))];
}

void ScrollBarScript::SetupScrollBar() {
  ScrollBarModel& m = Model();
  m.track = GetRectArgs(1);
  m.thumb = Rect(0, 0, GetIntArg(5), GetIntArg(6));
  m.maximum = GetIntArg(7);
  m.step = GetIntArg(8);
  m.value = GetFloatArg(9);
  m.extraFlag = GetBoolArg(10);
  m.increasing = GetBoolArg(11);
  // PlaceThumb needs the range and thumb width computed here, and then gives the thumb the track's
  // top and bottom.
  m.UpdateRange();
  m.PlaceThumb();
}

void ScrollBarScript::UpdateScrollBar() {
  Update(Model(), GetIntArg(1) == 1, GetBoolArg(2));
}

void ScrollBarScript::Update(ScrollBarModel& m, bool clicked, bool held) const {
  const bool anyDragging =
      std::any_of(models.begin(), models.end(), [](const ScrollBarModel& b) { return b.dragging; });
  const InputDevices& devices = TheInputDevices();
  if (m.dragging) {
    if (!held) {
      m.dragging = false;
      return;
    }
    m.mouse = devices.MousePos();
    // The thumb moves by the distance since the last call, as pressPoint is advanced below each
    // time. Without movement the value is not recomputed, which spares it the rounding to whole
    // pixels.
    if (m.mouse.x != m.pressPoint.x) {
      m.thumb.Offset(m.mouse.x - m.pressPoint.x, 0);
      if (m.thumb.left < m.track.left) {
        m.thumb.MoveTo(m.track.left, m.track.top);
      } else if (m.thumb.left > m.track.right - m.thumbWidth) {
        m.thumb.MoveTo(m.track.right - m.thumbWidth, m.track.top);
      }
      m.TakeValueFromThumb();
    }
    m.pressPoint = m.mouse;
    return;
  }
  if (held) {
    // A press on the thumb starts a drag unless another bar is being dragged.
    m.pressPoint = devices.MousePos();
    if (m.thumb.ContainsPoint(m.pressPoint) && !anyDragging) m.dragging = true;
    return;
  }
  if (!clicked) return;
  m.pressPoint = devices.MousePos();
  if (!m.track.ContainsPoint(m.pressPoint)) return;
  const int32_t x = m.pressPoint.x;
  const auto step = static_cast<float>(m.step);
  // A click beside the thumb moves it one step towards the click; one on the thumb itself changes
  // nothing.
  if (x > m.track.left && x < m.thumb.left) {
    m.AddValue(-step);
  } else if (x > m.thumb.right && x < m.track.right) {
    m.AddValue(step);
  }
}

void ScrollBarScript::GetThumbPos() {
  const ScrollBarModel& m = Model();
  SetIntArg(1, m.thumb.left);
  SetIntArg(2, m.thumb.top);
}

void ScrollBarScript::GetScrollValue() {
  Results().resultFloat = Model().value;
}

void ScrollBarScript::AddScrollValue() {
  Model().AddValue(GetFloatArg(1));
}

ScrollBarScript& TheScrollBarScript() {
  static ScrollBarScript command;
  return command;
}

void InstallScrollBarScript() {
  ScrollBarScript& command = TheScrollBarScript();
  // Installing again puts the bars back to their defaults, so no drag or value carries over.
  command.models.fill(ScrollBarModel());
  Runtime().SetCommand(static_cast<int>(spt::CommandClass::ScrollBar), &command);
}
