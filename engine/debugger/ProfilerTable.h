#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The profiler's rows: per (script, caller) pair the timings of its runs, sampled at most every
// 100 ms, with the largest and smallest sample, the average of ten samples and the call count.
// Not locked: the debugger model guards it.
class ProfilerTable {
 public:
  static constexpr uint32_t kSampleIntervalMs = 100;
  static constexpr size_t kSamplesPerAverage = 10;
  static constexpr int kColumnCount = 7;

  struct Row {
    std::string script;
    std::string caller;
    double time = 0.0;  // the last sampled time
    double maximum = 0.0;
    double minimum = 0.0;
    std::optional<double> average;
    std::optional<int32_t> shownCalls;  // the call count as last sampled
    int32_t calls = 0;                  // runs after the one that made the row
    std::vector<double> samples;
    uint32_t lastUpdate = 0;  // tick of the last sample
  };

  // One run of `script` called from `caller` (empty for none) that took `milliseconds`, at tick
  // `now`. True when the rows as shown changed (a new row or a sample), false when only the
  // call count behind them grew.
  bool RecordProfile(std::string_view script, std::string_view caller, double milliseconds,
                     uint32_t now);
  void Clear() { rows_.clear(); }
  const std::vector<Row>& Rows() const { return rows_; }

  // The seven cells of a row; times as whole milliseconds, or with six decimals in micro-time
  // mode.
  static std::vector<std::string> Cells(const Row& row, bool microTime);
  static std::string TimeText(double milliseconds, bool microTime);
  // Sorts the rows ascending by a column: the names as text, the figures as numbers (as
  // shown). Stable, so rows that compare equal keep their order.
  void SortProfiler(int column, bool microTime);

 private:
  std::vector<Row> rows_;
};
