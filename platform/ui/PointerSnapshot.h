#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/ui/PictureFitting.h"
#include "platform/ui/UiTypes.h"

namespace kvr::ui {

// The pointer as readers on any thread see it without a lock: the window it serves, the fitting
// of that window's picture and where the pointer lies in the window's view, all three from one
// publication. A reader never waits for a lock: it reads the words again only while a
// publication is being written (a few stores). Publications are serialised by the writer's own
// lock (the window system's).
class PointerSnapshot {
 public:
  struct Value {
    Hwnd window = 0;  // 0: nothing published
    PictureFitting fitting;
    ClientPoint shown;  // in the view's pixels
    bool operator==(const Value&) const = default;
  };

  // With the writers' lock held. False, and nothing written, when the value is the one there.
  bool Publish(const Value& value) {
    if (value == last_) return false;
    last_ = value;
    const uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);
    // Each word is released: a reader that takes one of them sees the odd count before it.
    Store(window_, value.window, value.fitting.fullScreen ? 1 : 0);
    Store(picture_, value.fitting.pictureWidth, value.fitting.pictureHeight);
    Store(area_, value.fitting.areaWidth, value.fitting.areaHeight);
    Store(view_, value.fitting.viewX, value.fitting.viewY);
    Store(shown_, value.shown.x, value.shown.y);
    sequence_.store(sequence + 2, std::memory_order_release);
    return true;
  }
  bool Clear() { return Publish({}); }

  // Any thread.
  Value Read() const {
    for (;;) {
      const uint32_t before = sequence_.load(std::memory_order_acquire);
      if ((before & 1) != 0) {
        std::this_thread::yield();
        continue;
      }
      // Each word is acquired, so that the count is read again after all of them: a word of a
      // publication under way shows as a changed count.
      const uint64_t window = window_.load(std::memory_order_acquire);
      const uint64_t picture = picture_.load(std::memory_order_acquire);
      const uint64_t area = area_.load(std::memory_order_acquire);
      const uint64_t view = view_.load(std::memory_order_acquire);
      const uint64_t shown = shown_.load(std::memory_order_acquire);
      if (sequence_.load(std::memory_order_relaxed) != before) continue;
      Value value;
      value.window = static_cast<Hwnd>(Low(window));
      value.fitting = {Low(picture), High(picture), Low(area),        High(area),
                       Low(view),    High(view),    High(window) != 0};
      value.shown = {Low(shown), High(shown)};
      return value;
    }
  }

 private:
  static void Store(std::atomic<uint64_t>& word, int64_t low, int64_t high) {
    word.store(static_cast<uint32_t>(low) | static_cast<uint64_t>(static_cast<uint32_t>(high))
                                                << 32,
               std::memory_order_release);
  }
  static int32_t Low(uint64_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word)); }
  static int32_t High(uint64_t word) {
    return static_cast<int32_t>(static_cast<uint32_t>(word >> 32));
  }

  // Odd while a publication is being written.
  std::atomic<uint32_t> sequence_{0};
  std::atomic<uint64_t> window_{0};  // the window, and the full-screen flag above it
  std::atomic<uint64_t> picture_{0};
  std::atomic<uint64_t> area_{0};
  std::atomic<uint64_t> view_{0};
  std::atomic<uint64_t> shown_{0};
  Value last_;  // the writers'
};

}  // namespace kvr::ui
