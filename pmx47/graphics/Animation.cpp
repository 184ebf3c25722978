/*
 * Plays a frame table stored at the end of a picture file. Load fetches the bytes, Parse checks
 * the trailer and turns its records into entries through MakeEntry, and Update moves currentIndex
 * between rangeStart and rangeEnd as ticks pass. The property objects hold no frames themselves:
 * they reach into the Animation that Reset attached them to, and answer with a default value or a
 * failure when they have no owner. Playback advances by repeated calls to Update.
 */
#include "pmx47/graphics/Animation.h"

#include <cstring>

#include "platform/os/Clock.h"
#include "pmx47/base/File.h"

namespace {

constexpr size_t kTrailerSize = 20;  // width, height, count, magic
constexpr size_t kFrameSize = sizeof(AnimeFrame);

int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}

bool IsMagic(const uint8_t* p) {
  static const char kMagic[] = "ANIMV450";
  for (int i = 0; i < 8; ++i) {
    char c = static_cast<char>(p[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kMagic[i]) return false;
  }
  return true;
}

}  // namespace

bool Animation::EndsInTrailerMagic(const uint8_t* data, size_t size) {
  return size >= 8 && IsMagic(data + size - 8);
}

// Property objects.

int32_t AnimeTotalFrame::Get() const {
  return owner_ ? owner_->FrameCount() : 0;
}

int32_t AnimeCurrentFrame::Get() const {
  return owner_ ? owner_->currentIndex : -1;
}

bool AnimeCurrentFrame::Set(int32_t index) {
  if (owner_ == nullptr || index < 0 || index >= owner_->FrameCount()) return false;
  owner_->currentIndex = index;
  return true;
}

int32_t AnimeNextTime::Get() const {
  if (owner_ == nullptr || owner_->FrameCount() == 0) return 0;
  const Animation& a = *owner_;
  if ((a.mode & Animation::kFixedTime) != 0) return a.fixedTime;
  int32_t index = a.currentIndex;
  if ((a.mode & Animation::kBackwards) != 0) {
    // Backwards, the wait comes from the frame below, wrapping to the range end: with range 0 to
    // 3, index 2 reads frame 1 and index 0 reads frame 3.
    index = index - 1 < a.rangeStart.value ? a.rangeEnd.value : index - 1;
  }
  if (index < 0 || index >= a.FrameCount()) return 0;
  return a.frames[static_cast<size_t>(index)].frame.time;
}

bool AnimeFrameProperty::Get(AnimeFrame* out, int32_t index) {
  error.SetCode(ErrorCode::kNone);
  if (out == nullptr || owner_ == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (index == -1) index = owner_->currentIndex;
  if (index < 0 || index >= owner_->FrameCount()) {
    error.SetCode(ErrorCode::kAreaCheckError);
    return false;
  }
  *out = owner_->frames[static_cast<size_t>(index)].frame;
  return true;
}

// On failure this gives a shared empty frame instead of null, so callers tell the cases apart by
// error. A pointer into the table goes stale once frames changes. Unlike in Get, -1 is refused
// here.
const AnimeFrame* AnimeFrameProperty::GetPointer(int32_t index) {
  static const AnimeFrame empty{};
  error.SetCode(ErrorCode::kNone);
  if (owner_ == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return &empty;
  }
  if (index < 0 || index >= owner_->FrameCount()) {
    error.SetCode(ErrorCode::kAreaCheckError);
    return &empty;
  }
  return &owner_->frames[static_cast<size_t>(index)].frame;
}

bool AnimeFrameProperty::Add(const AnimeFrame& frame) {
  return Insert(frame, owner_ ? owner_->FrameCount() : 0);
}

bool AnimeFrameProperty::Insert(const AnimeFrame& frame, int32_t index) {
  error.SetCode(ErrorCode::kNone);
  if (owner_ == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (index < 0 || index > owner_->FrameCount()) {
    error.SetCode(ErrorCode::kAreaCheckError);
    return false;
  }
  // An index equal to FrameCount() appends. MakeEntry copies the frame before the vector moves its
  // elements, so frame may refer to an entry of this same table. currentIndex and the play range
  // are not shifted.
  owner_->frames.insert(owner_->frames.begin() + index, owner_->MakeEntry(frame));
  return true;
}

bool AnimeFrameProperty::Remove(int32_t index) {
  error.SetCode(ErrorCode::kNone);
  if (owner_ == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (index < 0 || index >= owner_->FrameCount()) {
    error.SetCode(ErrorCode::kAreaCheckError);
    return false;
  }
  owner_->frames.erase(owner_->frames.begin() + index);
  return true;
}

bool AnimeBltInfoProperty::Get(AnimeBltInfo* out, int32_t index) {
  const AnimeBltInfo* info = GetPointer(index);
  // The error is tested before the copy because GetPointer returns its empty record, not null, on
  // failure.
  if (error.GetCode() != ErrorCode::kNone) return false;
  if (out == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  *out = *info;
  return true;
}

const AnimeBltInfo* AnimeBltInfoProperty::GetPointer(int32_t index) {
  static const AnimeBltInfo empty{};
  error.SetCode(ErrorCode::kNone);
  if (owner_ == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return &empty;
  }
  if (index == -1) index = owner_->currentIndex;
  if (index < 0 || index >= owner_->FrameCount()) {
    error.SetCode(ErrorCode::kAreaCheckError);
    return &empty;
  }
  return &owner_->frames[static_cast<size_t>(index)].info;
}

// Animation.

Animation::Animation() : error("Animation") {
  Reset();
}

Animation::~Animation() {
  Reset();
}

// Attaching here gives the properties their owner, and the constructor relies on it. currentIndex,
// the frame size and the range keep their values; with frames empty, the frame accessors refuse
// any index.
void Animation::Reset() {
  frames.clear();
  lastTime = 0;
  fixedTime = 0;
  mode = 0;
  error.owner = "Animation";
  totalFrame.Attach(this);
  currentFrame.Attach(this);
  nextTime.Attach(this);
  frameAccess.Attach(this);
  bltAccess.Attach(this);
}

// Uses the frame size of this moment, so Parse must store width and height before its loop.
// Existing entries are not recalculated when the size changes later.
AnimeFrameEntry Animation::MakeEntry(const AnimeFrame& frame) const {
  AnimeFrameEntry entry;
  entry.frame = frame;
  AnimeBltInfo& info = entry.info;
  const int32_t w = frameWidth.value, h = frameHeight.value;
  info.x = frame.offsetX;
  info.y = frame.offsetY;
  info.destination = Rect::AtPosition(frame.offsetX, frame.offsetY, w, h);
  info.source = Rect::AtPosition(frame.sourceX, frame.sourceY, w, h);
  info.time = frame.time;
  return entry;
}

bool Animation::Parse(const uint8_t* data, size_t size) {
  error.SetCode(ErrorCode::kNone);
  if (data == nullptr) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  Reset();
  if (size < kTrailerSize || !IsMagic(data + size - 8)) {
    error.SetCode(ErrorCode::kInvalidValue);
    return false;
  }
  const int32_t count = ReadInt32(data + size - 12);
  const int32_t height = ReadInt32(data + size - 16);
  const int32_t width = ReadInt32(data + size - 20);
  // Every size is checked against the data before anything is read or allocated.
  if (count < 0 || height < 0 || width < 0 ||
      static_cast<size_t>(count) > (size - kTrailerSize) / kFrameSize) {
    error.SetCode(ErrorCode::kInvalidValue);
    return false;
  }
  frameWidth.value = width;
  frameHeight.value = height;
  // The records sit directly before the trailer: in 1000 bytes, 2 frames start at 1000 - 20 - 176
  // = 804. The division above allows up to 980 / 88 = 11 frames there, and cannot overflow as a
  // product could.
  const uint8_t* record = data + size - kTrailerSize - kFrameSize * static_cast<size_t>(count);
  frames.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i, record += kFrameSize) {
    AnimeFrame frame;
    std::memcpy(&frame, record, kFrameSize);
    frames.push_back(MakeEntry(frame));
  }
  currentIndex = 0;
  rangeStart = AreaValue{0, 0, count - 1, 0};
  rangeEnd = AreaValue{0, 0, count - 1, 0};
  ResetRange();
  ResetTimer();
  return true;
}

bool Animation::Load(std::string_view fileName, std::string_view archivePath) {
  error.SetCode(ErrorCode::kNone);
  if (fileName.empty()) {
    error.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  File file;
  LoadRequest request;
  request.name = std::string(fileName);
  request.archive = std::string(archivePath);
  if (!file.Load(request)) {
    error.SetCode(ErrorCode::kLoadFailed);
    return false;
  }
  // Parse copies what it keeps, so nothing points into the file's data after the return.
  return Parse(file.GetData(), static_cast<size_t>(file.GetDataSize()));
}

void Animation::ResetRange() {
  (void)rangeStart.Assign(0);
  (void)rangeEnd.Assign(FrameCount() - 1);
}

void Animation::Update() {
  const uint32_t now = os::TickCount();
  // 0 stands for a clock not yet started: this call just notes the time, and the frame's wait
  // counts from here.
  if (lastTime == 0) {
    lastTime = now;
    return;
  }
  if (frames.empty()) return;
  // Unsigned subtraction survives the tick wrapping past 32 bits: from 0xFFFFFFF0 to 0x10 is 32
  // ms. With a time of 100 the step comes once 101 ms have passed.
  if (now - lastTime <= static_cast<uint32_t>(nextTime.Get())) return;
  if ((mode & kBackwards) != 0) {
    currentIndex -= 1;
    if (currentIndex < rangeStart.value) {
      currentIndex = (mode & kClamp) != 0 ? rangeStart.value : rangeEnd.value;
    }
  } else {
    currentIndex += 1;
    // With range 2 to 5, index 5 steps to 6, then returns to 5 under kClamp or goes round to 2
    // without it.
    if (currentIndex > rangeEnd.value) {
      currentIndex = (mode & kClamp) != 0 ? rangeEnd.value : rangeStart.value;
    }
  }
  // Restarting from the present tick drops any excess, so a late call advances one frame and does
  // not catch up.
  lastTime = os::TickCount();
}

bool Animation::CopyTo(Animation* destination) {
  Error& err = error;
  err.SetCode(ErrorCode::kNone);
  if (destination == nullptr) {
    err.SetCode(ErrorCode::kPointerNull);
    return false;
  }
  if (frames.empty()) {
    err.SetCode(ErrorCode::kZeroError);
    return false;
  }
  // The destination keeps its own currentIndex and lastTime, and its properties stay attached to
  // it, since just the table and settings are copied.
  destination->frames = frames;
  destination->rangeStart = rangeStart;
  destination->rangeEnd = rangeEnd;
  destination->fixedTime = fixedTime;
  destination->mode = mode;
  destination->frameWidth.value = frameWidth.value;
  destination->frameHeight.value = frameHeight.value;
  return true;
}
