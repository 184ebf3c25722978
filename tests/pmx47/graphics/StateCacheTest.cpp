/*
 * Checks the caches that stand between the graphics object and the device's render, sampler and
 * texture stage states. An entry remembers a value and whether it is still valid; Set sends only
 * when the value differs or the entry is invalid, and a failed send leaves it invalid. Stage
 * entries keep this per index. Several tests count calls in the device log and clear it first, so
 * that the sends made by Create don't count. Dump reads the device's values back into the entries
 * and prints one per line.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "pmx47/graphics/DGraphics.h"
#include "tests/pmx47/graphics/RecordingGraphics.h"

namespace {

using video::DeviceCall;

TEST(StateCacheTest, RenderStateEntriesSendOnlyChanges) {
  RecordingGraphics r;
  RsInOut* srcBlend = r.graphics.renderStates.Find(video::rs::kSrcBlend);
  ASSERT_NE(srcBlend, nullptr);
  r.device->ClearLog();
  EXPECT_TRUE(srcBlend->Set(video::blend::kOne));
  EXPECT_TRUE(srcBlend->Set(video::blend::kOne));
  EXPECT_EQ(r.device->Count(DeviceCall::kSetRenderState), 1);
  r.graphics.renderStates.Invalidate();
  // Invalidate makes the entry forget that the device has this value, so the equal Set is sent
  // again.
  EXPECT_TRUE(srcBlend->Set(video::blend::kOne));
  EXPECT_EQ(r.device->Count(DeviceCall::kSetRenderState), 2);
}

TEST(StateCacheTest, EntryOrderMatchesTheStateList) {
  // Entries follow the cache's own order, not the numbers of the states. Tests below rely on entry
  // 13 being alpha blending.
  EXPECT_EQ(RenderState::StateAt(13), video::rs::kAlphaBlendEnable);
  EXPECT_EQ(RenderState::StateAt(6), video::rs::kSrcBlend);
  EXPECT_EQ(RenderState::StateAt(8), video::rs::kCullMode);
  RecordingGraphics r;
  EXPECT_EQ(r.graphics.samplerStates[4].state, video::ss::kMagFilter);
  EXPECT_EQ(r.graphics.samplerStates[6].state, video::ss::kMipFilter);
  EXPECT_EQ(r.graphics.stageStates[10].state, video::tss::kTexCoordIndex);
  EXPECT_EQ(r.graphics.stageStates.size(), 18u);
  EXPECT_EQ(r.graphics.renderStates.Find(10), nullptr);
}

// One row: a sequence of stage-state sets and the sends it must cause.
struct StageCase {
  const char* name;
  std::vector<std::pair<uint32_t, int32_t>> sets;  // value, index
  int sends;
  int32_t lastCode;
};

TEST(StateCacheTest, SamplerAndStageEntriesKeepOneRecordPerIndex) {
  const StageCase cases[] = {
      {"same value twice at stage 0", {{2, 0}, {2, 0}}, 1, 0},
      {"stage 0 then stage 1", {{2, 0}, {2, 1}}, 2, 0},
      {"stages 0, 1 then 0 again", {{2, 0}, {2, 1}, {2, 0}}, 2, 0},
      {"index 8 is refused", {{2, 8}}, 0, ErrorCode::kAreaCheckError},
      {"index -2 is refused", {{2, -2}}, 0, ErrorCode::kAreaCheckError},
      {"index -1 is the current index 0", {{2, -1}, {2, 0}}, 1, 0},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new device and new records, so that a value sent by one row cannot save a
    // send in the next.
    RecordingGraphics r;
    TssInOut* op = r.graphics.stageStates.Find(video::tss::kColorOp);
    r.device->ClearLog();
    for (auto [value, index] : c.sets) (void)op->Set(value, index);
    EXPECT_EQ(r.device->Count(DeviceCall::kSetTextureStageState), c.sends);
    EXPECT_EQ(op->error.GetCode(), c.lastCode);
  }
}

TEST(StateCacheTest, AFailedSendLeavesTheEntryInvalidSoTheNextSetRetries) {
  RecordingGraphics r;
  TssInOut* op = r.graphics.stageStates.Find(video::tss::kAlphaOp);
  r.device->FailCall(DeviceCall::kSetTextureStageState, video::kErrInvalidCall, 1);
  EXPECT_EQ(op->Set(4, 0), video::kErrInvalidCall);
  EXPECT_EQ(op->error.GetCode(), StageStateEntry::kSetFailed);
  EXPECT_FALSE(op->valid[0]);
  // The entry keeps the refused value, so only the cleared valid flag makes the equal Set go out
  // again.
  EXPECT_EQ(op->value, 4u);
  EXPECT_EQ(op->Set(4, 0), video::kOk);
  EXPECT_TRUE(op->valid[0]);
  EXPECT_EQ(r.device->stageState(0, video::tss::kAlphaOp), 4u);
}

TEST(StateCacheTest, ColorStageStopsAtTheFirstFailure) {
  RecordingGraphics r;
  r.device->ClearLog();
  r.device->FailCall(DeviceCall::kSetTextureStageState, video::kErrInvalidCall, 1);
  EXPECT_FALSE(r.graphics.SetColorStage(0, video::ta::kTexture, video::top::kSelectArg1,
                                        video::ta::kDiffuse));
  // The failed call is logged too, so one record means that the operation and the second argument
  // were never tried.
  EXPECT_EQ(r.device->Count(DeviceCall::kSetTextureStageState), 1);
  EXPECT_EQ(r.graphics.lastResult, video::kErrInvalidCall);
  EXPECT_TRUE(
      r.graphics.SetAlphaStage(1, video::ta::kTexture, video::top::kModulate, video::ta::kDiffuse));
  const std::vector<video::RecordingDevice::Record> expected = {
      {DeviceCall::kSetTextureStageState, 1, video::tss::kAlphaArg1, video::ta::kTexture},
      {DeviceCall::kSetTextureStageState, 1, video::tss::kAlphaOp, video::top::kModulate},
      {DeviceCall::kSetTextureStageState, 1, video::tss::kAlphaArg2, video::ta::kDiffuse}};
  const auto& log = r.device->log();
  // Just the last three records are compared, because the log still begins with the failed call.
  EXPECT_EQ(std::vector(log.end() - 3, log.end()), expected);
}

TEST(StateCacheTest, SamplerFiltersPassOverAnUnsupportedFilter) {
  RecordingGraphics r;
  r.device->FailSamplerState(video::ss::kMinFilter, video::kErrUnsupportedTextureFilter);
  // An unsupported minifying filter is passed over and the other two are still set, while the
  // invalid-call error below makes the whole call fail.
  EXPECT_TRUE(r.graphics.SetSamplerFilters(0, video::filter::kLinear, video::filter::kLinear,
                                           video::filter::kNone));
  EXPECT_EQ(r.device->samplerState(0, video::ss::kMagFilter), video::filter::kLinear);
  EXPECT_EQ(r.device->samplerState(0, video::ss::kMipFilter), video::filter::kNone);
  r.device->FailSamplerState(video::ss::kMinFilter, video::kErrInvalidCall);
  EXPECT_FALSE(r.graphics.SetSamplerFilters(1, video::filter::kLinear, video::filter::kLinear,
                                            video::filter::kNone));
}

TEST(StateCacheTest, AfterCreateOnlyAlphaBlendingIsKnownAndSet) {
  RecordingGraphics r;
  EXPECT_EQ(r.device->renderState(video::rs::kAlphaBlendEnable), 1u);
  for (size_t i = 0; i < RenderState::kEntries; ++i) {
    // Entry 13 is alpha blending, which Create sets through the cache; the others stay unknown
    // until they are set or read back.
    EXPECT_EQ(r.graphics.renderStates[i].valid, i == 13) << i;
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Only text ended by a line feed becomes a line, so a dump without its last one would come out
  // one line short.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

template <typename Cache>
std::string DumpOf(Cache& cache) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&text, &size);
  cache.Dump(file);
  // The stream has to be closed before text and size are read, because open_memstream settles them
  // only on a flush or close; the buffer then belongs to the caller and is freed here.
  std::fclose(file);
  std::string out(text, size);
  std::free(text);
  return out;
}

TEST(StateBlockTest, DumpsListEveryStateInItsFormat) {
  RecordingGraphics r;
  // Set on the device directly, past the cache, so the dump shows these values only if it asks the
  // device.
  r.device->SetRenderState(video::rs::kFogDensity, std::bit_cast<uint32_t>(0.5f));
  r.device->SetRenderState(video::rs::kAmbient, 0xFFFFFFFF);
  const auto render = Lines(DumpOf(r.graphics.renderStates));
  ASSERT_EQ(render.size(), 103u);
  EXPECT_EQ(render[13], "1");         // alpha blending, as Create left it
  EXPECT_EQ(render[20], "0.500000");  // fog density (entry of state 38)
  size_t ambient = 0;
  while (RenderState::StateAt(ambient) != video::rs::kAmbient) ++ambient;
  EXPECT_EQ(render[ambient], "ffffffff");
  for (size_t i = 0; i < RenderState::kEntries; ++i) EXPECT_TRUE(r.graphics.renderStates[i].valid);
  r.device->ClearLog();
  r.graphics.renderStates.ApplyAll();
  // The dump has filled the entries with the device's own values, so applying them all has nothing
  // to send.
  EXPECT_EQ(r.device->Count(DeviceCall::kSetRenderState), 0);

  const auto samplers = Lines(DumpOf(r.graphics.samplerStates));
  ASSERT_EQ(samplers.size(), 13u);
  EXPECT_EQ(samplers[0], "1");  // address u: wrap
  EXPECT_EQ(samplers[9], "1");  // max anisotropy, hexadecimal
  const auto stages = Lines(DumpOf(r.graphics.stageStates));
  ASSERT_EQ(stages.size(), 18u);
  EXPECT_EQ(stages[0], "4");         // colour op: modulate
  EXPECT_EQ(stages[6], "0.000000");  // bump matrix, float
}

}  // namespace
