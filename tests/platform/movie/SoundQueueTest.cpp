// The queue a movie's sound waits in: decoded frames and the silence of gaps come out in order,
// however they are taken, and a gap costs no memory whatever its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/movie/SoundQueue.h"

namespace movie {
namespace {

// Appends frames whose left sample is each value of `lefts` (the right one its negative).
void AppendFrames(SoundQueue& queue, const std::vector<int16_t>& lefts) {
  int16_t* out = queue.Extend(lefts.size() + 3);  // room to spare, given back
  for (size_t i = 0; i < lefts.size(); ++i) {
    out[2 * i] = lefts[i];
    out[2 * i + 1] = static_cast<int16_t>(-lefts[i]);
  }
  queue.Keep(lefts.size());
}

// Takes everything, `step` frames at most at a time; the left samples in the order they came.
std::vector<int16_t> Drain(SoundQueue& queue, size_t step) {
  std::vector<int16_t> lefts;
  while (queue.Frames() > 0) {
    const int16_t* samples = nullptr;
    const size_t run = std::min(queue.Run(&samples), step);
    EXPECT_GT(run, 0u);
    for (size_t i = 0; i < run; ++i) {
      EXPECT_EQ(samples[2 * i + 1], -samples[2 * i]);
      lefts.push_back(samples[2 * i]);
    }
    queue.Take(run);
  }
  return lefts;
}

TEST(SoundQueueTest, FramesAndGapsComeOutInOrderHoweverTheyAreTaken) {
  const std::vector<int16_t> expected = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 4, 5, 0, 0, 6};
  for (const size_t step : {1u, 2u, 3u, 7u, 100u}) {
    SCOPED_TRACE(step);
    SoundQueue queue;
    AppendFrames(queue, {1, 2, 3});
    queue.AddSilence(3);
    queue.AddSilence(4);  // one gap, told in two
    AppendFrames(queue, {4, 5});
    queue.AddSilence(2);
    AppendFrames(queue, {6});
    EXPECT_EQ(queue.Frames(), expected.size());
    EXPECT_EQ(queue.Bytes(), 6u * 4u);
    EXPECT_EQ(Drain(queue, step), expected);
    EXPECT_EQ(queue.Bytes(), 0u);
  }
}

TEST(SoundQueueTest, AGapOfAnHourCostsNoMemory) {
  SoundQueue queue;
  const uint64_t hour = uint64_t{3600} * 48000;
  queue.AddSilence(hour);
  AppendFrames(queue, {9});
  EXPECT_EQ(queue.Frames(), hour + 1);
  EXPECT_EQ(queue.Bytes(), 4u);
  const int16_t* samples = nullptr;
  const size_t run = queue.Run(&samples);
  EXPECT_GT(run, 0u);
  EXPECT_LE(run, size_t{1} << 16);
  EXPECT_TRUE(std::all_of(samples, samples + 2 * run, [](int16_t s) { return s == 0; }));
  queue.Take(hour);
  ASSERT_EQ(queue.Frames(), 1u);
  ASSERT_EQ(queue.Run(&samples), 1u);
  EXPECT_EQ(samples[0], 9);
  queue.Clear();
  EXPECT_EQ(queue.Frames(), 0u);
  EXPECT_EQ(queue.Run(&samples), 0u);
}

}  // namespace
}  // namespace movie
