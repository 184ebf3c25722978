#pragma once

// A fair comparison of the engine with a reference in one process: both sides warmed up, then
// timed batch by batch in alternating order (engine first in even rounds, reference first in odd
// ones), so that neither side always runs on a warmer cache, a later heap or a quieter machine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

// Runs both sides, the first one first in even rounds and last in odd ones (for sides timed by
// themselves, as whole processes are).
template <typename First, typename Second>
void InTurn(int64_t round, First&& first, Second&& second) {
  if (round % 2 == 0) {
    first();
    second();
  } else {
    second();
    first();
  }
}

class SideBySide {
 public:
  using Clock = std::chrono::steady_clock;

  // Times one batch of each side; `prepareEngine` and `prepareReference` (untimed) run just
  // before their side's batch.
  template <typename Engine, typename Reference, typename PrepareEngine, typename PrepareReference>
  void Round(Engine&& engine, Reference&& reference, PrepareEngine&& prepareEngine,
             PrepareReference&& prepareReference) {
    InTurn(
        rounds_, [&] { engine_ += Time(engine, prepareEngine); },
        [&] { reference_ += Time(reference, prepareReference); });
    ++rounds_;
  }
  template <typename Engine, typename Reference, typename Prepare>
  void Round(Engine&& engine, Reference&& reference, Prepare&& prepare) {
    Round(engine, reference, prepare, prepare);
  }
  template <typename Engine, typename Reference>
  void Round(Engine&& engine, Reference&& reference) {
    Round(engine, reference, [] {});
  }

  // Forgets the rounds so far (those that warmed both sides up).
  void Restart() {
    engine_ = reference_ = 0.0;
    rounds_ = 0;
  }

  int64_t Rounds() const { return rounds_; }
  double EngineSeconds() const { return rounds_ ? engine_ / static_cast<double>(rounds_) : 0.0; }
  double ReferenceSeconds() const {
    return rounds_ ? reference_ / static_cast<double>(rounds_) : 0.0;
  }
  // The engine's time over the reference's (lower is better; 1.0 costs as much).
  double Cost() const { return reference_ > 0.0 ? engine_ / reference_ : 0.0; }
  // The reference's time over the engine's (higher is better; 1.0 is as fast).
  double Speed() const { return engine_ > 0.0 ? reference_ / engine_ : 0.0; }

 private:
  template <typename Side, typename Prepare>
  static double Time(Side& side, Prepare& prepare) {
    prepare();
    const auto start = Clock::now();
    side();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  double engine_ = 0.0;
  double reference_ = 0.0;
  int64_t rounds_ = 0;
};

// Adds the minimum over repetitions to the aggregates that --benchmark_repetitions prints (the
// median is built in), for every counter.
inline void WithMinimum(benchmark::internal::Benchmark* b) {
  b->ComputeStatistics("min", [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
  });
}

// Nanoseconds per turn of a loop that is the processor's alone (registers only, a few branches
// that are always guessed right), timed on the calling thread. It stands for how fast the
// processor runs that thread just now: a virtual machine's processor can run at two thirds of its
// speed for seconds at a time (its core shared with another guest), and a side by side figure
// taken then moves with it, the more so for code of many jumps.
[[gnu::noinline]] inline double PlainLoopNanoseconds() {
  constexpr int64_t kTurns = 20'000'000;
  uint64_t x = 1;
  uint64_t odd = 0;
  const auto start = SideBySide::Clock::now();
  for (int64_t i = 0; i < kTurns; ++i) {
    x += (i & 15) == 3 ? 7 : 1;
    if ((x & 1) != 0) ++odd;
    benchmark::DoNotOptimize(x);
  }
  benchmark::DoNotOptimize(odd);
  const std::chrono::duration<double, std::nano> spent = SideBySide::Clock::now() - start;
  return spent.count() / static_cast<double>(kTurns);
}
