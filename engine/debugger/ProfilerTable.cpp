/*
 * Keeps one row per pair of script and caller and turns the rows into the text cells of a table.
 * RecordProfile finds the pair's row or appends one, counts the run and samples it if enough time
 * has passed; Cells and TimeText make the texts, and SortProfiler orders the rows by those same
 * texts. A sort is not kept up: a pair first seen later goes to the end.
 */
#include "engine/debugger/ProfilerTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

bool ProfilerTable::RecordProfile(std::string_view script, std::string_view caller,
                                  double milliseconds, uint32_t now) {
  const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) {
    return r.script == script && r.caller == caller;
  });
  if (found == rows_.end()) {
    Row row;
    row.script = script;
    row.caller = caller;
    row.time = row.maximum = row.minimum = milliseconds;
    row.lastUpdate = now;
    rows_.push_back(std::move(row));
    return true;
  }
  Row& row = *found;
  // Counted before the interval test, so runs that are not sampled still reach shownCalls with the
  // next sample.
  ++row.calls;
  // Exactly 100 ms is still too early. With lastUpdate 0xFFFFFFF0 and now 0x64 the difference is
  // 116, so a sample is taken across the wrap.
  if (now - row.lastUpdate <= kSampleIntervalMs) return false;  // unsigned: the tick wraps
  row.time = milliseconds;
  row.maximum = std::max(row.maximum, milliseconds);
  row.minimum = std::min(row.minimum, milliseconds);
  if (row.samples.size() == kSamplesPerAverage) {
    double sum = 0.0;
    for (double s : row.samples) sum += s;
    row.average = sum / static_cast<double>(kSamplesPerAverage);
    row.samples.clear();
  } else {
    row.samples.push_back(milliseconds);
  }
  row.shownCalls = row.calls;
  row.lastUpdate = now;
  return true;
}

std::string ProfilerTable::TimeText(double milliseconds, bool microTime) {
  char text[64];
  if (microTime) {
    std::snprintf(text, sizeof text, "%lf", milliseconds);
  } else {
    // Cut to whole milliseconds, as an int would; out-of-range values show their limit.
    const double clamped = std::clamp(milliseconds, -2147483648.0, 2147483647.0);
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(clamped));
  }
  return text;
}

std::vector<std::string> ProfilerTable::Cells(const Row& row, bool microTime) {
  return {row.script,
          row.caller,
          TimeText(row.time, microTime),
          TimeText(row.maximum, microTime),
          TimeText(row.minimum, microTime),
          row.average ? TimeText(*row.average, microTime) : std::string(),
          row.shownCalls ? std::to_string(*row.shownCalls) : std::string()};
}

void ProfilerTable::SortProfiler(int column, bool microTime) {
  if (column < 0 || column >= kColumnCount) return;
  // The key is the shown text: without micro time 3.2 and 3.9 are both "3" and keep their order.
  // An empty figure parses as 0.
  const auto key = [&](const Row& r) { return Cells(r, microTime)[static_cast<size_t>(column)]; };
  std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
    const std::string ka = key(a), kb = key(b);
    if (column <= 1) return ka < kb;
    return std::strtod(ka.c_str(), nullptr) < std::strtod(kb.c_str(), nullptr);
  });
}
