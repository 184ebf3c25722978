/*
 * Loads cursor pictures from files and locks vertex and index buffers on a recording device,
 * checking what reaches the device and which error code a refusal leaves. The cursor pictures are
 * written to a temporary folder with an animation trailer, so LoadCursor runs on a real file. The
 * device log is cleared after loading, so that only the calls of Animate are counted. The buffer
 * test walks through lock, write and unlock, because a triangle can be written only while the
 * buffer is locked.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/video/PngWriter.h"
#include "pmx47/graphics/IndexBuffer.h"
#include "pmx47/graphics/SpriteCursor.h"
#include "pmx47/graphics/Texture.h"
#include "pmx47/graphics/VertexBuffer.h"
#include "tests/pmx47/graphics/RecordingGraphics.h"
#include "tests/support/TempFolder.h"
#include "tools/AnimationTrailerWriter.h"

namespace {

using video::DeviceCall;

// An animated cursor picture: `frames` cells of side x side in one row.
std::string WriteCursorPicture(const TempFolder& folder, int32_t side, int32_t frames) {
  const uint32_t w = static_cast<uint32_t>(side * frames), h = static_cast<uint32_t>(side);
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4, 0xFF);
  std::vector<uint8_t> png;
  EXPECT_TRUE(video::PngWriter::Encode(w, h, static_cast<int32_t>(w * 4), bgra.data(), true, &png));
  const auto data = kvr::tools::AppendAnimationTrailer(
      png, side, side, kvr::tools::SheetFrames(frames, frames, side, side, 100));
  const std::string path = folder / ("cursor" + std::to_string(side) + ".png");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before its path is handed on.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return path;
}

TEST(SpriteCursorTest, LoadsThirtyTwoPixelFramesAndShowsEachOnce) {
  TempFolder folder;
  RecordingGraphics r;
  SpriteCursor cursor;
  ASSERT_TRUE(r.graphics.LoadCursor(&cursor, WriteCursorPicture(folder, 32, 3), "", nullptr));
  ASSERT_EQ(cursor.frameTextures.size(), 3u);
  EXPECT_EQ(cursor.frameTextures[0]->levelDesc.pool, video::Pool::kScratch);
  r.device->ClearLog();
  EXPECT_TRUE(cursor.Animate(1, 0));
  EXPECT_TRUE(cursor.Animate(1, 0));
  // The second Animate asks for the frame already shown, so nothing is sent again.
  EXPECT_EQ(r.device->Count(DeviceCall::kSetCursorProperties), 1);
  EXPECT_TRUE(cursor.Animate(7, 0));  // no such frame: a code, still true
  EXPECT_EQ(cursor.error.GetCode(), ErrorCode::kPointerNull);
  EXPECT_TRUE(cursor.OnSetCursor(SpriteCursor::kHitClient));
  EXPECT_TRUE(r.device->cursorShown());
  EXPECT_FALSE(cursor.OnSetCursor(2));
  EXPECT_EQ(cursor.error.GetCode(), ErrorCode::kInvalidFlag);

  SpriteCursor big;
  EXPECT_FALSE(r.graphics.LoadCursor(&big, WriteCursorPicture(folder, 64, 2), "", nullptr));
  // The refusal is reported by the graphics object, and the cursor keeps no frames.
  EXPECT_EQ(r.graphics.error.GetCode(), ErrorCode::kInvalidValue);
  EXPECT_TRUE(big.frameTextures.empty());
  EXPECT_TRUE(big.Animate(0, 0));
  EXPECT_EQ(big.error.GetCode(), ErrorCode::kZeroError);
}

TEST(DeviceBufferTest, LocksAndTrianglesFollowTheBufferState) {
  RecordingGraphics r;
  VertexBuffer vertices;
  ASSERT_TRUE(r.graphics.CreateVertexBuffer(&vertices, 4, 32, video::fvf::kTLVertex));
  EXPECT_EQ(vertices.length, 128u);
  ASSERT_TRUE(vertices.Lock());
  EXPECT_NE(vertices.data, nullptr);
  EXPECT_FALSE(vertices.Lock());
  EXPECT_EQ(vertices.error.GetCode(), ErrorCode::kLockAlready);
  ASSERT_TRUE(vertices.Unlock());
  EXPECT_EQ(vertices.data, nullptr);
  EXPECT_FALSE(vertices.Unlock());

  IndexBuffer indices;
  ASSERT_TRUE(r.graphics.CreateIndexBuffer(&indices, 6));
  EXPECT_FALSE(indices.SetTriangle(0, 0, 1, 2));
  EXPECT_EQ(indices.error.GetCode(), ErrorCode::kUnlockAlready);
  ASSERT_TRUE(indices.Lock());
  // The first argument is an index offset, not a triangle number: 3 fills entries 3 to 5, while 4
  // would need entry 6 of a buffer that ends at 5.
  EXPECT_TRUE(indices.SetTriangle(3, 2, 1, 3));
  EXPECT_EQ(indices.data[5], 3);
  EXPECT_FALSE(indices.SetTriangle(4, 0, 0, 0));  // would run past the six indices
  EXPECT_TRUE(indices.Unlock());
  IndexBuffer none;
  EXPECT_FALSE(none.Lock());
  EXPECT_EQ(none.error.GetCode(), ErrorCode::kPointerNull);
}

}  // namespace
