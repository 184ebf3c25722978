#pragma once

#include <cstdint>
#include <span>

namespace os {

// Whether a draw may wait for the system's random pool to be ready.
enum class RandomWait { kYes, kNo };

// Fills `out` with random bytes from the system (getrandom). False, errno set (EIO when the
// system gave nothing, EAGAIN when it would have to wait and may not), when it cannot be filled.
[[nodiscard]] bool RandomBytes(std::span<uint8_t> out, RandomWait wait = RandomWait::kYes);

}  // namespace os
