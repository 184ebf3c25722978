/*
 * Builds the frame list of a regular sheet and serialises frame lists behind picture bytes. The
 * records come first and the fixed 20 bytes of sizes, count and magic last, so the trailer can be
 * located from the end of the data.
 */
#include "tools/AnimationTrailerWriter.h"

#include <bit>
#include <string_view>

#include "tools/ByteWriter.h"

namespace kvr::tools {

namespace {

void Int16(ByteWriter& out, uint16_t value) {
  out.Byte(static_cast<uint8_t>(value));
  out.Byte(static_cast<uint8_t>(value >> 8));
}

}  // namespace

std::vector<uint8_t> AppendAnimationTrailer(std::vector<uint8_t> picture, int32_t frameWidth,
                                            int32_t frameHeight,
                                            const std::vector<AnimationFrameSpec>& frames) {
  ByteWriter out;
  out.Data() = std::move(picture);
  for (const AnimationFrameSpec& f : frames) {
    Int16(out, f.time);
    Int16(out, 0);
    Int16(out, static_cast<uint16_t>(f.offsetX));
    Int16(out, static_cast<uint16_t>(f.offsetY));
    Int16(out, f.sourceX);
    Int16(out, f.sourceY);
    out.Int32(f.integer);
    out.Int32(f.flag);
    out.Int32(std::bit_cast<int32_t>(f.real));
    // Longer text is cut at 64 bytes, and text of exactly 64 has no terminating zero. The padding
    // below keeps a record at 12 + 12 + 64 = 88 bytes.
    const std::string_view text(f.text.data(), f.text.size() < 64 ? f.text.size() : 64);
    out.Bytes(text);
    out.Zeros(64 - text.size());
  }
  out.Int32(frameWidth);
  out.Int32(frameHeight);
  out.Int32(static_cast<int32_t>(frames.size()));
  out.Bytes("ANIMV450");
  return out.Take();
}

std::vector<AnimationFrameSpec> SheetFrames(int32_t count, int32_t columns, int32_t frameWidth,
                                            int32_t frameHeight, uint16_t time) {
  std::vector<AnimationFrameSpec> frames;
  for (int32_t i = 0; i < count; ++i) {
    AnimationFrameSpec f;
    f.time = time;
    // With 4 columns of 32 by 48 cells, frame 5 is column 1, row 1, so it starts at (32, 48).
    // columns must not be zero.
    f.sourceX = static_cast<uint16_t>((i % columns) * frameWidth);
    f.sourceY = static_cast<uint16_t>((i / columns) * frameHeight);
    f.integer = i;
    frames.push_back(f);
  }
  return frames;
}

}  // namespace kvr::tools
