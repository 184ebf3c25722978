#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pmx47/base/Error.h"
#include "pmx47/base/Rect.h"
#include "pmx47/graphics/AreaValue.h"

// One frame record of an "ANIMV450" trailer, 88 bytes, kept byte for byte as stored.
#pragma pack(push, 1)
struct AnimeFrame {
  uint16_t time = 0;  // milliseconds before playback moves on
  uint16_t reserved = 0;
  int16_t offsetX = 0;
  int16_t offsetY = 0;
  uint16_t sourceX = 0;
  uint16_t sourceY = 0;
  int32_t integer = 0;
  int32_t flag = 0;
  float real = 0;
  char text[64] = {};  // Shift-JIS, NUL-terminated within the field or all 64 bytes
};
#pragma pack(pop)
static_assert(sizeof(AnimeFrame) == 88);

// Where a frame is drawn and which cell of the picture it shows; computed, never stored.
struct AnimeBltInfo {
  int32_t x = 0;
  int32_t y = 0;
  Rect destination;
  Rect source;
  int32_t time = 0;
};
static_assert(sizeof(AnimeBltInfo) == 44);

struct AnimeFrameEntry {
  AnimeBltInfo info;
  AnimeFrame frame;
};

class Animation;

// Base of the objects through which the sprite commands read an animation.
class AnimeProperty {
 public:
  virtual ~AnimeProperty() = default;
  virtual AnimeProperty* Attach(Animation* owner) {
    owner_ = owner;
    return this;
  }

 protected:
  Animation* owner_ = nullptr;
};

template <typename T>
class ReadProperty {
 public:
  virtual ~ReadProperty() = default;
  virtual T Get() const = 0;
};

class AnimeReadInt : public ReadProperty<int32_t> {
 public:
  int32_t Get() const override { return value; }
  int32_t value = 0;
};

class AnimeTotalFrame : public AnimeProperty {
 public:
  int32_t Get() const;
};

class AnimeCurrentFrame : public AnimeProperty {
 public:
  int32_t Get() const;
  bool Set(int32_t index);
};

class AnimeNextTime : public AnimeProperty {
 public:
  int32_t Get() const;
};

class AnimeFrameProperty : public AnimeProperty {
 public:
  AnimeFrameProperty() : error("AnimeFrameProperty") {}
  bool Get(AnimeFrame* out, int32_t index);
  const AnimeFrame* GetPointer(int32_t index);
  bool Add(const AnimeFrame& frame);
  bool Insert(const AnimeFrame& frame, int32_t index);
  bool Remove(int32_t index);
  Error error;
};

class AnimeBltInfoProperty : public AnimeProperty {
 public:
  AnimeBltInfoProperty() : error("CANIMBLTINFOPROPERTY") {}
  bool Get(AnimeBltInfo* out, int32_t index);
  const AnimeBltInfo* GetPointer(int32_t index);
  Error error;
};

// The frame table of an animated picture ("ANIMV450" trailer) and its playback state. Used on
// the script thread only; time comes from the engine's millisecond tick.
class Animation {
 public:
  enum ModeBits : int32_t { kClamp = 1, kBackwards = 2, kFixedTime = 4 };

  Animation();
  ~Animation();
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // Reads the trailer at the end of a whole file's data. Data too short for a trailer, a
  // negative count or size, or frames that would start before the data are refused like a
  // missing trailer (code 20), leaving the animation empty.
  bool Parse(const uint8_t* data, size_t size);
  // Whether a whole file's data ends in the trailer's magic, "ANIMV450" in any letter case.
  static bool EndsInTrailerMagic(const uint8_t* data, size_t size);
  // Loads a plain file or an archive entry by name and parses it.
  bool Load(std::string_view fileName, std::string_view archivePath);
  void Reset();
  void ResetTimer() { lastTime = 0; }
  void ResetRange();
  // Advances at most one frame when the current frame's time has run out.
  void Update();
  bool CopyTo(Animation* destination);

  int32_t FrameCount() const { return static_cast<int32_t>(frames.size()); }
  // Builds the entry of a frame with the current frame size.
  AnimeFrameEntry MakeEntry(const AnimeFrame& frame) const;

  std::vector<AnimeFrameEntry> frames;
  int32_t currentIndex = 0;
  uint32_t lastTime = 0;
  Error error;
  AnimeReadInt frameWidth;
  AnimeReadInt frameHeight;
  AnimeTotalFrame totalFrame;
  AnimeCurrentFrame currentFrame;
  AnimeNextTime nextTime;
  int32_t fixedTime = 0;
  int32_t mode = 0;
  AreaValue rangeStart;
  AreaValue rangeEnd;
  AnimeFrameProperty frameAccess;
  AnimeBltInfoProperty bltAccess;
};
