#pragma once

#include <chrono>
#include <thread>

// Polls until `ready()` holds and answers true, or answers false once `limit` has passed. For a
// test that waits for another thread to reach a state: the limit only ends a test that would
// otherwise hang, so it is generous and never what the test measures.
template <typename Ready>
bool WaitUntil(Ready&& ready, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
