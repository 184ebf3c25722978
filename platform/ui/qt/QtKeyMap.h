#pragma once

#include <cstdint>

namespace kvr::ui {

// The virtual-key code (the engine's key numbering) of a Qt key, 0 when it has none.
uint32_t VirtualKeyFromQtKey(int qtKey);

}  // namespace kvr::ui
