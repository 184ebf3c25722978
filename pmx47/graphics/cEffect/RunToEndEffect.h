#pragma once

#include <functional>

// A transition that runs to its end inside one statement, one presented frame after another,
// while the script thread waits for it. The frame loop is here, once for all of them: it ends
// when the effect has drawn its last frame. A transition whose step cannot carry it to its end
// (a float step too small to change the value on the way) goes straight to its end, and so does
// one under way when the engine is asked to end: it draws the frame of its end position and
// what follows it, so that no transition can hold the engine and the screen shows its end
// picture either way. Script thread only.
class RunToEndEffect {
 public:
  // True when the engine is asked to end; asked before every frame.
  using EndAsked = std::function<bool()>;

  virtual ~RunToEndEffect() = default;
  // Runs the frames and what follows them; false, with nothing drawn, when there is nothing to
  // run (no picture, or a step of 0 or of the wrong sign).
  bool Run(const EndAsked& endAsked = {});

 protected:
  // Goes to the first position; false when there is nothing to run.
  virtual bool Begin() = 0;
  // Whether stepping from the first position reaches the end position.
  virtual bool StepReachesEnd() const { return true; }
  // Draws and presents the current position, then moves on; true when that was the last frame.
  virtual bool DrawFrame() = 0;
  // Goes to the end position, so that the next frame is the last and shows the end.
  virtual void SkipToEnd() = 0;
  // What follows the last frame.
  virtual void Finish() {}
};
