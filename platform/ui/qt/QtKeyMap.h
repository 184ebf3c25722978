#pragma once

#include <Qt>
#include <cstdint>

namespace kvr::ui {

// The virtual-key code (the engine's key numbering) of a Qt key, 0 when it has none.
uint32_t VirtualKeyFromQtKey(int qtKey);

// The modifiers held, as the window messages carry them (kModShift, kModControl, kModAlt).
uint32_t ModifiersFromQt(Qt::KeyboardModifiers modifiers);

}  // namespace kvr::ui
